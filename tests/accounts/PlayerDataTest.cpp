// PlayerData.db: notes in their scrambled form, client settings, transactions and their expiry, the
// writer's failures, and what an account deletion takes with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountTransactions.h"
#include "accounts/Accounts.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/TPlayerData.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "base/Json.h"
#include "base/TSQLite3Database.h"
#include "base/TSQLite3Statement.h"
#include "settings/SysVars.h"
#include "settings/SystemSettings.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"
#include "support/CapturedLog.h"
#include "support/DbFiles.h"
#include "support/TempDir.h"

namespace {

using RowList = std::vector<std::vector<std::string>>;

// ---- the scrambled form

TEST(NoteScramble, KnownFormsAndRoundTrips) {
  EXPECT_EQ(NoteEncrypt(""), "");
  EXPECT_EQ(NoteDecrypt(""), "");
  // a, b, c XOR 1, 2, 3 are all 96 ("`"): Base64 of three 0x60 bytes.
  EXPECT_EQ(NoteEncrypt("abc"), "YGBg");
  EXPECT_EQ(NoteDecrypt("YGBg"), "abc");

  // 57 bytes fill one line of 76 characters exactly, which still ends with CR LF.
  const std::string line57(57, 'x');
  const std::string e57 = NoteEncrypt(line57);
  ASSERT_EQ(e57.size(), 78u);
  EXPECT_EQ(e57.substr(76), "\r\n");
  EXPECT_EQ(e57.find('\r'), 76u);
  EXPECT_EQ(NoteDecrypt(e57), line57);
  // 58 bytes: a full line and a short one without a break after it.
  const std::string e58 = NoteEncrypt(line57 + "y");
  EXPECT_EQ(e58.substr(76, 2), "\r\n");
  EXPECT_NE(e58.back(), '\n');
  EXPECT_EQ(NoteDecrypt(e58), line57 + "y");

  // Past 255 bytes the position wraps: byte 256 (index 255) is exclusive-ored with 0.
  std::string long300;
  for (int i = 0; i < 300; ++i) long300 += static_cast<char>('A' + i % 26);
  EXPECT_EQ(NoteDecrypt(NoteEncrypt(long300)), long300);
  const std::string unicode = "Bl\xC3\xB6" "ffer \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x83\x8F\r\nline two";
  EXPECT_EQ(NoteDecrypt(NoteEncrypt(unicode)), unicode);
  // A labels row an import stored as a plain JSON array reads as it is.
  const std::string labels = "[\"\",\"fish\",\"shark\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  EXPECT_EQ(NoteDecrypt(labels), labels);
}

// ---- the store

// With Accounts.db beside it, as in the server: the transactions of the accounts come through it.
class PlayerDataStore : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSysVars();
    GlobalVar->SetDataFolder(dir_.path() + "/");
    ClearWaitingTransactions();
    ASSERT_TRUE(AccountsManager->LoadAccounts()) << AccountsManager->LoadFailure();
    ASSERT_TRUE(PlayerData->OpenDB());
  }
  void TearDown() override {
    PlayerData->Reset();
    UnloadAccounts();
    ClearWaitingTransactions();
    UnfreezeClock();
    FreeSysVars();
  }
  void WaitWritten() { ASSERT_TRUE(PlayerData->WaitWritten(30000)); }
  void Restart() {
    PlayerData->Reset();
    ASSERT_TRUE(PlayerData->OpenDB());
  }
  std::string Db() const { return dir_.Path("PlayerData.db"); }

  TempDir dir_;
  CapturedLog log_;
};

