#pragma once
// Texts that operators type for tournaments: the blind schedule, the payout structure, and the
// name of a tournament's table.
//
// Blind schedule: levels separated by ", ", each "small/big/ante" of three whole numbers of at
// least 0. Payout structure: rows separated by "|", each an entrant range "low-high" followed by
// ", " and the percentages paid to places 1, 2, ...; "0.50x20" pays 0.50 to each of 20 places.
#include <string>
#include <string_view>

// The schedule and the structure a new tournament starts with.
const std::string& DefaultBlindStructure();
const std::string& DefaultPayoutStructure();

// Every ", " ends a level (so do line breaks); at least one level, each of exactly three parts
// split at "/" that read as whole numbers from 0 up. A comma without a blank after it is no
// separator and spoils its level.
bool IsValidBlindStructure(std::string_view Text);

// The first fault of the structure as text (rows numbered from 1), empty when it is valid:
// contiguous entrant ranges starting at 2, positive percentages, each row adding up to 100.00.
std::string ValidatePayoutStructure(std::string_view Text);

// A tournament table's name is the tournament's ID, " - " and the table number (" - Table 12"
// reads the same). Without a "-" before the last blank, the whole name is the tournament and the
// number 0; an unreadable number is 0.
void SplitTourneyTableName(std::string_view Name, std::string& Tournament, int& TableNumber);
