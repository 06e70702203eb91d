/*
 * Holds the built-in language table to its exact content: sections, keys, default texts, notes,
 * and which texts the player client is sent. The same entries are reached in two ways, through
 * LangSections, which groups the texts, and through LangVarList, a flat list that puts a header
 * entry before each section's texts; several tests compare the two by address. The fixture loads
 * the table before each test and frees it afterwards. Fixed totals tie the tests together, so
 * adding, removing or rewording a text usually means changing several numbers and rows here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "settings/LangVarList.h"
#include "settings/LangVars.h"
#include "settings/TGlobalVar.h"
#include "support/TempDir.h"

namespace {

class LangTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalVar->SetDataFolder(dir_.path() + "/");
    // The load reports an error as text, so the empty string is success. Being fatal, a failure
    // here skips the test body, which would otherwise index an empty list.
    ASSERT_EQ(LoadLanguageTexts(), "");
  }
  void TearDown() override { FreeLanguageTexts(); }
  // Each test gets its own fixture object and so its own folder. The member lives until after
  // TearDown, when the texts have already been freed.
  TempDir dir_;
};

// Collects the texts straight from the sections, so header entries are not among them and no
// skipping is needed. The pointers refer to the table's own entries and not to copies, in section
// order and then in the order within each section.
std::vector<TLangVar*> AllTexts() {
  std::vector<TLangVar*> all;
  // The section is const but its texts can still be changed through it, which is why non-const
  // pointers can be taken here. The inner loop must bind by reference, or the address pushed would
  // be that of a loop variable.
  for (const TLangSection& s : LangSections)
    for (TLangVar& v : s.Texts) all.push_back(&v);
  return all;
}

// Walks the expected sections and the flat list side by side. The variable entry stands on the
// current section's header: "Language Dialog" is at 0 with its 7 texts at 1 to 7, "About Dialog"
// at 8 with its text at 9, and "Account Balance Dialog" at 10. A wrong count in one row therefore
// shifts each later comparison as well.
TEST_F(LangTableTest, SectionsInOrderWithTheirTextAndSentCounts) {
  // The console's language editor shows each section under its header entry: title, description,
  // and the number of its texts and of those the player client is sent.
  struct Row {
    const char* title;
    const char* description;
    // Counts the texts alone; the header entry comes on top of it in the flat list.
    int texts;
    // How many of those texts have Send() set, so it can never exceed the count before it. A zero,
    // as for "Dealer Chat", means that none of the section's texts is marked for sending.
    int sent;
  };
  const Row rows[] = {
      {"Language Dialog", "Language names as they will appear in the player client.", 7, 7},
      {"About Dialog", "These are captions for the about dialog in the player client.", 1, 1},
      {"Account Balance Dialog", "These are labels for the account balance dialog in the player client.", 7, 7},
      {"Account Balance Resets", "These are messages used with the Request More Chips option in the player client.", 7, 0},
      {"Account Dialog", "These are captions and messages associated with the account creation dialog in the player client.", 55, 27},
      {"Add Chips Dialog", "These are captions and messages for the add chips dialog in the player client.", 17, 7},
      {"Chop Dialog", "These are captions for the ICM Chop dialog in the player client.", 8, 8},
      {"Arrange Windows Dialog", "These are captions for the arrange windows dialog in the player client.", 4, 4},
      {"Avatar Mouseover", "These are labels in the avatar mouseover text displayed in the player client.", 8, 8},
      {"Buy-In Dialog", "These are captions for the buy-in dialogs in the player client.", 20, 18},
      {"Cards", "These are singular and plural card identifiers displayed in the player client and hand history files.", 26, 26},
      {"Connection Dialog", "These are labels and messages that appear in the connection dialog in the player client.", 11, 2},
      {"Contact Dialog", "These are captions for the administrator contact dialog in the player client.", 4, 4},
      {"Dealer Chat", "These are Dealer and System messages that appear in the chat boxes in the player client.", 93, 0},
      {"Dialog Captions", "These are generic dialog title and button captions in the player client.", 6, 6},
      {"Display Settings Dialog", "These are captions for the Display Settings dialog in the player client.", 19, 19},
      {"Filter Dialog", "These are captions for the ring game and tournament filter dialogs in the player client.", 41, 41},
      {"Game Info Properties", "These are properties and labels that appear in the Table Info and Tournament Info dialogs in the player client.", 153, 8},
      {"Game Status", "These are game status indicators displayed in the player client.", 11, 1},
      {"Hand History", "These are actions and comments recorded in the hand history files and displayed in the hand history window in the player client.", 65, 1},
      {"Hands", "These are hand identifiers displayed in the player client and hand history files.", 23, 14},
      {"Lobby Buttons", "These are button captions in the player client lobby window.", 28, 26},
      {"Lobby Captions", "These are various title bar, tab header, and other captions in the player client lobby window.", 29, 29},
      {"Lobby Columns", "These are column header captions in the player client lobby window.", 29, 29},
      {"Lobby Menus", "These are the captions for the lobby window menu in the player client.", 37, 37},
      {"Login Dialog", "These are label and button captions for the login dialog in the player client.", 9, 9},
      {"Misc Messages", "These are various popup messages displayed in the player client.", 52, 14},
      {"Player Notes", "These are captions for the player notes dialog in the player client.", 11, 11},
      {"Password Dialog", "These are captions for the password prompt dialog in the player client.", 3, 3},
      {"Pause Code Dialog", "These are captions for the ring game pause code dialog in the player client.", 3, 1},
      {"Player Actions", "These are action captions displayed on the player panels in the player client.", 18, 18},
      {"Player Profile Dialog", "These are captions displayed when you double-click a player name plate on a table.", 3, 3},
      {"Player Search Dialog", "These are captions for the player search dialog in the player client.", 10, 2},
      {"Replay Dialog", "These are captions for the replay hand summary dialog in the player client.", 5, 5},
      {"Reserved Accounts", "These are reserved account names that appear in chat boxes in the player client.", 3, 2},
      {"Rotate Seats Dialog", "These are captions for the rotate seats dialog in the player client.", 6, 6},
      {"Rules for 6+Hold'em", "These are various captions for the 6+Hold'em rules dialog in the player client.", 7, 7},
      {"Site News / FAQ Dialogs", "These are captions for the site news and FAQ dialogs in the player client.", 4, 2},
      {"Site Password Form", "These are captions for the site password form.", 5, 0},
      {"Sound Effects Dialog", "These are captions for the sound effects dialog.", 8, 8},
      {"Start Code Dialog", "These are captions for the tournament start code dialog in the player client.", 6, 1},
      {"Statistics", "These are labels that display in the statistics window in the player client.", 20, 0},
      {"Suspend Dialog", "These are labels that display in the Accounts | Suspend dialog in the player client.", 7, 5},
      {"Table Buttons", "These are button captions for the table information windows in the player client.", 26, 26},
      {"Table Captions", "These are various label and checkbox captions for the table windows in the player client.", 23, 21},
      {"Table Info Captions", "These are various captions for the table information windows in the player client.", 8, 8},
      {"Table Menu", "These are the button and icon mouse-over captions that appear in the table window in the player client.", 15, 15},
      {"Table Messages", "These are various messages that appear in the table windows in the player client.", 10, 1},
      {"Table Settings Dialog", "These are captions that appear on the table settings dialog in the player client.", 13, 13},
      {"Tournament Starters", "These are actions that signal the start of a tournament.", 8, 0},
      {"Transactions Dialog", "These are captions and messages associated with the transactions dialog.", 13, 13},
      {"Transfer Chips Dialog", "These are captions and messages associated with the chip transfer feature.", 17, 5},
      {"Validation Code Dialog", "These are captions and messages associated with the email validation code feature.", 14, 2},
  };
  // Fatal, because the loop below indexes LangSections by the row number and would run past the
  // end if the table had fewer sections than there are rows.
  ASSERT_EQ(LangSections.size(), std::size(rows));
  // 53 headers and 1036 texts make 1089 entries. Fatal as well, since the loop calls Item() with
  // positions worked out from the rows.
  ASSERT_EQ(LangVarList.Count(), 1089);
  int texts = 0, sent = 0, entry = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.title);
    const TLangSection& s = LangSections[i];
    // Title and Description are compared as C strings by their characters; EXPECT_EQ on two char
    // pointers would compare addresses.
    EXPECT_STREQ(s.Title, r.title);
    EXPECT_STREQ(s.Description, r.description);
    EXPECT_EQ(static_cast<int>(s.Texts.size()), r.texts);
    // In the list: the header entry, then exactly the section's texts.
    const TLangVar& header = LangVarList.Item(entry);
    EXPECT_TRUE(header.IsHeader());
    // A header entry carries the section's title as its Desc() and the section's description as
    // its Help(), the same two members that hold a text's own description and note.
    EXPECT_EQ(header.Desc(), r.title);
    EXPECT_EQ(header.Help(), r.description);
    EXPECT_FALSE(header.Send());
    EXPECT_EQ(header.BuiltIn(), "");
    int n = 0;
    // Starts at 1 because entry + 0 is the header. For a section of 7 texts this visits entry + 1
    // to entry + 7, and the next header is expected right after.
    for (int k = 1; k <= r.texts; ++k) {
      const TLangVar& v = LangVarList.Item(entry + k);
      // Meeting a header in this range means that the section has fewer texts in the list than its
      // row says.
      EXPECT_FALSE(v.IsHeader()) << entry + k;
      if (v.Send()) ++n;
    }
    EXPECT_EQ(n, r.sent);
    // Moves on to the next header: one place for this header and one for each of its texts.
    entry += 1 + r.texts;
    texts += r.texts;
    sent += n;
  }
  // After the last section entry stands one past the final item, so reaching the list's count
  // shows that nothing is left over behind the expected sections.
  EXPECT_EQ(entry, 1089);
  // The sums are held against the table's own constants and against literal numbers. If a constant
  // and the table change together, the first comparison still agrees and only the literal reports
  // the change.
  EXPECT_EQ(texts, kLangTextCount);
  EXPECT_EQ(texts, 1036);
  EXPECT_EQ(sent, kLangSentCount);
  EXPECT_EQ(sent, 531);
}

// Takes at least one text from each section and follows it from key to entry, default, send flag
// and section. Where the test before this one looks only at counts, a text moved to another
// section or a flag swapped between two texts shows up here.
TEST_F(LangTableTest, SampleRowsOfEverySection) {
  struct Row {
    const char* key;
    const char* def;
    bool send;
    // Counts sections from 1 in table order, hence the subtraction of 1 before it is used as an
    // index below.
    int section;
  };
  const Row rows[] = {
      {"LanguageTitle", "Language", true, 1},
      {"Language1", "Language 1", true, 1},
      {"AboutTitle", "About", true, 2},
      {"BalanceTitle", "Account Balance", true, 3},
      {"BalancePrimary", "Primary Balance", true, 3},
      {"BalanceResetsDisabled", "Balance resets are currently disabled", false, 4},
      {"BalanceResetsComplete", "Your balance has been reset to %1%.", false, 4},
      {"BalanceResetsStarting", "Your balance is not below the default starting balance of %1%.", false, 4},
      {"AccountNameLengths", "Player name must from %1% to %2% characters in length", false, 5},
      {"AccountLogged", "Already logged in as %1%", false, 5},
      {"AccountSuspendedUntil", "This account has been suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: %4%", false, 5},
      {"ChipsNoRebuys", "This tournament does not allow rebuys", false, 6},
      {"ChipsAddOnMax", "You have already purchased your one allowed add-on", false, 6},
      {"ChipsRebuyStack", "You may only request a rebuy when your chip stack is at or below the threshold amount (%1%)", false, 6},
      {"ChopCaption", "Independent Chip Model (ICM) Chop Agreement", true, 7},
      {"ChopPlace", "Place", true, 7},
      {"ArrangeTitle", "Arrange Windows", true, 8},
      {"ArrangeLobby", "Include lobby window", true, 8},
      {"MouseOverSeat", "Seat", true, 9},
      {"MouseOverFrom", "from", true, 9},
      {"BuyInMessage", "Select a buy-in amount and then click OK within %1% seconds to accept a seat at %2%", true, 10},
      {"BuyInPay", "Pay %1% from balance %2%", true, 10},
      {"BuyInMessageMax", "Maximum buy-in at this table is %1%", true, 10},
      {"CardsAce", "Ace", true, 11},
      {"CardsKings", "Kings", true, 11},
      {"ConnectRotate", "Rotate device to landscape mode", false, 12},
      {"ConnectHTTPMaxIP", "Exceeded Max HTTP Connections per IP", false, 12},
      {"ContactTitle", "Contact", true, 13},
      {"ContactEmail", "Administrator's Email", true, 13},
      {"DealerBreakBegin", "%1% minute break will begin when current hand is completed", false, 14},
      {"DealerWinsTicketCurrency", "%1% finishes tournament in place #%2% and wins ticket %3% and %4%", false, 14},
      {"DealerSecondsRebuy", "%1%, you have %2% seconds to rebuy", false, 14},
      {"DialogMessage", "Message", true, 15},
      {"DialogConfirm", "Confirm", true, 15},
      {"DisplayTitle", "Display Settings", true, 16},
      {"DisplayInterface", "Interface", true, 16},
      {"FilterBuyin", "Buy In", true, 17},
      {"FilterCL", "Cap Limit", true, 17},
      {"GameAddOnChips", "Add-on chips:", false, 18},
      {"GameYes", "Yes", true, 18},
      {"GameRakePercent", "%1%% (%2% cap)", false, 18},
      {"StatusClosing", "Closing", false, 19},
      {"StatusStarting", "Starting", false, 19},
      {"StatusStartsOnDemand", "@ starts with %1% regs", false, 19},
      {"HH3rdStreet", "** 3rd Street **", false, 20},
      {"HHWithoutShowdown", "Won without Showdown", false, 20},
      {"HHPostsBB6AllIn", "%1% posts button blind %2% (All-in)", false, 20},
      {"HandHelper", "You have %1%", true, 21},
      {"HandHighCardLong", "High Card %1% +%2%", true, 21},
      {"HandStraightLong", "a Straight, %1% to %2%", true, 21},
      {"LobbyButtonFull", "Fullscreen Mode", false, 22},
      {"LobbyButtonReg", "Regular Mode", false, 22},
      {"LobbyCaptionTitleLogged", "Lobby - %1% logged in", true, 23},
      {"LobbyCaptionAMTime", "%1% am", true, 23},
      {"LobbyCaptionRunning", "%1%  (Running %2%)", true, 23},
      {"LobbyColumnLoginsPlayer", "Player", true, 24},
      {"LobbyColumnLoginsLocation", "Location", true, 24},
      {"LobbyMenuLobby", "Lobby", true, 25},
      {"LobbyMenuAccount", "Account", true, 25},
      {"LoginTitle", "Login", true, 26},
      {"LoginName", "Player Name:", true, 26},
      {"MessageAddOn", "%1% chip add-on now available. Click OK now or click the Chips icon on the table header.", false, 27},
      {"MessageCanReenter", "Late registration is still available for this re-entry tournament:<br><br>%1%", false, 27},
      {"MessageAlreadyWaiting", "You are already in the waiting list for %1%", false, 27},
      {"NoteBlockChat", "Block Chat", true, 28},
      {"NoteBlock", "Block", true, 28},
      {"PasswordPrompt", "Password for %1%:", true, 29},
      {"PasswordBad", "Password is incorrect for %1%", true, 29},
      {"PauseCodeTitle", "Pause/Resume Code:", true, 30},
      {"PauseCodeDisabled", "Pause/Resume Code feature is not enabled for %1%", false, 30},
      {"PlayerActionAddOn", "Add-on", true, 31},
      {"PlayerActionWait", "Wait for BB", true, 31},
      {"PlayerProfile", "Show Profile", true, 32},
      {"PlayerNotes", "Notes", true, 32},
      {"SearchTitle", "Player Search", true, 33},
      {"SearchNone", "none", false, 33},
      {"SearchWaiting", "In waiting list for %1%", false, 33},
      {"ReplayTitle", "Replay", true, 34},
      {"ReplayPots", "Pots:", true, 34},
      {"ReservedAdmin", "Administrator", false, 35},
      {"ReservedSystem", "System", true, 35},
      {"RotateTitle", "Rotate Seats", true, 36},
      {"RotateStatus", "Rotate Status: %1%", true, 36},
      {"H6Caption", "6+Hold'em Rules", true, 37},
      {"H6Rule1", "* Deuces to fives removed from card deck", true, 37},
      {"NewsNone", "No news is currently available", false, 38},
      {"FAQNone", "No FAQ is currently available", false, 38},
      {"SitePWWelcome", "Welcome to %1%", false, 39},
      {"SitePWIncorrect", "Site Password is incorrect", false, 39},
      {"SoundTitle", "Sound Effects", true, 40},
      {"SoundBeep", "Beep sounds", true, 40},
      {"StartCodeNoReg", "%1% is not currently registering players.", false, 41},
      {"StartCodeIncorrect", "Start Code is incorrect.", false, 41},
      {"StartCodeDisabled", "Start Code feature is not enabled for %1%", false, 41},
      {"StatsHandsDealt", "Hands dealt:", false, 42},
      {"StatsBounties", "Bounties:", false, 42},
      {"SuspendCleared", "Suspension cancelled", false, 43},
      {"SuspendNotice", "Suspension enabled. Reset values to zero before logging out to cancel.", false, 43},
      {"TableButtonBBx", "%1%bb", true, 44},
      {"TableButtonTime", "Request Time: %1%", true, 44},
      {"TableButtonBet", "Bet %1%", true, 44},
      {"TableCaptionLoggedIn", "Logged in as %1%", true, 45},
      {"TableCaptionRake", "Rake: %1%", true, 45},
      {"TableCaptionEndBreak", "End break early (%1%/%2%)", false, 45},
      {"InfoTitle", "Information", true, 46},
      {"InfoHistoryOf", "%1% of %2%", true, 46},
      {"TableMenuChatInfo", "Extended chat / info", true, 47},
      {"TableMenuAddChips", "Add more chips", true, 47},
      {"TableMessageWaiting", "Waiting for Big Blind", false, 48},
      {"TableMessageSync", "Waiting for other tables", false, 48},
      {"TableMessageStartMin", "Waiting for %1% ready players", false, 48},
      {"TableSettingsTitle", "Table Settings", true, 49},
      {"TableSettingsFront", "Bring active table to front", true, 49},
      {"TourneyStartAdmin", "Administrator", false, 50},
      {"TourneyStartTimer", "System Timer", false, 50},
      {"TransactionsTitle", "Transactions", true, 51},
      {"TransactionsDays", "Days:", true, 51},
      {"TransferPrompt", "Transfer %1% chips from your account to %2% (%3% from %4%) ?", false, 52},
      {"TransferReceivedCur", "%1% transferred %2% to your account", false, 52},
      {"TransferNoAccount", "Account not found for %1%", false, 52},
      {"ValCodeSubject", "Account Validation", false, 53},
      {"ValCodeSent2", "A validation code has been sent and must be entered in the login dialog to change your password.", false, 53},
      {"ValCodeReactivate", "Enter the validation code %1% on the login dialog to reactivate your account with the new email address.", false, 53},  };
  std::set<int> seen;
  for (const Row& r : rows) {
    TLangVar* v = LangVarList.FindText(r.key);
    // Fatal because the pointer is used in the next lines. One missing key thus ends the test, and
    // the rows after it go unchecked.
    ASSERT_NE(v, nullptr) << r.key;
    EXPECT_EQ(v->Key(), r.key);
    EXPECT_EQ(v->BuiltIn(), r.def) << r.key;
    // Right after a load, slot 0 must give the built-in text. BuiltIn() alone would not notice a
    // loaded value that differs from the default.
    EXPECT_EQ(v->Value(0), r.def) << r.key;
    EXPECT_EQ(v->Send(), r.send) << r.key;
    const auto& texts = LangSections[static_cast<size_t>(r.section - 1)].Texts;
    // Tests membership by address: the entry found through the list must lie within the array of
    // its section, from its first element up to but not including the end. That works only because
    // list and section share the same objects; a list of copies would fail in each row.
    EXPECT_TRUE(v >= texts.data() && v < texts.data() + texts.size()) << r.key << " not in section " << r.section;
    seen.insert(r.section);
  }
  // The set counts a section once however many rows it has, so 53 is reached only if no section
  // lacks a sample. Removing the only row of a section fails here.
  EXPECT_EQ(seen.size(), 53u);
}

// Goes over all the texts once to check the form of each key and to gather totals, which are
// compared after the loop. Faults in a single text are reported with its key, whereas a wrong
// total only shows that something in the table changed.
TEST_F(LangTableTest, KeysDefaultsAndNotesKeepTheirRules) {
  const std::vector<TLangVar*> all = AllTexts();
  ASSERT_EQ(all.size(), 1036u);
  std::set<std::string> lower;
  // Maps each wording of a note to the number of texts that carry it, with the empty string
  // standing for texts without a note.
  std::map<std::string, int> notes;
  int withPlaceholders = 0, withBreaks = 0, emptyDefaults = 0;
  // A key begins with a capital A to Z and goes on in letters and digits only, so "HH3rdStreet"
  // passes and a key with a blank or hyphen does not. Emptiness is tested first, before k[0] is
  // looked at. The unsigned char parameter matters because isalnum is undefined for negative
  // values.
  auto keyForm = [](const std::string& k) {
    return !k.empty() && k[0] >= 'A' && k[0] <= 'Z' &&
           std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  };
  // Finds a digit from 1 to 7 between two percent signs; 7 is enough because the longest format,
  // HHSummaryStats, ends at %7%. The bound is written as i + 2 < size because size() - 2 would
  // wrap round to a huge number for a text of fewer than two characters. It returns at the first
  // hit, so the total counts texts and not placeholders.
  auto hasPlaceholder = [](const std::string& t) {
    for (size_t i = 0; i + 2 < t.size(); ++i)
      if (t[i] == '%' && t[i + 1] >= '1' && t[i + 1] <= '7' && t[i + 2] == '%') return true;
    return false;
  };
  for (TLangVar* v : all) {
    std::string k = v->Key();
    EXPECT_TRUE(keyForm(k)) << k;
    // Keys are folded to lower case because the lookup ignores case: two keys that differ only in
    // case would name the same entry, and only one of them could be found.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // insert() returns false in second when the folded key is already in the set, which is how a
    // duplicate shows. The message uses Key() again because k has been folded by now.
    EXPECT_TRUE(lower.insert(k).second) << "duplicate key " << v->Key();
    EXPECT_FALSE(v->Desc().empty()) << v->Key();
    // size() counts bytes, so a character beyond ASCII would take up more than one of the 231.
    EXPECT_LE(v->BuiltIn().size(), 231u) << v->Key();
    if (hasPlaceholder(v->BuiltIn())) ++withPlaceholders;
    if (v->BuiltIn().find("<br>") != std::string::npos) ++withBreaks;
    if (v->BuiltIn().empty()) ++emptyDefaults;
    // A wording seen for the first time is created with a count of 0 by the map and then raised to
    // 1.
    ++notes[v->Help()];
  }
  // This is also the number of rows in EveryTextWithPlaceholdersKeepsItsFormat. A new default with
  // a placeholder breaks this total, and needs a row there too.
  EXPECT_EQ(withPlaceholders, 201);
  // All four of these also contain placeholders, so they are among the 201 above:
  // BalanceResetsRequests, AccountSuspendedUntil, MessageChatSuspended and MessageCanReenter.
  EXPECT_EQ(withBreaks, 4);
  // The same number as the texts whose note says that the default is specified on the System tab.
  // Two of them are looked at by name below, to show that the empty default and that note belong
  // together.
  EXPECT_EQ(emptyDefaults, 5);
  for (TLangVar* v : {LangVars::AccountCustom1, LangVars::AccountCustom5}) {
    EXPECT_EQ(v->BuiltIn(), "");
    EXPECT_EQ(v->Help(), "The default value is specified on System tab -> Account Settings.");
  }
  // The counts add up to the 1036 texts: 840 without a note and 196 with one. Of the 196, 5 carry
  // the System tab note, which leaves 191 about placeholders. Against 201 texts with placeholders
  // that is 10 short, and those 10 are the texts listed at the end of this test.
  const std::map<std::string, int> expected = {
      {"", 840},
      {"The %n% variables will be replaced with values at runtime.", 76},
      {"The %1% variable will be replaced with a value at runtime.", 65},
      {"The %1% variable will be replaced with a player name at runtime.", 17},
      {"The %n% variables will be replaced with card values at runtime.", 9},
      {"The %1% variable will be replaced with a chip value at runtime.", 8},
      {"The default value is specified on System tab -> Account Settings.", 5},
      {"The %1% variable will be replaced with a card value at runtime.", 5},
      {"The %n% variables will be replaced with chip values at runtime.", 2},
      {"The %1% variable will be replaced with a chip count at runtime.", 2},
      {"The <br> tags are used to force line breaks in the message and the %n% variables will be replaced with values "
       "at runtime.",
       1},
      {"The %1% variable will be replaced with the site name at runtime.", 1},
      {"The %1% variable will be replaced with the player's name at runtime.", 1},
      {"The %1% variable will be replaced with card values at runtime.", 1},
      {"The %1% variable will be replaced with an email address at runtime.", 1},
      {"The %1% variable will be replaced with a start time at runtime.", 1},
      {"The %1% variable will be replaced with a hand number at runtime.", 1},
  };
  // Compares the maps as a whole, so a note that differs by a single character fails twice over:
  // as an unexpected wording and as a count one too low for the expected one.
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(LangVars::AccountSuspendedUntil->Help(),
            "The <br> tags are used to force line breaks in the message and the %n% variables will be replaced with "
            "values at runtime.");
  // Names the one text behind a note that occurs once; the map by itself would not tell if the
  // note sat on a different text.
  EXPECT_EQ(LangVars::DealerStartingHand->Help(), "The %1% variable will be replaced with a hand number at runtime.");
  // Texts with placeholders but no note.
  for (TLangVar* v : {LangVars::AccountPWMin, LangVars::GameLatePenaltyMin, LangVars::GameRegs,
                      LangVars::GameTimeBankValues, LangVars::StatusStartsOnDemand, LangVars::HHChecks,
                      LangVars::HHHoleCards, LangVars::TableCaptionChop, LangVars::TableMessageStartMin,
                      LangVars::TransferDisabledRecip})
    EXPECT_EQ(v->Help(), "") << v->Key();
}

// Spells out defaults that are easily damaged by tidying up, such as trimming, squeezing blanks or
// correcting the wording. They are compared as they stand, and a change to one of them has to be
// made in both places.
TEST_F(LangTableTest, DefaultsKeepEveryCharacter) {
  // Double blanks, leading blanks, odd spellings and quotes are part of stored files and of what players read.
  EXPECT_EQ(LangVars::DealerNewBlindsAnte->BuiltIn(), "New Blinds: %1%  Ante: %2%");
  EXPECT_EQ(LangVars::DealerNewStakessAnte->BuiltIn(), "New Stakes: %1%  Ante: %2%");
  EXPECT_EQ(LangVars::LobbyCaptionRunning->BuiltIn(), "%1%  (Running %2%)");
  // The two leading blanks belong to the text, so anything that trims defaults on their way into
  // the table would fail here.
  EXPECT_EQ(LangVars::GameRakePlayers->BuiltIn(), "  %1% players:");
  // The placeholder is %1% and the percent sign after it is literal text: with the values 5 and 3
  // this reads "5% (3 cap)".
  EXPECT_EQ(LangVars::GameRakePercent->BuiltIn(), "%1%% (%2% cap)");
  EXPECT_EQ(LangVars::AccountNameLengths->BuiltIn(), "Player name must from %1% to %2% characters in length");
  // The inner quotes are part of the text and escaped only for C++. The adjacent literals join
  // with nothing between them, so the blank at the end of each piece is needed.
  EXPECT_EQ(LangVars::AccountNoVal->BuiltIn(),
            "Account not yet validated. Enter your validation code on the Login dialog. If you did not receive your "
            "code via email you can request it again with the \"Resend Validation Code\" button.");
  EXPECT_EQ(LangVars::DealerGameChoice->BuiltIn(), "Waiting on player's choice (%1%)");
  EXPECT_EQ(LangVars::TransferPrompt->BuiltIn(), "Transfer %1% chips from your account to %2% (%3% from %4%) ?");
  EXPECT_EQ(LangVars::HHSummaryStats->BuiltIn(),
            "Board: %1%, Rabbit: %2%, Players: %3%, Pots: %4%, Total: %5%, Rake: %6%, End: %7%");
  EXPECT_EQ(LangVars::GameRE->BuiltIn(), "r");
  EXPECT_EQ(LangVars::StatusLateReg->BuiltIn(), "late");
}

// Lists the formats by member and not by key, so a member that is renamed or removed stops the
// test from compiling. The number of placeholders and their order in each text are what the values
// filled in at runtime rely on, which is why whole strings are compared and not just the presence
// of a placeholder.
TEST_F(LangTableTest, EveryTextWithPlaceholdersKeepsItsFormat) {
  // These defaults are the formats of hand histories, dealer lines and messages: each one exactly.
  const std::pair<TLangVar*, const char*> rows[] = {
      {LangVars::BalanceResetsRequests, "Chip requests can only be made once every:<br><br>Days: %1%<br>Hours: %2%<br>Minutes: %3%"},
      {LangVars::BalanceResetsStarting, "Your balance is not below the default starting balance of %1%."},
      {LangVars::BalanceResetsComplete, "Your balance has been reset to %1%."},
      {LangVars::AccountNameLengths, "Player name must from %1% to %2% characters in length"},
      {LangVars::AccountNameReserved, "%1% is a reserved player name"},
      {LangVars::AccountPWMin, "Password must be at least %1% characters in length"},
      {LangVars::AccountCreated, "New account has been created for %1%"},
      {LangVars::AccountSuspendedUntil, "This account has been suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: %4%"},
      {LangVars::AccountDupeEmail, "Email address %1% is already associated with another account."},
      {LangVars::AccountDupeName, "Player name already taken: %1%"},
      {LangVars::AccountLogged, "Already logged in as %1%"},
      {LangVars::ChipsRebuy, "Buy another batch of chips and deduct the rebuy fee (%1%) from your account?"},
      {LangVars::ChipsRebuyBalance, "Your current balance is %1%. You do not have enough chips to meet the rebuy/add-on requirement."},
      {LangVars::ChipsRebuyStack, "You may only request a rebuy when your chip stack is at or below the threshold amount (%1%)"},
      {LangVars::ChipsRebuyMax, "You have already reached the maximum number of rebuys allowed: %1%"},
      {LangVars::BuyInMessage, "Select a buy-in amount and then click OK within %1% seconds to accept a seat at %2%"},
      {LangVars::BuyInTotal, "Total buy-in: %1%"},
      {LangVars::BuyInBalance, "Your current balance: %1%"},
      {LangVars::BuyInMessageMin, "Minimum buy-in at this table is %1%"},
      {LangVars::BuyInMessageMax, "Maximum buy-in at this table is %1%"},
      {LangVars::BuyInTicket, "Buy-in ticket: %1%"},
      {LangVars::BuyInHasTicket, "You have ticket: %1%"},
      {LangVars::BuyInUseTicket, "Use ticket: %1%"},
      {LangVars::BuyInPay, "Pay %1% from balance %2%"},
      {LangVars::DealerBreakBegin, "%1% minute break will begin when current hand is completed"},
      {LangVars::DealerBreakBeginAll, "%1% minute break will begin when current hand is completed at all tables"},
      {LangVars::DealerBreakMinutes, "Minutes remaining in break: %1%"},
      {LangVars::DealerFinishes, "%1% finishes tournament in place #%2%"},
      {LangVars::DealerGameChoice, "Waiting on player's choice (%1%)"},
      {LangVars::DealerHasTimedOut, "%1% has timed out"},
      {LangVars::DealerHasActivated, "%1% has activated time bank"},
      {LangVars::DealerDisconnect, "Disconnect protection activated for %1%"},
      {LangVars::DealerLateReenter, "%1% joins table via re-entry"},
      {LangVars::DealerLateRegNew, "%1% joins table via late registration"},
      {LangVars::DealerMixedCount, "%1%, %2% of %3%"},
      {LangVars::DealerMovedFrom, "%1% moved from Table %2%"},
      {LangVars::DealerMovedTo, "%1% moved to Table %2%"},
      {LangVars::DealerNewBlinds, "New Blinds: %1%"},
      {LangVars::DealerNewBlindsAnte, "New Blinds: %1%  Ante: %2%"},
      {LangVars::DealerNewStakes, "New Stakes: %1%"},
      {LangVars::DealerNewStakessAnte, "New Stakes: %1%  Ante: %2%"},
      {LangVars::DealerNewMixGame, "New mixed game: %1%"},
      {LangVars::DealerPlaysAfter, "%1% plays after the button"},
      {LangVars::DealerRebuys, "%1% rebuys"},
      {LangVars::DealerRefundedChips, "%1% refunded %2% chips"},
      {LangVars::DealerRefundedCurrency, "%1% refunded %2%"},
      {LangVars::DealerAddOn, "%1% buys add-on"},
      {LangVars::DealerRemoved, "Absent player %1% removed from tournament"},
      {LangVars::DealerResigned, "%1% resigned from tournament"},
      {LangVars::DealerSecondsAct, "%1%, you have %2% seconds to act"},
      {LangVars::DealerSecondsRebuy, "%1%, you have %2% seconds to rebuy"},
      {LangVars::DealerShows, "%1% shows %2%"},
      {LangVars::DealerShowsFold, "%1% folds and shows %2%"},
      {LangVars::DealerShowsHand, "%1% shows %2% (%3%)"},
      {LangVars::DealerShowsHandHiLo, "%1% shows %2% (Hi: %3%  Lo: %4%)"},
      {LangVars::DealerShowsHandRazz, "%1% shows %2% (Lo: %3%)"},
      {LangVars::DealerSplits, "%1% splits %2% (%3%) with %4%"},
      {LangVars::DealerStartingHand, "Starting Hand #%1%"},
      {LangVars::DealerStartingTourney, "Starting tournament %1%"},
      {LangVars::DealerTourneyResetSeconds, "Tournament will reset in %1% seconds"},
      {LangVars::DealerStartFreezeout, "Tournament has been started by %1%."},
      {LangVars::DealerStartRebuy, "Rebuy Tournament has been started by %1%."},
      {LangVars::DealerStartReentry, "Re-entry Tournament has been started by %1%."},
      {LangVars::DealerStartShootout, "Shootout Tournament has been started by %1%."},
      {LangVars::DealerTourneyBegin, "Play will begin in %1% seconds. Click your Ready button now."},
      {LangVars::DealerWillPlay, "%1% will be allowed to play after the button"},
      {LangVars::DealerWins, "%1% wins %2% (%3%)"},
      {LangVars::DealerWinsBountyChips, "%1% wins %2% chips for %3% bounty"},
      {LangVars::DealerWinsBountyCurrency, "%1% wins %2% for %3% bounty"},
      {LangVars::DealerWinsChips, "%1% finishes tournament in place #%2% and wins %3% chips"},
      {LangVars::DealerWinsCurrency, "%1% finishes tournament in place #%2% and wins %3%"},
      {LangVars::DealerWinsHand, "%1% wins %2% (%3%) with %4%"},
      {LangVars::DealerWinsRound, "%1% wins shootout table and advances to next round when remaining tables finish"},
      {LangVars::DealerWinsTicket, "%1% finishes tournament in place #%2% and wins ticket %3%"},
      {LangVars::DealerWinsTicketChips, "%1% finishes tournament in place #%2% and wins ticket %3% and %4% chips"},
      {LangVars::DealerWinsTicketCurrency, "%1% finishes tournament in place #%2% and wins ticket %3% and %4%"},
      {LangVars::GameBreakInterval, "%1% minutes every %2% levels"},
      {LangVars::GameBreakSync, "%1% minutes at %2% past every hour"},
      {LangVars::GameChips, "%1% chips"},
      {LangVars::GameLatePenaltyMin, "%1% per minute"},
      {LangVars::GameLevelTimer, "Level %1% - %2%"},
      {LangVars::GameMinutes, "%1% minutes"},
      {LangVars::GamePlace, "Place #%1%:"},
      {LangVars::GameRakePercent, "%1%% (%2% cap)"},
      {LangVars::GameRakePercentNoCap, "%1%% (no cap)"},
      {LangVars::GameRakePlayers, "  %1% players:"},
      {LangVars::GameRegs, "%1% registrations"},
      {LangVars::GameSeconds, "%1% seconds"},
      {LangVars::GameSitoutRelaxed, "%1% minutes (if wait list)"},
      {LangVars::GameTimeBankValues, "%1% seconds (%2% hand reset)"},
      {LangVars::StatusStartsTime, "@ %1%"},
      {LangVars::StatusStartsOnDemand, "@ starts with %1% regs"},
      {LangVars::HHAdds, "%1% adds %2% chips"},
      {LangVars::HHBets, "%1% bets %2%"},
      {LangVars::HHBetsAllIn, "%1% bets %2% (All-in)"},
      {LangVars::HHBringsIn, "%1% brings in for %2%"},
      {LangVars::HHBringsInAllIn, "%1% brings in for %2% (All-in)"},
      {LangVars::HHCalls, "%1% calls %2%"},
      {LangVars::HHCallsAllIn, "%1% calls %2% (All-in)"},
      {LangVars::HHChecks, "%1% checks"},
      {LangVars::HHDealt, "Dealt to %1% %2%"},
      {LangVars::HHFlop, "** Flop ** [%1%]"},
      {LangVars::HHFolded, "Folded on %1%"},
      {LangVars::HHFolds, "%1% folds"},
      {LangVars::HHGame, "Game: %1% (%2%) - %3%"},
      {LangVars::HHGameCL, "Game: %1% (%2%) Cap %3% - %4%"},
      {LangVars::HHHand, "Hand #%1% - %2%"},
      {LangVars::HHHasButton, "%1% has the dealer button"},
      {LangVars::HHHoleCards, "** Hole Cards ** [%1% players]"},
      {LangVars::HHPostsAnte, "%1% posts ante %2%"},
      {LangVars::HHPostsAnteAllIn, "%1% posts ante %2% (All-in)"},
      {LangVars::HHPostsBB, "%1% posts big blind %2%"},
      {LangVars::HHPostsBB6, "%1% posts button blind %2%"},
      {LangVars::HHPostsBBAllIn, "%1% posts big blind %2% (All-in)"},
      {LangVars::HHPostsBB6AllIn, "%1% posts button blind %2% (All-in)"},
      {LangVars::HHPostsSB, "%1% posts small blind %2%"},
      {LangVars::HHPostsSBAllIn, "%1% posts small blind %2% (All-in)"},
      {LangVars::HHPostsSBBB, "%1% posts small & big blind %2%"},
      {LangVars::HHPostsSBBBAllIn, "%1% posts small & big blind %2% (All-in)"},
      {LangVars::HHPostsStraddle, "%1% posts straddle %2%"},
      {LangVars::HHPostsStraddleAllIn, "%1% posts straddle %2% (All-in)"},
      {LangVars::HHPreFlop, "** Pre-Flop ** [%1%]"},
      {LangVars::HHRaises, "%1% raises to %2%"},
      {LangVars::HHRaisesAllIn, "%1% raises to %2% (All-in)"},
      {LangVars::HHRakePlayers, "Rake (%1%) Pot (%2%) Players (%3%)"},
      {LangVars::HHRefunded, "%1% refunded %2%"},
      {LangVars::HHRiver, "** River ** [%1%]"},
      {LangVars::HHSeat, "Seat %1%: %2% (%3%)"},
      {LangVars::HHSeatOut, "Seat %1%: %2% (%3%) - sitting out"},
      {LangVars::HHSeatWait, "Seat %1%: %2% (%3%) - waiting for big blind"},
      {LangVars::HHShowDown, "** %1% Show Down ** [%2%]"},
      {LangVars::HHShowDown7, "** %1% Show Down **"},
      {LangVars::HHSite, "Site: %1%"},
      {LangVars::HHSummaryStats, "Board: %1%, Rabbit: %2%, Players: %3%, Pots: %4%, Total: %5%, Rake: %6%, End: %7%"},
      {LangVars::HHTable, "Table: %1%"},
      {LangVars::HHTurn, "** Turn ** [%1%]"},
      {LangVars::HHShowdownHiLo, "Hi: %1%  Lo: %2%"},
      {LangVars::HandHelper, "You have %1%"},
      {LangVars::HandHelperHiLo, "Hi: %1%  Lo: %2%"},
      {LangVars::HandStraightFlushLong, "a Straight Flush, %1% to %2%"},
      {LangVars::HandFourOfAKindLong, "Four of a Kind, %1% +%2%"},
      {LangVars::HandFullHouseLong, "a Full House, %1% full of %2%"},
      {LangVars::HandFlushLong, "a Flush, %1% high +%2%"},
      {LangVars::HandStraightLong, "a Straight, %1% to %2%"},
      {LangVars::HandThreeOfAKindLong, "Three of a Kind, %1% +%2%"},
      {LangVars::HandTwoPairLong, "Two Pair, %1% and %2% +%3%"},
      {LangVars::HandPairShort, "a Pair of %1%"},
      {LangVars::HandPairLong, "a Pair of %1% +%2%"},
      {LangVars::HandHighCardShort, "High Card %1%"},
      {LangVars::HandHighCardLong, "High Card %1% +%2%"},
      {LangVars::LobbyCaptionTitleLogged, "Lobby - %1% logged in"},
      {LangVars::LobbyCaptionRunning, "%1%  (Running %2%)"},
      {LangVars::LobbyCaptionAMTime, "%1% am"},
      {LangVars::LobbyCaptionPMTime, "%1% pm"},
      {LangVars::MessageAddOn, "%1% chip add-on now available. Click OK now or click the Chips icon on the table header."},
      {LangVars::MessageChatFlood, "%1% exceeded chat flood limit"},
      {LangVars::MessageDupeIP, "A player with your IP address is already seated at %1%"},
      {LangVars::MessageChatSuspended, "Your chat privileges are suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: %4%"},
      {LangVars::MessageAlreadyPlayedMax, "You have already played in %1% (max re-entries = %2%)"},
      {LangVars::MessageAlreadySeated, "You are already seated at %1%"},
      {LangVars::MessageAlreadyWaiting, "You are already in the waiting list for %1%"},
      {LangVars::MessageNotWaiting, "You are not in the waiting list for %1%"},
      {LangVars::MessageRegistered, "You are registered for %1% in position %2% of %3%."},
      {LangVars::MessageOverflow, "Warning: %1% is full with %2% players. You are registered in the overflow at #%3%."},
      {LangVars::MessageGameOffline, "%1% will be taken offline when current game finishes."},
      {LangVars::MessageUnknownPlayer, "Unknown player: %1%"},
      {LangVars::MessageCanReenter, "Late registration is still available for this re-entry tournament:<br><br>%1%"},
      {LangVars::PasswordPrompt, "Password for %1%:"},
      {LangVars::PasswordBad, "Password is incorrect for %1%"},
      {LangVars::PauseCodeDisabled, "Pause/Resume Code feature is not enabled for %1%"},
      {LangVars::SearchLogged, "%1% is logged in"},
      {LangVars::SearchNotLogged, "%1% is not logged in"},
      {LangVars::SearchWaiting, "In waiting list for %1%"},
      {LangVars::SearchSeated, "Seated at %1%"},
      {LangVars::RotateStatus, "Rotate Status: %1%"},
      {LangVars::SitePWWelcome, "Welcome to %1%"},
      {LangVars::StartCodeNoReg, "%1% is not currently registering players."},
      {LangVars::StartCodeDisabled, "Start Code feature is not enabled for %1%"},
      {LangVars::TableButtonBBx, "%1%bb"},
      {LangVars::TableButtonCall, "Call %1%"},
      {LangVars::TableButtonBring, "Bring in %1%"},
      {LangVars::TableButtonBet, "Bet %1%"},
      {LangVars::TableButtonRaise, "Raise to %1%"},
      {LangVars::TableButtonTime, "Request Time: %1%"},
      {LangVars::TableCaptionLoggedIn, "Logged in as %1%"},
      {LangVars::TableCaptionChop, "ICM Chop (%1%/%2%)"},
      {LangVars::TableCaptionEndBreak, "End break early (%1%/%2%)"},
      {LangVars::TableCaptionRake, "Rake: %1%"},
      {LangVars::InfoHistoryOf, "%1% of %2%"},
      {LangVars::TableMessagePosition, "Your waiting list position is #%1%"},
      {LangVars::TableMessageStartMin, "Waiting for %1% ready players"},
      {LangVars::TransferPrompt, "Transfer %1% chips from your account to %2% (%3% from %4%) ?"},
      {LangVars::TransferPromptCur, "Transfer %1% from your account to %2% (%3% from %4%) ?"},
      {LangVars::TransferDisabledRecip, "%1% is currently not allowed to accept chip transfers"},
      {LangVars::TransferNoAccount, "Account not found for %1%"},
      {LangVars::TransferReceived, "%1% transferred %2% chips to your account"},
      {LangVars::TransferReceivedCur, "%1% transferred %2% to your account"},
      {LangVars::ValCodeActivate, "Enter validation code %1% on the Login dialog to activate your account."},
      {LangVars::ValCodeActivate2, "Enter validation code %1% on the Login dialog to reset your password."},
      {LangVars::ValCodeReactivate, "Enter the validation code %1% on the login dialog to reactivate your account with the new email address."},
      {LangVars::ValCodeNew, "Because your email address has changed, a new validation code has been sent to %1%"},
  };
  // Ties the list to the count of 201 texts with placeholders made from the table itself, so a row
  // dropped by mistake is noticed even though the remaining rows still pass.
  EXPECT_EQ(std::size(rows), 201u);
  // Reads BuiltIn() and not Value(), so what is stored in a language slot has no influence on the
  // result.
  for (const auto& [v, def] : rows) EXPECT_EQ(v->BuiltIn(), def) << v->Key();
}

// Walks the flat list by iteration and works out each entry's section from the headers passed so
// far. Where the first test checks counts and titles, this one proves that each text in the list
// is the very object at the same place in its section.
TEST_F(LangTableTest, ListHoldsHeadersThenTextsInOrder) {
  ASSERT_EQ(LangVarList.Count(), 1089);
  EXPECT_TRUE(LangVarList.Item(0).IsHeader());
  EXPECT_EQ(LangVarList.Item(0).Desc(), "Language Dialog");
  EXPECT_EQ(LangVarList.Item(0).Help(), "Language names as they will appear in the player client.");
  // Compares addresses. Together with the last entry at 1088 this pins both ends of the list to
  // named members.
  EXPECT_EQ(&LangVarList.Item(1), LangVars::LanguageTitle);
  EXPECT_EQ(&LangVarList.Item(1088), LangVars::ValCodeSent2);

  // headers counts the headers met so far, section is the index of the one being filled, and
  // inSection is the place in it where the next text is expected.
  int headers = 0, sent = 0;
  size_t section = 0, inSection = 0;
  for (TLangVar* v : LangVarList) {
    if (v->IsHeader()) {
      // Checked before headers serves as an index, since a 54th header would read past the last
      // section.
      ASSERT_LT(headers, 53);
      EXPECT_EQ(v->Desc(), LangSections[static_cast<size_t>(headers)].Title);
      EXPECT_FALSE(v->Send());
      // The second argument turns off the fallback to the built-in text, so this shows that the
      // slot itself is empty.
      EXPECT_EQ(v->Value(0, true), "");
      // The next header closes the section before it, whose texts must all have been met by then.
      // The first header has nothing before it and is left out. The last section has no header
      // after it, so its end is pinned by the list's count and by the check on entry 1088.
      if (headers > 0) {
        EXPECT_EQ(inSection, LangSections[section].Texts.size());
      }
      // The post-increment gives section the index of this header while headers becomes the count:
      // at the first header section is 0 and headers is 1.
      section = static_cast<size_t>(headers++);
      inSection = 0;
      continue;
    }
    // A text ahead of the first header would otherwise be compared with the start of section 0, as
    // if it had been announced.
    ASSERT_GT(headers, 0);
    // Equal addresses mean that an edit made through the list is seen through the section and the
    // named member too.
    EXPECT_EQ(v, &LangSections[section].Texts[inSection]) << v->Key();
    ++inSection;
    if (v->Send()) ++sent;
  }
  EXPECT_EQ(headers, 53);
  EXPECT_EQ(sent, 531);
}

// Find() and FindText() differ in one point shown here: header entries have an empty key, which
// Find() matches and FindText() refuses. Code that is about to change a text should use
// FindText(), so that an empty key from outside cannot lead it to a header.
TEST_F(LangTableTest, LookupIgnoresCaseAndNeverHandsOutAHeaderForEditing) {
  EXPECT_EQ(LangVarList.Find("accountbanned"), LangVars::AccountBanned);
  EXPECT_EQ(LangVarList.Find("ACCOUNTBANNED"), LangVars::AccountBanned);
  EXPECT_EQ(LangVarList.FindText("hhDEALT"), LangVars::HHDealt);
  EXPECT_EQ(LangVarList.Find("NoSuchText"), nullptr);
  // The trailing blank is not trimmed, so the key does not match. Callers have to pass the key
  // without padding.
  EXPECT_EQ(LangVarList.Find("AccountBanned "), nullptr);
  // The plain lookup of the empty key finds the first header entry, as the list always did ...
  EXPECT_EQ(LangVarList.Find(""), &LangVarList.Item(0));
  // All headers share the empty key, and the search returns the first of them, which is entry 0.
  EXPECT_EQ(LangVarList.IndexOf(""), 0);
  // ... but the lookup for an edit refuses it, and a header ignores SetValue anyway.
  EXPECT_EQ(LangVarList.FindText(""), nullptr);
  EXPECT_EQ(LangVarList.FindText("NoSuchText"), nullptr);
  // A header takes no value in any case, which is the second barrier should one be reached by
  // position. The value is read back without fallback, so an edit that had been stored would show
  // up.
  LangVarList.Item(0).SetValue(1, "edited");
  EXPECT_EQ(LangVarList.Item(0).Value(1, true), "");
}

// Changes one text both in slot 0 and in a translation slot, then frees and loads again with no
// save in between. Both slots matter: slot 0 must return to the built-in text and slot 2 must be
// empty, or values from an earlier load would leak into the next.
TEST_F(LangTableTest, LoadSetsEveryTextBackToItsDefault) {
  LangVars::HandFlushLong->SetValue(0, "changed");
  LangVars::HandFlushLong->SetValue(2, "Farbe");
  // Empties the list, but the entries themselves live on, since LangVars::HandFlushLong is used
  // again below without being looked up anew.
  FreeLanguageTexts();
  EXPECT_EQ(LangVarList.Count(), 0);
  EXPECT_EQ(LoadLanguageTexts(), "");
  EXPECT_EQ(LangVars::HandFlushLong->Value(0), "a Flush, %1% high +%2%");
  // Read without fallback, because plain Value(2) would give the built-in text for an empty slot
  // and so could not show that the slot was cleared.
  EXPECT_EQ(LangVars::HandFlushLong->Value(2, true), "");
  // The second load must fill the list afresh; entries added on top of old ones would make the
  // count larger than 1089.
  EXPECT_EQ(LangVarList.Count(), 1089);
}

}  // namespace
