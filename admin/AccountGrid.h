#pragma once
// The console's accounts grid and its property editor, on the shared property-grid pattern
// (admin/PropertyGrid.h): AccountsInit, AccountsGrid, AccountsEditRequest and AccountsEdit, with
// AccountsConfig (run at login and after every AccountsGrid) and the AccountsEditOk reply.
#include <string>
#include <vector>

#include "base/Json.h"

class TAdminSession;

void AccountsConfig(TAdminSession& Session, const std::string& FieldsJson);
void AccountsGrid(TAdminSession& Session, const TPacket& Packet);
void AccountsInit(TAdminSession& Session, const TPacket& Packet);
void AccountsEditRequest(TAdminSession& Session, const TPacket& Packet);
void AccountsEdit(TAdminSession& Session, const TPacket& Packet);
void AccountsEditOk(TAdminSession& Session);

// The five custom account fields' names (the part of CustomField1..5 before ":", empty when unset).
std::vector<std::string> CustomFieldNames();
