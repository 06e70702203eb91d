#pragma once
// The daily expiry of old files and rows: at the game server's start and at the first timer check
// of each new local date.
//
// Hand histories ("HandHistory/HH" + date + " " + table + ".txt") and tournament results
// ("TourneyResults/TR" + date + " " + tournament + ".txt") are expired by the date in their names:
// with N = HistoryDays (TourneyDays) above 0, a file whose name sorts at or below the prefix + the
// date N days before today goes, so the files of today and of the N days before stay. Only names of
// that form are touched.

// In this order: hand histories, tournament results, logs, callback logs, lobby-chat logs, the
// transactions of PlayerData.db. Each job logs its own failure; the next still runs.
void RunDailyExpiry();
void DeleteExpiredHistory();
void DeleteExpiredTourneyResults();