// A queue slot is refilled in place by records of every kind: what it gives back is the last
// record's values alone, empty ones and multi-byte ones included.
TEST(PlayerDataQueueSlot, RefilledByRecordsOfOtherKindsAndLengthsGivesTheLastOnesValues) {
  using K = PlayerDataRecordKind;
  const std::string longText(300, 'x');
  const struct {
    K kind;
    std::vector<std::string> values;
  } fills[] = {
      {K::AddTransaction, {"2026-03-01 12:00:00", "Ann", "Primary", "-20.00", "980.00", longText}},
      {K::DeleteSettings, {"\xC3\x84rne"}},
      {K::SaveNote, {"", "Bob", "", "No", ""}},
      {K::AddTransaction, {"", "", "", "", "", ""}},
      {K::SaveSettings, {"Bob", "{\"a\":1}\r\n"}},
  };
  PlayerDataRecord slot;
  for (const auto& f : fills) {
    slot.Set(f.kind, f.values);
    EXPECT_EQ(slot.Kind, f.kind);
    ASSERT_EQ(slot.ValueCount(), f.values.size());
    for (size_t i = 0; i < f.values.size(); ++i) EXPECT_EQ(slot.Value(i), f.values[i]) << i;
    EXPECT_EQ(slot.Values(), f.values);
  }
  slot.Set(K::AddTransaction, std::string_view("d"), std::string_view("p"), std::string_view(""),
           std::string_view("c"), std::string_view("b"), std::string_view(longText));
  EXPECT_EQ(slot.Values(), (std::vector<std::string>{"d", "p", "", "c", "b", longText}));
  EXPECT_THROW(slot.Set(K::DeleteNotes, std::vector<std::string>(7, "v")), std::length_error);
}

// A slot keeps a record in itself up to kInlineBytes and in a buffer of its own beyond: records
// whose texts end on either side of that bound, in turn, each read back whole.
TEST(PlayerDataQueueSlot, RecordsAroundTheSlotsOwnRoomReadBackWhole) {
  using K = PlayerDataRecordKind;
  constexpr size_t room = PlayerDataRecord::kInlineBytes;
  // The first value's length makes the record's total what the case names.
  const size_t totals[] = {room - 1, room, room + 1, 1, 3 * room, room + 1, room, 0, 5 * room + 7, 2};
  PlayerDataRecord slot;
  char fill = 'a';
  for (const size_t total : totals) {
    SCOPED_TRACE(total);
    const std::string tail = total >= 5 ? std::string("\xC3\x84") + fill + "12" : "";
    const std::string head(total - tail.size(), fill);
    fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
    const std::string first = tail.substr(0, tail.size() / 2), second = tail.substr(tail.size() / 2);
    slot.Set(K::AddTransaction, std::string_view(head), std::string_view(""), std::string_view(first),
             std::string_view(second), std::string_view(""), std::string_view(""));
    EXPECT_EQ(slot.Values(), (std::vector<std::string>{head, "", first, second, "", ""}));
    slot.Set(K::SaveSettings, std::vector<std::string>{head, tail});
    EXPECT_EQ(slot.Kind, K::SaveSettings);
    EXPECT_EQ(slot.Values(), (std::vector<std::string>{head, tail}));
  }
  // A queue moves its slots as it grows: a moved slot reads the same.
  std::vector<PlayerDataRecord> slots(2);
  slots[0].Set(K::DeleteNotes, std::string(room + 10, 'h'));
  slots[1].Set(K::DeleteNotes, std::string(room - 10, 'i'));
  slots.reserve(64);
  EXPECT_EQ(slots[0].Value(0), std::string(room + 10, 'h'));
  EXPECT_EQ(slots[1].Value(0), std::string(room - 10, 'i'));
}

