#pragma once
// The account fields of the two currencies come in pairs; Primary picks the first member
// (the settings' pairs are in settings/SystemSettings.h).
#include "accounts/TAccountData.h"
#include "base/Money.h"

TMoney BalanceFor(TAccountData& account, bool primary);
bool ChipsTransferFor(TAccountData& account, bool primary);
bool ChipsAcceptFor(TAccountData& account, bool primary);
