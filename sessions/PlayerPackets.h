#pragma once
// Packets for one player, and the lookups by player name. The engines, the console and the API
// address a player by name: the builders find the player's session (names compared without
// regard to letter case, the first session in key order) and queue one packet on it; a player
// without a session gets nothing, and nothing is reported. The hole cards and the hand values are
// masked with a key only the player's own client can rebuild (CardMasking.h).
#include <array>
#include <string>

#include "base/Clock.h"
#include "base/Json.h"
#include "base/Money.h"
#include "sessions/ButtonsOffer.h"

// ---------------------------------------------------------------- lookups

// The ID of the player's session; empty for an empty name or no session.
std::string GetPlayerSessionID(const std::string& Player);
// Whether the player has a session: a builder asks first, so packets for nobody are not built.
bool HasPlayerSession(const std::string& Player);
// The language of the player's session; -1 for an empty name or no session.
int GetPlayerLanguage(const std::string& Player);
// Walks the sessions whose Player is exactly the name (letter case counts), queuing the probe
// "Ping" (Pong "Yes") on each when Ping; returns the first LastAction that is not 0, else 0.
TDateTime SendPingPacket(const std::string& Player, bool Ping);
// The player sits at a cash table, or at a table of a tournament (cash tables first).
bool IsPlayerSeated(const std::string& Player);
// Sessions with a player (lurkers do not count).
int CountLoggedInPlayers();
// The blacklist bars the player, the address or the computer: an entry matches when all its filled
// fields match ("All") or any of them ("Any"); a player name without regard to case, an address
// by pattern ("*" for an octet or hextet; a host name never matches), a computer exactly. An entry
// with no field filled bars nobody. An empty Player tests the address and computer alone.
bool IsBlacklisted(const std::string& Player, const std::string& IP, const std::string& PC);
// The packet "PlayerNotes": the author's notes as four parallel JSON arrays.
TPacket BuildPlayerNotesPacket(const std::string& Author);
// The HTML answer to a player search in language slot Lang: whether Name is logged in, and the
// cash games and tournaments where Name waits or sits that the searcher may see.
std::string GetPlayerSearchText(const std::string& Searcher, const std::string& Name, int Lang);

// ---------------------------------------------------------------- one-player packets

// The chop offer (Show Yes; the arrays hold strings, the offer's players in order) and its close.
void SendICMChopCalcPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                           const std::string& Payouts, const std::string& Players, const std::string& Stacks,
                           const std::string& Chops);
void SendICMChopHidePacket(const std::string& Player, const std::string& Table, const std::string& Type);
void SendClearPacket(const std::string& Player, const std::string& Table, const std::string& Type);
// Only when the player's session has the table open.
void SendPlayerTableMessagePacket(const std::string& Player, const std::string& Table, const std::string& Type,
                                  const std::string& Text);
// Only while the game server runs; the session then receives both lobby grids in its language, so
// the client filters them by the new permissions.
void SendPermissionsPacket(const std::string& Player, const std::string& Perms);
void SendFoldCardsPacket(const std::string& Player, const std::string& Table, const std::string& Type, bool Ghost);
void SendButtonsPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                       const std::string& Button1, const std::string& Button2, const std::string& Button3,
                       const std::string& Button4, bool Preflop, TMoney BringIn, TMoney Call, TMoney MinRaise,
                       TMoney MaxRaise, TMoney IncRaise, TMoney Multiple, TMoney BB, TMoney Bet, TMoney Pot,
                       int TimeBank);
// The same packet from its fields.
void SendButtonsPacket(const std::string& Player, const ButtonsOffer& Offer);
void SendTableCapBannerPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                              const std::string& Cap);
// Cards: the card codes of Card1 to Card6; each masked with a fresh salt.
void SendECardsPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                      const std::string& Hand, const std::array<int, 6>& Cards, bool Show);
// A LowRank of kNoLowRank is sent as 0 (none); each value masked with its own fresh salt.
void SendHandHelperPacket(const std::string& Player, const std::string& Table, const std::string& Type,
                          uint32_t HighRank, uint32_t LowRank, bool SixPlus);