TEST_F(PlayerDataStore, AFreshFileHasItsTablesAndVersion) {
  EXPECT_TRUE(PlayerData->DBReady());
  EXPECT_EQ(ReadTextPairs(Db(), "SELECT Name, Value FROM Meta"), (std::map<std::string, std::string>{{"Version", "7.00"}}));
  EXPECT_EQ(ReadTextPairs(Db(), "SELECT name, type FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
            (std::map<std::string, std::string>{{"Date_Player", "index"},
                                                {"Meta", "table"},
                                                {"Notes", "table"},
                                                {"Settings", "table"},
                                                {"Transactions", "table"}}));
  EXPECT_EQ(PlayerData->Vacuum(), "");
}

TEST_F(PlayerDataStore, NotesAreStoredScrambledAndReadBackPlain) {
  PlayerData->SaveNote("Ann", "Bob", "3", "Yes", "abc", true);
  PlayerData->SaveNote("Ann", "Cy", "0", "No", "", true);  // a chat block alone is kept
  PlayerData->SaveNote("Ann", "Dee", "2", "Yes", "YGBg", false);  // already scrambled (an import)
  PlayerData->SaveNote("Bob", "Ann", "1", "Yes", "not Ann's", true);
  WaitWritten();
  EXPECT_EQ(ReadRows(Db(), "SELECT Author, Subject, Color, Chat, Note FROM Notes ORDER BY Author, Subject"),
            (RowList{{"Ann", "Bob", "3", "Yes", "YGBg"},
                  {"Ann", "Cy", "0", "No", ""},
                  {"Ann", "Dee", "2", "Yes", "YGBg"},
                  {"Bob", "Ann", "1", "Yes", NoteEncrypt("not Ann's")}}));

  std::string subject, color, chat, note;
  ASSERT_EQ(PlayerData->GetNotes("Ann", subject, color, chat, note), 3);
  std::vector<std::string> subjects = ParseJsonArray(subject), notes = ParseJsonArray(note);
  ASSERT_EQ(subjects.size(), 3u);
  for (size_t i = 0; i < subjects.size(); ++i) {
    if (subjects[i] == "Bob") {
      EXPECT_EQ(notes[i], "abc");
    }
    if (subjects[i] == "Cy") {
      EXPECT_EQ(notes[i], "");
    }
  }

  // An empty note with no label and chat allowed holds nothing: its row goes.
  PlayerData->SaveNote("Ann", "Bob", "0", "Yes", "", true);
  WaitWritten();
  EXPECT_EQ(PlayerData->GetNotes("Ann", subject, color, chat, note), 2);
  EXPECT_EQ(PlayerData->GetNotes("Nobody", subject, color, chat, note), 0);
  EXPECT_EQ(subject + color + chat + note, "[][][][]");
}

TEST_F(PlayerDataStore, TheApiReadsStoredNotesAndTheLabelsInEitherForm) {
  const std::string labels = "[\"\",\"fish\",\"sh\\\"ark\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  PlayerData->SaveNote("Ann", "*labels*", "0", "Yes", labels, true);  // as the player client stores them
  PlayerData->SaveNote("Ann", "Bob", "1", "Yes", "abc", true);
  PlayerData->SaveNote("Cy", "*labels*", "0", "Yes", labels, false);  // as an import stores them
  WaitWritten();
  for (const char* author : {"Ann", "Cy"}) {
    SCOPED_TRACE(author);
    std::vector<std::string> s, c, ch, n, l;
    EXPECT_EQ(PlayerData->GetNotesAPI(author, s, c, ch, n, l), author == std::string("Ann") ? 1 : 0);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[1], "fish");
    EXPECT_EQ(l[2], "sh\"ark");
    if (!s.empty()) {
      EXPECT_EQ(n[0], "YGBg");  // the stored form, passed on
    }
  }
  // The player client gets its labels back as the JSON array it stored.
  std::string subject, color, chat, note;
  PlayerData->GetNotes("Cy", subject, color, chat, note);
  EXPECT_EQ(ParseJsonArray(note), std::vector<std::string>{labels});
}

TEST_F(PlayerDataStore, ClientSettings) {
  EXPECT_EQ(PlayerData->GetSettings("Ann"), "{}");
  PlayerData->SaveSettings("Ann", "{\"Sound\":true}");
  PlayerData->SaveSettings("Ann", "{\"Sound\":false}");
  WaitWritten();
  EXPECT_EQ(PlayerData->GetSettings("Ann"), "{\"Sound\":false}");
  EXPECT_EQ(PlayerData->GetSettings("ann"), "{}");
}

