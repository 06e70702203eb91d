#pragma once
// The player session's account handlers: creating and changing an account, the e-mail validation
// and password reset codes, the permissions and tickets dialogs, notes on other players and note
// labels, the client's settings and the player search. TPlayerSession's Process* members call
// them in the session's connection thread; they answer only by queueing packets on the session.
//
// Codes are mailed with SendMail; a failed mail leaves the new code stored (the player can ask
// again), logs an error line and answers ValCodeError. Resending a code and asking for a reset
// mail an account at most once a minute, and each request counts against the asking address in
// the failed-password throttle (a blocked address gets ValCodeError and no mail).
#include <string>

#include "base/Json.h"

class TPlayerSession;

void HandleNewAccount(TPlayerSession& PS, const TPacket& Packet);
void HandleChangeAccount(TPlayerSession& PS, const TPacket& Packet);
void HandleResendValCode(TPlayerSession& PS, const TPacket& Packet);
void HandleResetPassword(TPlayerSession& PS, const TPacket& Packet);
void HandlePermissions(TPlayerSession& PS, const TPacket& Packet);
void HandleTickets(TPlayerSession& PS, const TPacket& Packet);
void HandlePlayerNote(TPlayerSession& PS, const TPacket& Packet);
void HandlePlayerSettings(TPlayerSession& PS, const TPacket& Packet);
void HandlePlayerSearch(TPlayerSession& PS, const TPacket& Packet);

// The tickets dialog's text: distinct tokens in case-sensitive order, a repeated one with its
// count ("A(2), B, C(3)").
std::string TicketsSummary(const std::string& Tickets);
// The longest "Note" kept: a note is cut to it; the note-labels row ("*labels*", a JSON array of
// label names) is kept whole up to its own limit or refused.
inline constexpr size_t kNoteMaxChars = 250;
inline constexpr size_t kLabelsMaxChars = 2000;
// The rebuilt settings object is refused above this size.
inline constexpr size_t kClientSettingsMaxBytes = 65536;
// How long an account waits between two mails of ResendValCode or ResetPassword.
inline constexpr uint64_t kCodeMailIntervalMs = 60000;
// Forgets when each account was last mailed (tests).
void ResetCodeMailTimes();