// Balance: the account's balance in the table's currency; nothing without the account.
void SendInvitePacket(const std::string& Player, const std::string& Table, int Timer, TMoney MinBuyIn,
                      TMoney MaxBuyIn, TMoney DefBuyIn, bool Primary, bool Rathole);
// Games: a JSON array, as given. The table comes first here.
void SendMixedChoicePacket(const std::string& Table, const std::string& Player, const std::string& Games, int Select);
void SendNextMovePacket(const std::string& Player, const std::string& Table, const std::string& Type, TMoney Call);
void SendMessageAddonPacket(const std::string& Player, const std::string& Text, const std::string& Table,
                            const std::string& Type);
void SendRules6HoldemPacket(const std::string& Player, const std::string& Table, const std::string& Type);
void SendSitOutPacket(const std::string& Player, const std::string& Table, const std::string& Type, bool Show);
// The session's lists change, and the client gets the whole list.
void AddTablesSitting(const std::string& Player, const std::string& Table, const std::string& Type);
void RemoveTablesSitting(const std::string& Player, const std::string& Table, const std::string& Type);
void AddTablesWaiting(const std::string& Player, const std::string& Table, const std::string& Type);
void RemoveTablesWaiting(const std::string& Player, const std::string& Table, const std::string& Type);
// A "Message" with the title DialogMessage in the player's language.
void SendPlayerMessage(const std::string& Player, const std::string& Text, const std::string& Table,
                       const std::string& Type);
// A process-wide tap for tests and benchmarks: when installed, each table packet for one player
// (Buttons, Clear, NextMove, SitOut ...) whose player has no session is handed to it instead of
// being dropped, on the thread that sends it (the table's). Unset (nullptr) it costs one load.
// Wanted, when given, says which packets (by ID) of which players the tap takes: the others are
// not built at all. Buttons, when given, is offered every Buttons packet as its fields instead
// (Wanted is not asked for them) and returns whether it took it; the lines are then never written
// (ButtonsOffer::Write gives them to a reader that asks). Kinds, when given, says whether the tap
// takes packets of an ID from any player at all (PlayerPacketsWanted asks it).
using PlayerPacketTap = void (*)(const std::string& Player, const TPacket& Packet);
using PlayerPacketWanted = bool (*)(const std::string& Player, std::string_view Id);
using PlayerButtonsTap = bool (*)(const std::string& Player, const ButtonsOffer& Offer);
using PlayerPacketKindWanted = bool (*)(std::string_view Id);
void SetPlayerPacketTap(PlayerPacketTap Tap, PlayerPacketWanted Wanted = nullptr, PlayerButtonsTap Buttons = nullptr,
                        PlayerPacketKindWanted Kinds = nullptr);
// Whether a table packet of this ID for a player could reach anybody now: some player is logged
// in, or the tap takes this ID. A table asks before a loop of packets to its seats, so that a table
// of players without sessions (bots) does not go through the seats to send nothing. An answer of
// true says nothing about any one player (each send still looks its player up).
bool PlayerPacketsWanted(std::string_view Id);

// Any packet as Name=Value lines (values already JSON), one per line.
void SendPacketToPlayer(const std::string& Player, const std::string& Packet);

// Opens a table window in the player's client (the session's LoadTable).
void LoadTableForPlayer(const std::string& Player, const std::string& Table, const std::string& Type,
                        const std::string& Game, const std::string& Limit, const std::string& Mix,
                        const std::string& Graphic, const std::string& OnColor, const std::string& OffColor, bool Beep,
                        bool SnG, bool Straddle, bool Primary, bool CanResign, bool OnBreak, TMoney RebuyFee,
                        TMoney MinChip);