TEST_F(PlayerDataStore, TransactionsAreRecordedFromTheAccountsAndRead) {
  // Recorded by the balance and ticket operations, before the store opened and after.
  PlayerData->Reset();
  AddTransaction("bob", "Primary", "5", "105", "early");
  ASSERT_TRUE(PlayerData->OpenDB());
  EXPECT_TRUE(WaitingTransactions().empty());
  FreezeClock(TextToDateTime("2026-03-01 12:00:00"));
  AddTransaction("BOB", "Secondary", "-2.50", "7.50", "Table 1");
  AddTransaction("Ann", "Ticket", "+T1", "", "Prize");
  FreezeClock(TextToDateTime("2026-03-02 00:00:00"));
  PlayerData->AddTransaction("\xC3\x84rne", "Primary", "1", "1", "API");
  SysVars::DBTransLog->SetbValue(false);
  AddTransaction("bob", "Primary", "9", "9", "not recorded");
  PlayerData->AddTransaction("bob", "Primary", "9", "9", "not recorded");
  SysVars::DBTransLog->SetbValue(true);
  WaitWritten();
  // The accounts' transactions keep their order; one added straight to the store may come before
  // those the accounts' writer hands over.
  RowList rows = ReadRows(Db(), "SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions ORDER BY rowid");
  ASSERT_EQ(rows.size(), 4u);
  const auto direct = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[5] == "API"; });
  ASSERT_NE(direct, rows.end());
  EXPECT_EQ((*direct)[1], "\xC3\x84rne");
  rows.erase(direct);
  EXPECT_EQ(rows[0][5], "early");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2026-03-01 12:00:00", "BOB", "Secondary", "-2.50", "7.50", "Table 1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2026-03-01 12:00:00", "Ann", "Ticket", "+T1", "", "Prize"}));

  std::string date, player, currency, change, balance, source;
  // One player, any case, blanks around the name; both ends of the range included.
  EXPECT_EQ(PlayerData->GetTransactions("2026-03-01 12:00:00", "2026-03-02 00:00:00", " Bob ", false, date, player,
                                        currency, change, balance, source),
            1);
  EXPECT_EQ(player, "[\"BOB\"]");
  EXPECT_EQ(PlayerData->GetTransactions("2000-01-01 00:00:00", "2099-01-01 00:00:00", "bob", false, date, player,
                                        currency, change, balance, source),
            2);
  EXPECT_EQ(PlayerData->GetTransactions("2026-03-01 12:00:00", "2026-03-02 00:00:00", "", false, date, player,
                                        currency, change, balance, source),
            3);
  std::vector<std::string> sources = ParseJsonArray(source);
  std::sort(sources.begin(), sources.end());  // the rows come in no promised order
  EXPECT_EQ(sources, (std::vector<std::string>{"API", "Prize", "Table 1"}));
  // Letters beyond ASCII in any case.
  EXPECT_EQ(PlayerData->GetTransactions("2026-03-01 12:00:00", "2026-03-02 00:00:00", "\xC3\xA4RNE", true, date,
                                        player, currency, change, balance, source),
            1);
  EXPECT_EQ(date, "[\"" + LocalToUTCText("2026-03-02 00:00:00", 19) + "\"]");
}

