#pragma once
// Crash recovery at start-up: the stakes that the cash tables and tournaments recorded in
// DataFolder + "CrashProtect/" and never cleared (the previous run ended with them in play) go back
// to the players, and the house accounts that held them give them up.
//
// A file is "Ring", "TReg" or "TRun" + "-" + currency letter ("S" secondary, anything else primary)
// + "-" + the encoded game ID + ".dat", one line per player: name "=" amount, for the tournament
// kinds optionally "+" fee, optionally "|" ticket. UTF-8, with or without a byte-order mark, CR LF
// or LF line ends.
//
// No refund is ever lost or made twice, whenever the start is killed:
//   1. the file is renamed to a work name of its own (name + ".recovering-" + 16 hexadecimal
//      digits) before anything is credited;
//   2. the credits, the house debits and a mark naming the work file (the House row
//      "CrashRecoveryFile") go to Accounts.db as one group, in one transaction, and the start waits
//      until the writer has stored them;
//   3. only then is the work file deleted.
// A work file found at the next start is refunded again unless the mark names it (its credits are
// stored, only the delete was missing). Files are taken one at a time, so the mark never needs to
// name two.
//
// A file that cannot be read, that is too large, that holds a line which is no valid entry (an
// amount that is no plain non-negative number such as "12." or "1.2.3", a ticket that is no ticket,
// the same player twice) or a credit an account cannot take is refunded not at all: it is moved to
// CrashProtect/Failed/ with its reason in the error log, for the operator, and the start goes on.
// A line naming a player who does not exist is logged and skipped, and the house keeps that stake.
#include <string>

// The refund of every crash file; the number of entries refunded. Runs only with Accounts.db loaded
// (without it nothing could be stored: the files stay and an error says why).
int RecoverCrashFiles();

// With crash recovery off the files are the operator's, for a refund by hand. The cash tables' lists
// stored in Accounts.db are written to their files (a row is never behind its file) and each row is
// marked as handed over, so that a later start with crash recovery on refunds the file (or nothing,
// once the operator has settled and removed it) and never the stored row a second time.
void HandCrashRowsToFiles();

// Files larger than this are not read (moved to Failed/).
inline constexpr size_t kMaxCrashFileBytes = 8u << 20;
// The House row that marks the work file whose refund is stored.
inline constexpr const char* kCrashRecoveryMarkRow = "CrashRecoveryFile";
