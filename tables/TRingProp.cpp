/*
 * Fills one property's fields from the constructor arguments; the default text also becomes the
 * starting value, so a new property begins unchanged.
 */
#include "tables/TRingProp.h"

TRingProp::TRingProp(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
                     std::string APickList, std::string AHelp)
    : PropType(APropType),
      AdminKey(std::move(AAdminKey)),
      PropLabel(std::move(APropLabel)),
      PickList(std::move(APickList)),
      Default(ADefault),
      Value(std::move(ADefault)),
      Help(std::move(AHelp)) {}