TEST_F(PlayerDataStore, TransactionsExpireAfterDBTransDays) {
  FreezeClock(TextToDateTime("2026-01-01 10:00:00"));
  AddTransaction("Ann", "Primary", "1", "1", "old");
  FreezeClock(TextToDateTime("2026-01-20 10:00:00"));
  AddTransaction("Ann", "Primary", "2", "3", "new");
  FreezeClock(TextToDateTime("2026-01-31 10:00:00"));
  PlayerData->ExpireTransactions();  // DBTransDays "0": kept for ever
  WaitWritten();
  EXPECT_EQ(ReadRows(Db(), "SELECT Source FROM Transactions").size(), 2u);

  SysVars::DBTransDays->SetsValue("20");
  PlayerData->ExpireTransactions();
  WaitWritten();
  EXPECT_EQ(ReadRows(Db(), "SELECT Source FROM Transactions"), (RowList{{"new"}}));
  SysVars::DBTransDays->SetsValue("-5");  // no count of days takes the rows of the future
  PlayerData->ExpireTransactions();
  WaitWritten();
  EXPECT_EQ(ReadRows(Db(), "SELECT Source FROM Transactions"), (RowList{{"new"}}));
}

TEST_F(PlayerDataStore, ADeletedAccountTakesItsNotesAndSettingsWithIt) {
  PlayerData->SaveNote("Ann", "Bob", "1", "Yes", "x", true);
  PlayerData->SaveNote("Bob", "Ann", "1", "Yes", "y", true);
  PlayerData->SaveNote("Bob", "Cy", "1", "Yes", "z", true);
  PlayerData->SaveSettings("Ann", "{}");
  PlayerData->SaveSettings("Bob", "{\"a\":1}");
  WaitWritten();
  TAccountData ann("Ann");
  TMoney bal, bal2;
  ann.DeleteRecord(bal, bal2);
  WaitWritten();
  EXPECT_EQ(ReadRows(Db(), "SELECT Author, Subject FROM Notes"), (RowList{{"Bob", "Cy"}}));
  EXPECT_EQ(ReadRows(Db(), "SELECT Player FROM Settings"), (RowList{{"Bob"}}));
}

