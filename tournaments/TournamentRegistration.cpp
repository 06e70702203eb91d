// The tournament's command queue and its registration: the waiting list, the purchases and
// refunds of entries, the ticket entries and the registration crash list.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "accounts/Accounts.h"
#include "accounts/AccountsBatch.h"
#include "accounts/StoredChanges.h"
#include "accounts/AccountsRecord.h"
#include "accounts/TAccountData.h"
#include "accounts/TAccountsManager.h"
#include "accounts/THouseAccounts.h"
#include "base/LogSink.h"
#include "base/TMREWLock.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "log/TCallbackManager.h"
#include "platform/Folders.h"
#include "platform/ReadFile.h"
#include "sessions/PlayerPackets.h"
#include "sessions/TablePackets.h"
#include "settings/LangVar.h"
#include "settings/LangVars.h"
#include "settings/SysVars.h"
#include "settings/TSysVar.h"
#include "tournaments/TTournament.h"
#include "tournaments/TourneyClock.h"

namespace {


// The fields of a command record. A field is cut at its first "="; of a key given twice (any
// letter case) the first counts, so nothing appended to a record can override what its producer
// wrote first.
using RecordFields = std::unordered_map<std::string, std::string, TextHash, TextEqual>;

bool ReadRecord(const std::string& record, RecordFields& fields) {
  // A line break or NUL inside a record can only be a value that smuggled one in.
  if (record.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  for (const std::string& field : SplitText(record, "|")) {
    const size_t eq = field.find('=');
    if (eq == std::string::npos) continue;
    fields.emplace(field.substr(0, eq), field.substr(eq + 1));
  }
  return true;
}

std::string Field(const RecordFields& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// "yes" in any case.
bool YesField(const RecordFields& fields, const char* key) { return SameAsciiText(Field(fields, key), "yes"); }

}  // namespace

// --- The queue

void TTournament::QueueAdd(const std::string& Packet) { QueueAdd(Packet, CommandOrigin()); }

void TTournament::QueueAdd(const std::string& Packet, const CommandOrigin& Origin) {
  {
    TWriteGuard g(Lock);
    GameQueue.emplace_back(Packet, Origin);
    commandsQueued_.fetch_add(1);
  }
  CommandEvent.SetEvent();
}

std::string TTournament::QueueNext(CommandOrigin* origin) {
  TWriteGuard g(Lock);
  if (GameQueue.empty()) return std::string();
  std::string record = std::move(GameQueue.front().first);
  if (origin) *origin = std::move(GameQueue.front().second);
  GameQueue.pop_front();
  return record;
}

bool TTournament::QueueEmpty() {
  TReadGuard g(Lock);
  return GameQueue.empty();
}

void TTournament::ProcessQueue() {
  CommandOrigin origin;
  const std::string record = QueueNext(&origin);
  if (record.empty()) return;
  struct Done {
    std::atomic<uint64_t>& count;
    std::atomic<int>* runs = nullptr;
    ~Done() {
      if (runs) runs->fetch_sub(1);
      count.fetch_add(1);
    }
  } done{commandsDone_};
  // Nothing a player asked for is done once he has logged out (see TRingGame::ProcessTableCommand).
  if (origin.FromSession()) {
    done.runs = &sessionRuns_;
    sessionRuns_.fetch_add(1);
  }
  RecordFields fields;
  if (!ReadRecord(record, fields)) {
    LogError("Tournament " + GameID() + ": a command holding a line break was dropped");
    return;
  }
  if (!origin.Lasts()) {
    LogEvent("Table", Field(fields, "Player") + "'s " + Field(fields, "Command") + " at " + GameID() +
                          " dropped: his login ended");
    return;
  }
  const std::string command = Field(fields, "Command");
  const std::string player = Field(fields, "Player");
  // The slot given, else the player's session's; whatever it is, one of the six.
  int lang = TextToInt(Field(fields, "Lang"), -1);
  if (lang < 0) lang = GetPlayerLanguage(player);
  lang = ClampLang(lang);
  if (SameAsciiText(command, "Register")) {
    const bool negative = fields.count("Negative") ? YesField(fields, "Negative")
                                                   : (PrimaryCurrency() ? SysVars::BalanceNegative->bValue()
                                                                        : SysVars::BalanceNegative2->bValue());
    // While late registration is open a registration enters the running tournament.
    if (LateRegPeriod())
      ProcessLateRegister(player, SameAsciiText(Field(fields, "Source"), "Client"), YesField(fields, "Notify"),
                          negative, YesField(fields, "IgnoreTicket"), lang);
    else
      ProcessRegister(player, YesField(fields, "Notify"), negative, YesField(fields, "IgnoreTicket"), lang);
  } else if (SameAsciiText(command, "StartNow")) {
    ProcessStartNow(player, Field(fields, "Checked"), lang);
  } else if (SameAsciiText(command, "Unregister")) {
    ProcessUnregister(player, lang);
  }
}

// --- Messages

void TTournament::Message(const std::string& player, const TLangVar* text, int lang,
                          std::initializer_list<std::string> more) {
  // Every value is text in a message that may carry markup of its own.
  std::vector<std::string> values{GameID()};
  values.insert(values.end(), more.begin(), more.end());
  while (values.size() < 3) values.emplace_back();
  SendPlayerMessage(player, text->FillMarkup(lang, {values[0], values[1], values[2]}), "", "");
}

void TTournament::TableMessage(const std::string& player, const std::string& text) {
  const std::string id = GameID();
  const int tables = std::max(1, GetTableCount());
  for (int n = 1; n <= tables; ++n)
    SendPlayerTableMessagePacket(player, id + " - Table " + IntText(n), "T", text);
}

// --- Waiting list (read by any thread under Lock; changed under regLock_ and Lock)

int TTournament::PositionLocked(const std::string& name) const {
  for (size_t i = 0; i < FWaiting.size(); ++i)
    if (SameText(FWaiting[i].Name, name)) return static_cast<int>(i) + 1;
  return 0;
}

bool TTournament::HasTicketEntryLocked(const std::string& name) const {
  return std::any_of(FTicketPlayers.begin(), FTicketPlayers.end(),
                     [&](const std::string& t) { return SameText(t, name); });
}

bool TTournament::PaidLocked(const std::string& name) const {
  return !HasTicketEntryLocked(name) || (FTicketRequired && !FTicketFunded);
}

int TTournament::WaitCount() {
  TReadGuard g(Lock);
  return static_cast<int>(FWaiting.size());
}

int TTournament::WaitPosition(const std::string& name) {
  TReadGuard g(Lock);
  return PositionLocked(name);
}

int TTournament::WaitLanguage(const std::string& name) {
  TReadGuard g(Lock);
  const int p = PositionLocked(name);
  return p > 0 ? FWaiting[static_cast<size_t>(p - 1)].Lang : 0;
}

int TTournament::WaitStarters() {
  TReadGuard g(Lock);
  return static_cast<int>(std::count_if(FWaiting.begin(), FWaiting.end(),
                                        [](const WaitEntry& e) { return e.Vote.rfind("Yes", 0) == 0; }));
}

bool TTournament::PlayerPaid(const std::string& name) {
  TReadGuard g(Lock);
  return PaidLocked(name);
}

std::vector<std::string> TTournament::Waiting() {
  TReadGuard g(Lock);
  std::vector<std::string> lines;
  for (const WaitEntry& e : FWaiting) lines.push_back(e.Name + "=" + e.Vote + "|" + IntText(e.Lang));
  return lines;
}

std::vector<std::string> TTournament::TicketPlayers() {
  TReadGuard g(Lock);
  return FTicketPlayers;
}

int TTournament::WaitAdd(const std::string& Name, int Lang) {
  AddTablesWaiting(Name, GameID(), "T");
  TWriteGuard g(Lock);
  FWaiting.push_back({Name, "No", Lang});
  return static_cast<int>(FWaiting.size());
}

void TTournament::PruneTicketPlayers() {
  std::lock_guard<std::mutex> r(regLock_);
  TWriteGuard g(Lock);
  std::erase_if(FTicketPlayers, [this](const std::string& name) { return PositionLocked(name) == 0; });
}

void TTournament::RetireTicketEntry(const std::string& Name) {
  TWriteGuard g(Lock);
  const size_t before = FTicketPlayers.size();
  std::erase_if(FTicketPlayers, [&](const std::string& t) { return SameText(t, Name); });
  if (FTicketPlayers.size() != before) ++FPreviousTickets;
}

std::string TTournament::ReturnTicket(const std::string& Name) {
  std::string ticket;
  {
    TWriteGuard g(Lock);
    const size_t before = FTicketPlayers.size();
    std::erase_if(FTicketPlayers, [&](const std::string& t) { return SameText(t, Name); });
    if (FTicketPlayers.size() == before) return std::string();
    ticket = FTicket;
  }
  DXHold<TAccountData> account = OpenAccountHold(Name);
  if (!account || ticket.empty()) return std::string();
  AccountsBatch batch;
  return account->AddTicket(ticket, GameID()) ? ticket : std::string();
}

TTournament::Terms TTournament::ReadTerms() {
  TReadGuard g(Lock);
  Terms t;
  t.GameID = FGameID;
  t.Ticket = Trim(FTicket);
  t.BuyIn = FBuyIn;
  t.EntryFee = FEntryFee;
  t.Primary = FPrimaryCurrency;
  t.TicketRequired = FTicketRequired;
  t.TicketFunded = FTicketFunded;
  t.MaxEntrants = FMaxEntrants;
  return t;
}

bool TTournament::CanBuyIn(const std::string& Name, bool NegOk) {
  const Terms t = ReadTerms();
  DXHold<TAccountData> account = OpenAccountHold(Name);
  if (!account) return false;
  const bool holds = !t.Ticket.empty() && account->HasTicket(t.Ticket) > 0;
  if (t.TicketRequired && !holds) return false;
  if (holds && (!t.TicketRequired || t.TicketFunded)) return true;
  if (NegOk) return true;
  return (t.Primary ? account->Balance() : account->Balance2()) >= t.BuyIn + t.EntryFee;
}

// --- Registration

const TLangVar* TTournament::TakeEntry(TAccountData& account, const Terms& t, bool IgnoreTicket, bool Negative,
                                      std::string& amount, bool& holds, bool& paid) {
  const std::string name = account.Player();
  const TMoney price = t.BuyIn + t.EntryFee;
  amount = "0";
  holds = paid = false;
  const TLangVar* refusal = nullptr;
  // The ticket is taken before anything is decided on it, so that of two registrations racing
  // for the same copy (here or at another tournament) only one finds it.
  if (!IgnoreTicket && !t.Ticket.empty()) holds = account.DeleteTicket(t.Ticket, t.GameID);
  if (t.TicketRequired && !holds) {
    refusal = LangVars::BuyInNoTicket;
  } else if (!(holds && (!t.TicketRequired || t.TicketFunded))) {
    amount = MoneyText(price);
    const TMoney taken =
        price.IsZero() ? price
                       : account.DecBalanceFor(t.Primary, price, t.GameID + " reg", Negative ? negAllow : negSkip);
    if (taken != price) {
      if (taken > TMoney()) account.IncBalanceFor(t.Primary, taken, t.GameID + " reg");
      refusal = LangVars::BuyInChips;
    } else {
      paid = true;
      const std::string source = name + " reg " + t.GameID;
      if (t.BuyIn > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, t.Primary, t.BuyIn, source);
      if (t.EntryFee > TMoney()) {
        if (t.Primary) account.IncFees(t.EntryFee);
        else account.IncFees2(t.EntryFee);
        HouseAccounts->IncBalance(THouseAccount::Fee, t.Primary, t.EntryFee, source);
      }
    }
  }
  if (refusal) {
    if (holds) account.AddTicket(t.Ticket, t.GameID);
    holds = false;
  } else if (holds) {
    amount += "+" + t.Ticket;
  }
  return refusal;
}

void TTournament::ProcessRegister(const std::string& Player, bool Notify, bool Negative, bool IgnoreTicket,
                                  int Lang) {
  if (Player.empty()) return;
  std::unique_lock<std::mutex> reg(regLock_);
  // Taken offline meanwhile: the stop has refunded the list and takes no more.
  if (!Online(GameStatus())) return;
  if (LastGame()) {
    reg.unlock();
    if (Notify) Message(Player, LangVars::MessageGameOffline, Lang, {});
    return;
  }
  bool waiting;
  {
    TReadGuard g(Lock);
    waiting = PositionLocked(Player) > 0;
  }
  if (waiting) {
    reg.unlock();
    if (Notify) Message(Player, LangVars::MessageAlreadyWaiting, Lang, {});
    return;
  }
  DXHold<TAccountData> account = OpenAccountHold(Player);
  if (!account) return;
  // The account's own spelling of the name: every later test of this entry compares with it.
  const std::string name = account->Player();
  const Terms t = ReadTerms();
  std::string amount = "0";
  bool holds = false, paid = false;
  const TLangVar* refusal = nullptr;
  std::vector<CrashLine> list;
  {
    // The ticket, the money, the house's side and the stored crash list: one transaction.
    AccountsBatch batch;
    refusal = TakeEntry(*account, t, IgnoreTicket, Negative, amount, holds, paid);
    if (!refusal) {
      std::string value = paid ? MoneyText(t.BuyIn) + "+" + MoneyText(t.EntryFee) : "0+0";
      if (holds) value += "|" + t.Ticket;
      list = CrashListWith(name, value);
      QueueCrashRow(list);
    }
    if (holds || paid) account->SaveAccount();
  }
  account.reset();
  if (refusal) {
    reg.unlock();
    if (Notify) Message(Player, refusal, Lang, {});
    return;
  }
  {
    TWriteGuard g(Lock);
    if (holds && !HasTicketEntryLocked(name)) {
      FTicketPlayers.push_back(name);
      std::sort(FTicketPlayers.begin(), FTicketPlayers.end(),
                [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    }
    FCrashRegList = list;
  }
  LogEvent("Table", name + " registers for " + t.GameID);
  WriteCrashRegFile(list);
  const int position = WaitAdd(name, Lang);
  reg.unlock();
  // He (and the operator) hears of the entry only once its money is stored: a kill after the answer
  // must not undo it. An entry the store did not take stands in memory, and he hears that instead.
  if (!AccountsManager->WaitQueuedStored()) {
    if (Notify) SendPlayerMessage(name, kMoveNotStored, "", "");
    return;
  }
  // The operator hears of the entry before the player does.
  if (SysVars::CallbackOn(SysVars::CallbackTourneyRegister))
    CallbackManager->QueueAdd(CallbackRecord(
        "TourneyRegister", {{"Name", t.GameID}, {"Player", name}, {"Amount", amount}, {"Late", "No"}}));
  if (Notify) {
    if (position <= t.MaxEntrants)
      Message(name, LangVars::MessageRegistered, Lang, {IntText(position), IntText(t.MaxEntrants)});
    else
      Message(name, LangVars::MessageOverflow, Lang, {IntText(t.MaxEntrants), IntText(position)});
  }
  TableMessage(name, LangVars::TableMessagePosition->Fill(Lang, {IntText(position)}));
  SetLobbyPacket();
  SetWaitPacket();
}

bool TTournament::ProcessLateRegister(const std::string& Player, bool FromClient, bool Notify, bool Negative,
                                      bool IgnoreTicket, int Lang) {
  if (Player.empty()) return false;
  std::unique_lock<std::mutex> reg(regLock_);
  DXHold<TAccountData> account = OpenAccountHold(Player);
  const std::string name = account ? account->Player() : Player;
  // These two refusals are sent whatever Notify says.
  if (AlreadyPlaying(name)) {
    reg.unlock();
    Message(name, LangVars::MessageAlreadySeated, Lang, {});
    return false;
  }
  const int k = AlreadyPlayed(name);
  if (k > MaxReentries()) {
    reg.unlock();
    Message(name, LangVars::MessageAlreadyPlayedMax, Lang, {IntText(MaxReentries())});
    return false;
  }
  if (!account) return false;
  const Terms t = ReadTerms();
  std::string amount;
  bool holds = false, paid = false;
  const TLangVar* refusal = nullptr;
  // The running list is held from the charge until it counts him: the charge is stored with the list
  // as it is plus his whole entry, so that a kill before the rewrite gives it back once.
  std::unique_lock<std::mutex> file(runFileLock_);
  std::vector<CrashLine> run;
  std::string runPath;
  {
    TReadGuard g(Lock);
    run = CrashRunListLocked();
    runPath = FCrashRunFile;
  }
  {
    AccountsBatch batch;
    refusal = TakeEntry(*account, t, IgnoreTicket, Negative, amount, holds, paid);
    if (!refusal && SysVars::CrashRecovery->bValue()) {
      std::string value = paid ? MoneyText(t.BuyIn) + "+" + MoneyText(t.EntryFee) : "0+0";
      if (holds) value += "|" + t.Ticket;
      std::vector<CrashLine> with = run;
      with.push_back({name, value});
      QueueStakesRow(runPath, with);
    }
    if (holds || paid) account->SaveAccount();
  }
  if (refusal) {
    file.unlock();
    reg.unlock();
    if (Notify) Message(name, refusal, Lang, {});
    return false;
  }
  // The entry is seated and told (to him, to the tables and to the operator) only once its charge
  // and the list that counts him are stored: a kill after that must not undo it. The locks stay
  // held through the writer's commit, so that no other change of the list is stored in between.
  // An entry the store did not take is given back at once, with the list as it was (stored after
  // it, or lost with it), and he hears that nothing was done.
  if (!AccountsManager->WaitQueuedStored()) {
    {
      AccountsBatch batch;
      GiveBackEntry(account.get(), t, paid, holds, name);
      if (SysVars::CrashRecovery->bValue()) QueueStakesRow(runPath, run);
    }
    account.reset();
    file.unlock();
    reg.unlock();
    LogEvent("Table", name + "'s late entry to " + t.GameID + " is given back: the store did not take it");
    if (Notify) SendPlayerMessage(name, kMoveNotMade, "", "");
    return false;
  }
  RetireTicketEntry(name);
  if (holds) {
    TWriteGuard g(Lock);
    FTicketPlayers.push_back(name);
    std::sort(FTicketPlayers.begin(), FTicketPlayers.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  }
  // The entry's chips: a first entry pays the late penalty, a fixed one or so much per started minute.
  int chips = StartingChips();
  if (k == 0) {
    const int penalty = LatePenalty();
    if (penalty >= 0) {
      chips -= penalty;
    } else {
      const uint32_t start = TrnyStart();
      const uint32_t ms = TourneyClock::Since(start);
      const int minutes = start == 0 ? 1 : static_cast<int>(ms / 60000u + (ms % 60000u ? 1 : 0));
      chips -= -penalty * minutes;
    }
  }
  auto entry = std::make_unique<TTourneyPlayer>(name, Lang);
  TTourneyPlayer* p = entry.get();
  PreparePlayer(*p, *account, std::max(0, chips));
  account.reset();
  p->NoShow = false;
  p->SeatNum = p->TableNum = p->TableLast = 0;
  if (!FromClient) p->SitoutStart = TourneyClock::LocalNow();
  p->PaidChips = paid ? t.BuyIn + t.EntryFee : TMoney();
  p->PaidTicket = holds;
  LogEvent("Table", name + " registers late for " + t.GameID);
  if (SysVars::CallbackOn(SysVars::CallbackTourneyRegister))
    CallbackManager->QueueAdd(CallbackRecord(
        "TourneyRegister", {{"Name", t.GameID}, {"Player", name}, {"Amount", amount}, {"Late", "Yes"}}));
  bool full = false;
  std::string tableId;
  {
    TWriteGuard g(Lock);
    FPlayerList.push_back(std::move(entry));
    SortPlayersLocked();
    ++FEntrants;
    ++FLateEntrants;
    if (k == 0) ++FUniques;
    // One more entrant pushes every finishing place one down.
    for (auto& f : FFinishedList) ++f->Place;
    if (FEntrants >= FMaxEntrants) {
      full = true;
      FLateRegPeriod = false;
    }
    // The smallest table in play takes him, or a new one when every table is full.
    TTourneyTable* table = FActiveTables.empty() ? nullptr : FActiveTables.back();
    if (!table || table->Players(false) >= table->Seats()) {
      for (int q = 1; q <= 100; ++q) {
        TTourneyTable* existing = FTable[static_cast<size_t>(q)].get();
        if (existing && std::find(FActiveTables.begin(), FActiveTables.end(), existing) != FActiveTables.end())
          continue;
        // An empty table of this run whose thread still runs is taken as it is.
        if (existing && !existing->JoinThread(0) && !existing->Failed()) {
          table = existing;
        } else {
          table = TableForSlotLocked(q);
          table->ResetTable();
          table->SetTablePacket();
          table->StartThread();
        }
        FTables = std::max(FTables, q);
        FActiveTables.push_back(table);
        FFinalAfterLate = false;
        break;
      }
    }
    if (table) {
      p->TableNum = table->TableNum();
      tableId = table->GetTableID();
      table->AddNewPlayer(p);
    }
    SortActiveTablesLocked();
    ComputePrizes(false);
  }
  reg.unlock();
  SaveCrashRunListHeld();
  file.unlock();
  if (full) {
    const bool pre = PreRegistration();
    SetPreRegPeriod(pre);
    if (pre) SetLobbyPacket();
    SystemChat(LangVars::DealerLateRegFull, {}, true);
  }
  AddTablesSitting(name, t.GameID, "T");
  SetLobbyPacket();
  SetWaitPacket();
  SetPlayerPacket();
  SetInfoPacket(true);
  SendTournamentTableInfoPacket(t.GameID);
  if (!tableId.empty()) LogEvent("Table", name + " joins " + tableId);
  else LogError("Tournament " + t.GameID + ": no table for the late entry of " + name);
  return true;
}

void TTournament::ProcessStartNow(const std::string& Player, const std::string& Checked, int Lang) {
  // The vote is stored inside the entry's text: a value that could change its shape is no vote.
  if (Checked.find_first_of("=|") != std::string::npos) return;
  {
    std::lock_guard<std::mutex> r(regLock_);
    TWriteGuard g(Lock);
    const int p = PositionLocked(Player);
    if (p == 0) return;
    WaitEntry& e = FWaiting[static_cast<size_t>(p - 1)];
    e.Vote = Checked;
    e.Lang = Lang;
  }
  SetWaitPacket();
}

std::string TTournament::RefundEntry(TAccountData* account, const Terms& t, bool paid, bool ticket, TMoney& buyIns,
                                     TMoney& fees) {
  std::string amount = "0";
  if (!account) return amount;
  const TMoney price = t.BuyIn + t.EntryFee;
  bool changed = false;
  if (paid && (price.IsZero() || account->IncBalanceFor(t.Primary, price, t.GameID + " unreg"))) {
    amount = MoneyText(price);
    buyIns += t.BuyIn;
    if (!t.EntryFee.IsZero()) {
      if (t.Primary) account->IncFees(-t.EntryFee);
      else account->IncFees2(-t.EntryFee);
      fees += t.EntryFee;
    }
    changed = true;
  }
  if (ticket && !t.Ticket.empty() && account->AddTicket(t.Ticket, t.GameID)) {
    amount += "+" + t.Ticket;
    changed = true;
  }
  if (changed) account->SaveAccount();
  return amount;
}

std::string TTournament::GiveBackEntry(TAccountData* account, const Terms& t, bool paid, bool ticket,
                                       const std::string& name) {
  TMoney buyIns, fees;
  const std::string amount = RefundEntry(account, t, paid, ticket, buyIns, fees);
  const std::string source = name + " unreg " + t.GameID;
  if (buyIns > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, t.Primary, -buyIns, source);
  if (fees > TMoney()) HouseAccounts->IncBalance(THouseAccount::Fee, t.Primary, -fees, source);
  return amount;
}

void TTournament::ProcessUnregister(const std::string& Player, int Lang) {
  if (Player.empty()) return;
  // The Waiting packet marks start-now voters with " *".
  const std::string asked = ReplaceFirst(Player, " *", "");
  std::unique_lock<std::mutex> reg(regLock_);
  std::string name;
  int position;
  bool paid = false, ticket = false;
  {
    TReadGuard g(Lock);
    position = PositionLocked(asked);
    if (position > 0) {
      name = FWaiting[static_cast<size_t>(position - 1)].Name;
      paid = PaidLocked(name);
      ticket = HasTicketEntryLocked(name);
    }
  }
  if (position == 0) {
    reg.unlock();
    Message(asked, LangVars::MessageNotWaiting, Lang, {});
    return;
  }
  const Terms t = ReadTerms();
  {
    TWriteGuard g(Lock);
    FWaiting.erase(FWaiting.begin() + (position - 1));
  }
  TableMessage(name, LangVars::TableMessageRegister->Value(Lang));
  LogEvent("Table", name + " unregisters from " + t.GameID);
  DXHold<TAccountData> account = OpenAccountHold(name);
  const std::vector<CrashLine> list = CrashListWith(name, std::string());
  std::string amount;
  {
    AccountsBatch batch;
    amount = GiveBackEntry(account.get(), t, paid, ticket, name);
    QueueCrashRow(list);
  }
  account.reset();
  std::vector<std::string> after;
  {
    TWriteGuard g(Lock);
    std::erase_if(FTicketPlayers, [&](const std::string& p) { return SameText(p, name); });
    FCrashRegList = list;
    for (size_t i = static_cast<size_t>(position - 1); i < FWaiting.size(); ++i) after.push_back(FWaiting[i].Name);
  }
  WriteCrashRegFile(list);
  reg.unlock();
  // The list without him is shown only once the refund is stored: his page says the buy-in is back
  // when his registrations no longer hold the tournament. A refund the store did not take is made
  // in memory, and he hears that instead.
  if (!AccountsManager->WaitQueuedStored()) {
    SendPlayerMessage(name, kMoveNotStored, "", "");
    return;
  }
  RemoveTablesWaiting(name, t.GameID, "T");

  for (size_t i = 0; i < after.size(); ++i)
    TableMessage(after[i], LangVars::TableMessagePosition->Fill(Lang, {IntText(position + static_cast<int>(i))}));
  SetLobbyPacket();
  SetWaitPacket();
  if (SysVars::CallbackOn(SysVars::CallbackTourneyUnregister))
    CallbackManager->QueueAdd(
        CallbackRecord("TourneyUnregister", {{"Name", t.GameID}, {"Player", name}, {"Amount", amount}}));
}

void TTournament::UnregisterAll(std::vector<std::string>& names, std::vector<std::string>& amounts) {
  const Terms t = ReadTerms();
  std::vector<WaitEntry> waiting;
  std::vector<bool> paid, ticket;
  {
    TWriteGuard g(Lock);
    waiting.swap(FWaiting);
    for (const WaitEntry& e : waiting) {
      paid.push_back(PaidLocked(e.Name));
      ticket.push_back(HasTicketEntryLocked(e.Name));
    }
  }
  if (waiting.empty()) return;
  // The accounts are opened before the batch (a batch opens no account).
  std::vector<DXHold<TAccountData>> accounts;
  for (const WaitEntry& e : waiting) {
    RemoveTablesWaiting(e.Name, t.GameID, "T");
    accounts.push_back(OpenAccountHold(e.Name));
  }
  {
    AccountsBatch batch;
    TMoney buyIns, fees;
    for (size_t i = 0; i < waiting.size(); ++i)
      amounts.push_back(RefundEntry(accounts[i].get(), t, paid[i], ticket[i], buyIns, fees));
    if (buyIns > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, t.Primary, -buyIns, t.GameID);
    if (fees > TMoney()) HouseAccounts->IncBalance(THouseAccount::Fee, t.Primary, -fees, t.GameID);
    QueueCrashRow({});
  }
  accounts.clear();
  {
    TWriteGuard g(Lock);
    for (const WaitEntry& e : waiting)
      std::erase_if(FTicketPlayers, [&](const std::string& p) { return SameText(p, e.Name); });
    FCrashRegList.clear();
  }
  WriteCrashRegFile({});
  for (const WaitEntry& e : waiting) {
    LogEvent("Table", e.Name + " unregisters from " + t.GameID);
    TableMessage(e.Name, LangVars::TableMessageRegister->Value(e.Lang));
    names.push_back(e.Name);
  }
}

void TTournament::UnregisterPlayers() {
  std::vector<std::string> names, amounts;
  {
    std::lock_guard<std::mutex> r(regLock_);
    UnregisterAll(names, amounts);
  }
  AnnounceUnregistered(names, amounts);
}

void TTournament::AnnounceUnregistered(const std::vector<std::string>& names,
                                       const std::vector<std::string>& amounts) {
  SetLobbyPacket();
  SetWaitPacket();
  if (names.empty() || !SysVars::CallbackOn(SysVars::CallbackTourneyUnregister)) return;
  std::string nameList, amountList;
  for (size_t i = 0; i < names.size(); ++i) {
    nameList += (i ? "," : "") + names[i];
    amountList += (i ? "," : "") + amounts[i];
  }
  CallbackManager->QueueAdd(
      CallbackRecord("TourneyUnregister", {{"Name", GameID()}, {"Player", nameList}, {"Amount", amountList}}));
}

// --- The registration crash list: stored in Accounts.db with the money, copied to its file

std::vector<TTournament::CrashLine> TTournament::CrashListWith(const std::string& player,
                                                               const std::string& value) const {
  std::vector<CrashLine> list;
  for (const CrashLine& line : FCrashRegList)
    if (!SameText(line.Player, player)) list.push_back(line);
  if (!value.empty()) list.push_back({player, value});
  return list;
}

std::string TTournament::CrashRowName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.empty() ? std::string() : kCrashStakesRowPrefix + path.substr(slash + 1);
}

void TTournament::QueueCrashRow(const std::vector<CrashLine>& list) { QueueStakesRow(FCrashRegFile, list); }

void TTournament::QueueStakesRow(const std::string& path, const std::vector<CrashLine>& list) {
  if (!SysVars::CrashRecovery->bValue() || !AccountsManager || !AccountsManager->DBReady()) return;
  const std::string row = CrashRowName(path);
  if (row.empty()) return;
  std::string text;
  for (const CrashLine& line : list) text += line.Player + "=" + line.Value + "\r\n";
  AccountsManager->QueueAdd(AccountsRecord{AccountsRecordKind::HouseUpdate, {row, std::move(text)}});
}

void TTournament::WriteCrashRegFile(const std::vector<CrashLine>& list) {
  if (!SysVars::CrashRecovery->bValue()) return;
  WriteCrashFile(CrashRegFile(), list);
}

void TTournament::WriteCrashFile(const std::string& path, const std::vector<CrashLine>& list) {
  if (path.empty()) return;
  if (list.empty()) {
    ::unlink(path.c_str());
    return;
  }
  // The folder is made at the service's start; a data folder set up without it gets it here.
  if (const std::string made = platform::MakeFolders(path.substr(0, path.rfind('/') + 1), 0700); !made.empty()) {
    LogError("Error (" + made + ") saving crash list: " + path);
    return;
  }
  std::string text = "\xEF\xBB\xBF";
  for (const CrashLine& line : list) text += line.Player + "=" + line.Value + "\r\n";
  // Written whole beside it, flushed and renamed over it: a kill leaves the old file or the new.
  const std::string temp = path + ".tmp";
  std::string error;
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = std::strerror(errno);
  } else {
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                    ::fsync(fileno(f)) == 0;
    if (!ok) error = std::strerror(errno);
    if (std::fclose(f) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) ::unlink(temp.c_str());
  }
  if (!error.empty()) LogError("Error (" + error + ") saving crash list: " + path);
}

std::vector<std::pair<std::string, std::string>> TTournament::CrashRegList() {
  TReadGuard g(Lock);
  std::vector<std::pair<std::string, std::string>> lines;
  for (const CrashLine& line : FCrashRegList) lines.emplace_back(line.Player, line.Value);
  return lines;
}

void TTournament::SaveCrashRegList() {
  std::lock_guard<std::mutex> r(regLock_);
  const std::vector<CrashLine> list = FCrashRegList;
  QueueCrashRow(list);
  WriteCrashRegFile(list);
}

void TTournament::RefundLeftovers() {
  if (FCrashRegList.empty()) return;
  RefundCrashLines(FCrashRegList, FCrashRegFile, "TReg");
  {
    TWriteGuard g(Lock);
    FCrashRegList.clear();
    FTicketPlayers.clear();
  }
  WriteCrashRegFile({});
}

void TTournament::RefundRunLeftovers() {
  // A run that failed without settling left its players' stakes in the running list: they are
  // given back before a new run's list could replace it.
  const std::string path = CrashRunFile();
  if (path.empty() || !SysVars::CrashRecovery->bValue()) return;
  std::string text;
  const std::string row = CrashRowName(path);
  if (AccountsManager && AccountsManager->DBReady() && AccountsManager->HasStoredHouseRow(row)) {
    text = AccountsManager->StoredHouseValue(row);
    if (text == kCrashStakesHandedOver) text.clear(), platform::ReadWholeFile(path, text, 1 << 20);
  } else {
    platform::ReadWholeFile(path, text, 1 << 20);
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<CrashLine> lines;
  for (const std::string& line : SplitText(text, "\n")) {
    const std::string trimmed = Trim(line);
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    lines.push_back({trimmed.substr(0, eq), trimmed.substr(eq + 1)});
  }
  std::lock_guard<std::mutex> file(runFileLock_);
  if (!lines.empty()) RefundCrashLines(lines, path, "TRun");
  WriteCrashFile(path, {});
}

void TTournament::RefundCrashLines(const std::vector<CrashLine>& lines, const std::string& path, const char* kind) {
  const Terms t = ReadTerms();
  const std::string source = "Crash recovery from " + t.GameID;
  std::vector<DXHold<TAccountData>> accounts;
  for (const CrashLine& line : lines) accounts.push_back(OpenAccountHold(line.Player));
  {
    // The refunds and the emptied list: one transaction.
    AccountsBatch batch;
    TMoney buyIns, fees;
    for (size_t i = 0; i < lines.size(); ++i) {
      // "amount+fee", then "|ticket": what the line says was paid, whatever the settings say now.
      std::string value = lines[i].Value, ticket;
      if (const size_t bar = value.find('|'); bar != std::string::npos) {
        ticket = Trim(value.substr(bar + 1));
        value.resize(bar);
      }
      const size_t plus = value.find('+');
      const TMoney amount = TextToMoney(value.substr(0, plus), TMoney());
      const TMoney fee = plus == std::string::npos ? TMoney() : TextToMoney(value.substr(plus + 1), TMoney());
      TAccountData* account = accounts[i].get();
      if (!account) {
        LogError("Unknown player " + lines[i].Player + " found in crash recovery file for " + t.GameID);
        continue;
      }
      if (!(amount + fee).IsZero() && !account->IncBalanceFor(t.Primary, amount + fee, "Crash Recovery")) continue;
      buyIns += amount;
      fees += fee;
      if (!ticket.empty()) account->AddTicket(ticket, "Crash Recovery");
      account->SaveAccount();
      LogEvent("Account", lines[i].Player + " crash recovery from " + t.GameID + " (" + kind + ")");
    }
    if (buyIns > TMoney()) HouseAccounts->IncBalance(THouseAccount::Tourney, t.Primary, -buyIns, source);
    if (fees > TMoney()) HouseAccounts->IncBalance(THouseAccount::Fee, t.Primary, -fees, source);
    QueueStakesRow(path, {});
  }
}