TEST_F(PlayerDataStore, AFailingWriterKeepsEveryRecordForTheNextStart) {
  PlayerData->SaveSettings("Ann", "{\"n\":1}");
  WaitWritten();
  // The file refuses one row, as a full disk or a damaged page would.
  ExecuteSql(Db(), "CREATE TRIGGER refuse BEFORE INSERT ON Notes WHEN NEW.Subject = 'Boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  PlayerData->SaveSettings("Ann", "{\"n\":2}");
  PlayerData->SaveNote("Ann", "Boom", "1", "Yes", "x", true);
  PlayerData->SaveNote("Ann", "Cy", "1", "Yes", "after", true);
  for (int i = 0; i < 3000 && !PlayerData->WriterFailed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(PlayerData->WriterFailed());
  EXPECT_TRUE(log_.HasError("FATAL DATABASE ERROR - Restart Server: PlayerData.db write error, code 19"));
  PlayerData->SaveSettings("Bob", "{\"late\":true}");  // queued after the failure
  // The pass was rolled back whole: the settings change before the failing note is not in the file.
  EXPECT_EQ(PlayerData->GetSettings("Ann"), "{\"n\":1}");

  PlayerData->Close();
  EXPECT_TRUE(PathExists(dir_.Path(TPlayerData::kRecoveryFileName)));
  PlayerData->SaveSettings("Cy", "{\"stopped\":true}");  // after the stop: straight to the recovery file

  ExecuteSql(Db(), "DROP TRIGGER refuse");
  Restart();
  EXPECT_FALSE(PathExists(dir_.Path(TPlayerData::kRecoveryFileName)));
  EXPECT_TRUE(log_.HasError("PlayerData.db: 5 changes not written by the last run applied from PlayerData.db-recovery"));
  EXPECT_EQ(PlayerData->GetSettings("Ann"), "{\"n\":2}");
  EXPECT_EQ(PlayerData->GetSettings("Bob"), "{\"late\":true}");
  EXPECT_EQ(PlayerData->GetSettings("Cy"), "{\"stopped\":true}");
  EXPECT_EQ(ReadRows(Db(), "SELECT Subject, Note FROM Notes ORDER BY Subject"),
            (RowList{{"Boom", NoteEncrypt("x")}, {"Cy", NoteEncrypt("after")}}));
}

// Every value quoted (a NULL apart from an empty text), in the order of the query.
RowList QuotedRows(const std::string& db, const std::string& table, const std::string& columns, const std::string& order) {
  std::string sql = "SELECT ";
  size_t start = 0;
  for (size_t comma; start <= columns.size(); start = comma + 2) {
    comma = columns.find(", ", start);
    if (comma == std::string::npos) comma = columns.size();
    sql += (start ? ", quote(" : "quote(") + columns.substr(start, comma - start) + ")";
  }
  return ReadRows(db, sql + " FROM " + table + " ORDER BY " + order);
}

TEST_F(PlayerDataStore, WhateverPassesTheWriterCutsTheFileHoldsWhatEveryRecordInOrderGives) {
  struct Queued {
    PlayerDataRecordKind Kind;
    std::vector<std::string> Values;
  };
  std::vector<Queued> all;
  std::mt19937 rng(11);
  const char* const players[] = {"Ann", "ANN", "Bob", "\xC3\x84rne"};
  auto player = [&] { return std::string(players[rng() % 4]); };
  auto text = [&](int serial) {
    switch (rng() % 3) {
      case 0: return std::string();
      case 1: return "text " + std::to_string(serial) + "\r\nwith a line break";
      default: return std::string(static_cast<size_t>(rng() % 200), static_cast<char>('a' + serial % 26));
    }
  };
  int serial = 0;
  for (int chunk = 0; chunk < 200; ++chunk) {
    // Some chunks are long runs of transactions alone, as the tables record them.
    const bool run = chunk % 3 == 0;
    const int count = 1 + static_cast<int>(rng() % (run ? 100 : 30));
    for (int i = 0; i < count; ++i) {
      ++serial;
      const unsigned roll = run ? 0 : rng() % 12;
      if (roll < 6) {
        AccountTransaction t{"2026-03-01 12:00:" + std::to_string(10 + serial % 50), player(), "Primary", text(serial),
                             text(serial), text(serial)};
        all.push_back({PlayerDataRecordKind::AddTransaction, {t.Date, t.Player, t.Currency, t.Change, t.Balance, t.Source}});
        PlayerData->QueueTransaction(std::move(t));
      } else if (roll < 8) {
        const std::string p = player(), v = text(serial);
        all.push_back({PlayerDataRecordKind::SaveSettings, {p, v}});
        PlayerData->SaveSettings(p, v);
      } else if (roll < 10) {
        const std::string a = player(), b = player(), note = "n" + text(serial);
        all.push_back({PlayerDataRecordKind::SaveNote, {a, b, "2", "No", note}});
        PlayerData->SaveNote(a, b, "2", "No", note, false);
      } else if (roll < 11) {
        const std::string p = player();
        all.push_back({PlayerDataRecordKind::DeleteSettings, {p}});
        PlayerData->DeleteSettings(p);
      } else {
        const std::string p = player();
        all.push_back({PlayerDataRecordKind::DeleteNotesSubject, {p, p}});
        PlayerData->DeleteNotes(p, true);
      }
    }
    if (rng() % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30));
  }
  WaitWritten();

  // The same records applied one by one to a file of the same tables.
  const std::string reference = dir_.Path("reference.db");
  {
    TSQLite3Database db;
    db.Open(reference);
    db.Execute("CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, PRIMARY KEY (Author, Subject));"
               "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT);"
               "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, Source TEXT)");
    for (const Queued& q : all) {
      auto st = db.Prepare(PlayerDataRecordStatement(q.Kind));
      for (size_t v = 0; v < q.Values.size(); ++v) st->BindText(static_cast<int>(v) + 1, q.Values[v]);
      ASSERT_EQ(st->Step(), 101);
    }
  }
  const std::string transactions = "Date, Player, Currency, Change, Balance, Source";
  EXPECT_EQ(QuotedRows(Db(), "Transactions", transactions, "rowid"),
            QuotedRows(reference, "Transactions", transactions, "rowid"));
  EXPECT_EQ(QuotedRows(Db(), "Settings", "Player, Value", "Player"), QuotedRows(reference, "Settings", "Player, Value", "Player"));
  const std::string notes = "Author, Subject, Color, Chat, Note";
  EXPECT_EQ(QuotedRows(Db(), "Notes", notes, "Author, Subject"), QuotedRows(reference, "Notes", notes, "Author, Subject"));
  EXPECT_GT(ReadRows(Db(), "SELECT 1 FROM Transactions").size(), 100u);
}

TEST_F(PlayerDataStore, AFileOfAnotherVersionIsLeftAlone) {
  PlayerData->Reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Db() + suffix).c_str());
  ExecuteSql(Db(), "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
                   "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT); INSERT INTO Settings VALUES ('Ann', '{}')");
  const std::string before = ReadFileBytes(Db());
  EXPECT_FALSE(PlayerData->OpenDB());
  EXPECT_TRUE(log_.HasError("Unexpected PlayerData.db version found: 6.00"));
  EXPECT_FALSE(PlayerData->DBReady());
  PlayerData->SaveSettings("Ann", "{\"x\":1}");
  EXPECT_EQ(PlayerData->QueueCount(), 0u);
  // The thread is told the change was kept nowhere (which also clears its note for later tests).
  EXPECT_FALSE(PlayerData->WaitThreadQueuedWritten());
  EXPECT_EQ(PlayerData->GetSettings("Ann"), "{}");
  EXPECT_EQ(PlayerData->Vacuum(), "PlayerData.db not open");
  PlayerData->Close();
  EXPECT_EQ(ReadFileBytes(Db()), before);
}

// A new PlayerData.db is made with the store's large pages; a file made with the library's default
// pages (every file of an older release) keeps them and takes the writer's passes as before.
TEST_F(PlayerDataStore, ANewFileHasLargePagesAndAnOlderFileKeepsItsOwn) {
  EXPECT_EQ(ReadRows(Db(), "PRAGMA page_size"), (RowList{{std::to_string(TPlayerData::kNewPageSize)}}));
  PlayerData->Reset();
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Db() + suffix).c_str());
  ExecuteSql(Db(), "PRAGMA page_size=4096; CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);"
                   "INSERT INTO Meta VALUES ('Version', '7.00');"
                   "CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, "
                   "PRIMARY KEY (Author, Subject));"
                   "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT);"
                   "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, "
                   "Source TEXT);"
                   "CREATE INDEX Date_Player ON Transactions (Date, Player);"
                   "INSERT INTO Transactions VALUES ('2026-02-01 10:00:00', 'Ann', 'Primary', '1', '1', 'old')");
  ASSERT_TRUE(PlayerData->OpenDB());
  FreezeClock(TextToDateTime("2026-03-01 12:00:00"));
  for (int i = 0; i < 3000; ++i) PlayerData->AddTransaction("Bob", "Primary", "-1", std::to_string(i), "Table 1");
  PlayerData->SaveSettings("Bob", "{\"a\":1}");
  WaitWritten();
  Restart();
  EXPECT_EQ(PlayerData->GetSettings("Bob"), "{\"a\":1}");
  EXPECT_EQ(ReadRows(Db(), "PRAGMA page_size"), (RowList{{"4096"}}));
  EXPECT_EQ(ReadRows(Db(), "PRAGMA integrity_check"), (RowList{{"ok"}}));
  const RowList rows = ReadRows(Db(), "SELECT Player, Balance, Source FROM Transactions ORDER BY rowid");
  ASSERT_EQ(rows.size(), 3001u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Ann", "1", "old"}));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(rows[i + 1], (std::vector<std::string>{"Bob", std::to_string(i), "Table 1"}));
}

}  // namespace
