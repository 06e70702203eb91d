// Generated once from the text table and checked in; edit by hand with care (tests pin counts and samples).
#include "settings/LangVars.h"

#include <string_view>

#include "settings/LangVarList.h"

namespace {

// Used for rows with more than one placeholder. The "%n%" names the numbered family in words only:
// the fills replace "%1%" to "%9%", so a "%n%" typed into a text would reach the player as it is.
// Notes are stored in FHelp while the fills read the six slots, so the percent signs in these
// constants are never substituted.
constexpr const char* kNoteValues = "The %n% variables will be replaced with values at runtime.";
// For rows whose single placeholder is "%1%". This matters to a translator: a translation that
// also used "%2%" would show it literally when the caller supplies one value, because a
// placeholder without a value is left standing.
constexpr const char* kNoteValue = "The %1% variable will be replaced with a value at runtime.";
// Tells the translator that the value is a player's name. Such a name is inserted in the same pass
// that reads the text and is not scanned again, so a name that itself contains "%1%" comes out
// unchanged.
constexpr const char* kNotePlayer = "The %1% variable will be replaced with a player name at runtime.";
constexpr const char* kNoteCards = "The %n% variables will be replaced with card values at runtime.";
// Marks a single chip amount. The fills take string views and do no number formatting, so
// separators or a currency sign have to be part of the value before it is handed over.
constexpr const char* kNoteChip = "The %1% variable will be replaced with a chip value at runtime.";
// Goes with the five AccountCustom rows, whose built-in default is the empty text. The note is
// what the console can show for them in place of a meaningful default.
constexpr const char* kNoteCustom = "The default value is specified on System tab -> Account Settings.";
// Marks a value that is a card. The card arrives as finished text, so its language is chosen by
// the caller when the value is built, not by the slot the surrounding text is read from.
constexpr const char* kNoteCard = "The %1% variable will be replaced with a card value at runtime.";
// For rows that carry two chip amounts, such as blinds and ante. Values are matched by number and
// not by position, so a translation may write "%2%" before "%1%" and still get each amount in the
// right place.
constexpr const char* kNoteChips = "The %n% variables will be replaced with chip values at runtime.";
constexpr const char* kNoteChipCount = "The %1% variable will be replaced with a chip count at runtime.";
// Warns that the text is markup. A translator has to keep the line-break tags, and a caller that
// inserts outside text should use FillMarkup, which escapes the values but leaves the tags of the
// text itself alone.
constexpr const char* kNoteBreaks = "The <br> tags are used to force line breaks in the message and the %n% variables will be replaced with values at runtime.";
constexpr const char* kNoteSite = "The %1% variable will be replaced with the site name at runtime.";
constexpr const char* kNotePlayersName = "The %1% variable will be replaced with the player's name at runtime.";
constexpr const char* kNoteCardValues = "The %1% variable will be replaced with card values at runtime.";
constexpr const char* kNoteEmail = "The %1% variable will be replaced with an email address at runtime.";
constexpr const char* kNoteStartTime = "The %1% variable will be replaced with a start time at runtime.";
constexpr const char* kNoteHandNumber = "The %1% variable will be replaced with a hand number at runtime.";

// One literal row of the table, with its fields in the order in which TLangVar::Define takes them.
// It holds nothing but pointers to literals and a flag, so the whole table can be constexpr and
// the keys can be compared during compilation. A row's position is its identity: the LANG_TEXT
// indices and the section spans both count rows from 0.
struct TLangRow {
  // Has to equal the name of the LangVars pointer for the same index, letter for letter. It must
  // not be empty, since TLangVar takes an empty key for a section header and then ignores
  // SetValue.
  const char* Key;
  // Becomes slot 0 and also the BuiltIn text, so Reset can return to it after an operator has
  // changed slot 0. An empty default is allowed: the text then shows nothing until a slot is
  // filled.
  const char* Default;
  // Stored as Desc. Labels need not be unique: "Dialog caption" occurs in many sections, so code
  // must identify a text by its key and never by this label.
  const char* Label;
  // Stored as Help. It is "" where there is nothing to tell the translator, and it has no
  // influence on how the text is filled.
  const char* Note;
  // Decides whether the text belongs to the "Language" packet. Each true counts towards
  // kLangSentCount in settings/LangVarList.h, so changing one flag means changing that constant by
  // one as well.
  bool Send;
};

// Key, built-in default, console label, console note, sent to the client; in list order.
constexpr TLangRow kRows[] = {
    // 1. Language Dialog
    {"LanguageTitle", "Language", "Dialog caption", "", true},
    {"Language1", "Language 1", "Language 1 name", "", true},
    {"Language2", "Language 2", "Language 2 name", "", true},
    {"Language3", "Language 3", "Language 3 name", "", true},
    {"Language4", "Language 4", "Language 4 name", "", true},
    {"Language5", "Language 5", "Language 5 name", "", true},
    {"LanguageNote", "Select the language of the player client", "Dialog note", "", true},
    // 2. About Dialog
    {"AboutTitle", "About", "Dialog caption", "", true},
    // 3. Account Balance Dialog
    {"BalanceTitle", "Account Balance", "Dialog caption", "", true},
    {"BalancePrimary", "Primary Balance", "Primary caption", "", true},
    {"BalanceSecondary", "Secondary Balance", "Secondary caption", "", true},
    {"BalanceAvailable", "Available", "Available caption", "", true},
    {"BalanceInPlay", "In Play", "In play caption", "", true},
    {"BalanceTotal", "Total", "Total caption", "", true},
    {"BalanceTransactions", "Transactions", "Transactions caption", "", true},
    // 4. Account Balance Resets
    {"BalanceResetsDisabled", "Balance resets are currently disabled", "Disabled message", "", false},
    {"BalanceResetsExitRing", "You must exit all ring game tables before requesting more chips", "Exit ring message", "", false},
    {"BalanceResetsUnregTrny", "You must unregister from all non-freeroll tournaments before requesting more chips", "Unregister tournament message", "", false},
    {"BalanceResetsFinishTrny", "You must finish all non-freeroll tournaments before requesting more chips", "Finish tournament message", "", false},
    {"BalanceResetsRequests", "Chip requests can only be made once every:<br><br>Days: %1%<br>Hours: %2%<br>Minutes: %3%", "Requests message", kNoteValues, false},
    {"BalanceResetsStarting", "Your balance is not below the default starting balance of %1%.", "Starting message", kNoteChip, false},
    {"BalanceResetsComplete", "Your balance has been reset to %1%.", "Complete message", kNoteChip, false},
    // 5. Account Dialog
    {"AccountNew", "Create New Account", "New caption", "", true},
    {"AccountChange", "Change Account Settings", "Change caption", "", true},
    {"AccountPlayer", "Player Name:", "Player label", "", true},
    {"AccountPlayerDesc", "Your name as the other players see it", "Player description message", "", true},
    {"AccountReal", "Real Name:", "Real label", "", true},
    {"AccountRealDesc", "Your real name (optional)", "Real description message", "", true},
    {"AccountGender", "Gender:", "Gender label", "", true},
    {"AccountMale", "Male", "Male caption", "", true},
    {"AccountFemale", "Female", "Female caption", "", true},
    {"AccountUnspecified", "Unspecified", "Unspecified caption", "", true},
    {"AccountEmail", "Email Address:", "Email label", "", true},
    {"AccountEmailDesc", "Needed for validation codes and password resets", "Email description message", "", true},
    {"AccountAvatar", "Avatar:", "Avatar label", "", true},
    {"AccountAvatarDesc", "The picture shown at your seat", "Avatar description message", "", true},
    {"AccountLocation", "Location:", "Location label", "", true},
    {"AccountLocationDesc", "City, region or country (optional)", "Location description message", "", true},
    {"AccountCustom1", "", "Custom field 1 label", kNoteCustom, true},
    {"AccountCustom2", "", "Custom field 2 label", kNoteCustom, true},
    {"AccountCustom3", "", "Custom field 3 label", kNoteCustom, true},
    {"AccountCustom4", "", "Custom field 4 label", kNoteCustom, true},
    {"AccountCustom5", "", "Custom field 5 label", kNoteCustom, true},
    {"AccountPWSelect", "Select Password:", "Password select label", "", true},
    {"AccountPWConfirm", "Confirm Password:", "Password confirm label", "", true},
    {"AccountPWDesc", "Enter a password for your account", "Password description message", "", true},
    {"AccountPWDesc2", "Leave blank to keep your current password", "Password description 2 message", "", true},
    {"AccountPWError", "Passwords do not match", "Password error message", "", true},
    {"AccountNameLengths", "Player name must from %1% to %2% characters in length", "Name lengths message", kNoteValues, false},
    {"AccountNameChar", "Player name may only contain letters, numbers, dashes, and underscores", "Name char message", "", false},
    {"AccountNameReserved", "%1% is a reserved player name", "Name reserved message", kNotePlayer, false},
    {"AccountRealNameLength", "Real name is too long", "Real name length message", "", false},
    {"AccountLocationLength", "Location is too long", "Location length message", "", false},
    {"AccountPWLength", "Password hash cannot be blank", "Password length message", "", false},
    {"AccountPWMin", "Password must be at least %1% characters in length", "Password minimum message", "", true},
    {"AccountEmailLength", "Email address cannot exceed 254 characters in length", "Email length message", "", false},
    {"AccountEmailBad", "Email address is invalid or incomplete", "Email bad message", "", false},
    {"AccountDisabled", "Account changes are currently disabled", "Disabled message", "", false},
    {"AccountBadName", "Player name contains a term in our profanity filter. Please select a different name.", "Bad name message", "", false},
    {"AccountBadRealName", "Real Name contains a term in our profanity filter. Please select a different name.", "Bad real name message", "", false},
    {"AccountBadLocation", "Location contains a term in our profanity filter. Please select a different location.", "Bad location message", "", false},
    {"AccountUpdated", "Your account information has been updated and will take effect on your next login.", "Updated message", "", false},
    {"AccountCreated", "New account has been created for %1%", "Created message", kNotePlayer, false},
    {"AccountBanned", "You have been banned from this site by the administrator", "Banned message", "", false},
    {"AccountSuspended", "This account has been suspended indefinitely", "Suspended message", "", false},
    {"AccountSuspendedUntil", "This account has been suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: %4%", "Suspended until message", kNoteBreaks, false},
    {"AccountKeyExpired", "Session key is invalid or expired", "Key expired message", "", false},
    {"AccountNoKey", "No session key specified, direct logins not allowed", "No key message", "", false},
    {"AccountBadPW", "Invalid password", "Bad password caption", "", false},
    {"AccountDupeIP", "Multiple logins from the same IP address are not allowed", "Duplicate IP message", "", false},
    {"AccountDupePC", "Multiple logins from the same computer are not allowed", "Duplicate PC message", "", false},
    {"AccountDupeEmail", "Email address %1% is already associated with another account.", "Duplicate email message", kNoteEmail, false},
    {"AccountDupeName", "Player name already taken: %1%", "Duplicate name message", kNotePlayer, false},
    {"AccountNoVal", "Account not yet validated. Enter your validation code on the Login dialog. If you did not receive your code via email you can request it again with the \"Resend Validation Code\" button.", "No validation message", "", false},
    {"AccountBadVal", "Validation code is incorrect.", "Bad validation message", "", false},
    {"AccountNoNew", "This site is not currently accepting new players", "No new message", "", false},
    {"AccountLogged", "Already logged in as %1%", "Logged message", kNotePlayer, false},
    // 6. Add Chips Dialog
    {"ChipsTitle", "Add Chips", "Dialog caption", "", true},
    {"ChipsMin", "Minimum", "Minimum caption", "", true},
    {"ChipsMax", "Maximum", "Maximum caption", "", true},
    {"ChipsOther", "Other", "Other caption", "", true},
    {"ChipsAuto", "Auto rebuy", "Auto caption", "", true},
    {"ChipsInvalid", "Invalid amount", "Invalid caption", "", true},
    {"ChipsNoRebuys", "This tournament does not allow rebuys", "No rebuys message", "", false},
    {"ChipsRebuyExpired", "The rebuy/add-on period has expired", "Rebuy expired message", "", false},
    {"ChipsRebuy", "Buy another batch of chips and deduct the rebuy fee (%1%) from your account?", "Rebuy message", kNoteChip, true},
    {"ChipsRebuyEnded", "Rebuy period has ended.", "Rebuy ended message", "", false},
    {"ChipsAddOnEnded", "Add-on period has ended.", "Add-on ended message", "", false},
    {"ChipsOption", "You do not have enough chips to play. Click the Chips icon to add more chips.", "Option message", "", false},
    {"ChipsRebuyBalance", "Your current balance is %1%. You do not have enough chips to meet the rebuy/add-on requirement.", "Rebuy balance message", kNoteChip, false},
    {"ChipsRebuyStack", "You may only request a rebuy when your chip stack is at or below the threshold amount (%1%)", "Rebuy stack message", kNoteChip, false},
    {"ChipsRebuyMin", "You must add enough chips to meet the minimum buy-in requirement.", "Rebuy minimum message", "", false},
    {"ChipsRebuyMax", "You have already reached the maximum number of rebuys allowed: %1%", "Rebuy maximum message", kNoteValue, false},
    {"ChipsAddOnMax", "You have already purchased your one allowed add-on", "Add-on maximum message", "", false},
    // 7. Chop Dialog
    {"ChopCaption", "Independent Chip Model (ICM) Chop Agreement", "Dialog caption", "", true},
    {"ChopPlace", "Place", "Place caption", "", true},
    {"ChopPayout", "Payout", "Payout caption", "", true},
    {"ChopPlayer", "Player", "Player caption", "", true},
    {"ChopStack", "Stack", "Stack caption", "", true},
    {"ChopChop", "Chop", "Chop caption", "", true},
    {"ChopAccept", "Accept", "Accept caption", "", true},
    {"ChopDecline", "Decline", "Decline caption", "", true},
    // 8. Arrange Windows Dialog
    {"ArrangeTitle", "Arrange Windows", "Dialog caption", "", true},
    {"ArrangeLobby", "Include lobby window", "Lobby caption", "", true},
    {"ArrangeCascade", "Cascade", "Cascade caption", "", true},
    {"ArrangeTile", "Tile", "Tile caption", "", true},
    // 9. Avatar Mouseover
    {"MouseOverSeat", "Seat", "Seat mouseover label", "", true},
    {"MouseOverFrom", "from", "From mouseover label", "", true},
    {"MouseOverChips", "Chips", "Chips mouseover label", "", true},
    {"MouseOverTimeBank", "Time bank", "Time bank mouseover label", "", true},
    {"MouseOverAway", "Away", "Away mouseover label", "", true},
    {"MouseOverTitle", "Title", "Title mouseover label", "", true},
    {"MouseOverLevel", "Level", "Level mouseover label", "", true},
    {"MouseOverBounty", "Bounty", "Bounty mouseover label", "", true},
    // 10. Buy-In Dialog
    {"BuyInTitle", "Buy-In", "Dialog caption", "", true},
    {"BuyInMessage", "Select a buy-in amount and then click OK within %1% seconds to accept a seat at %2%", "Buy-in dialog text", kNoteValues, true},
    {"BuyInSeconds", "seconds", "Seconds caption", "", true},
    {"BuyInTourney", "Tournament buy-in", "Tournament caption", "", true},
    {"BuyInTotal", "Total buy-in: %1%", "Total caption", kNoteChip, true},
    {"BuyInBalance", "Your current balance: %1%", "Balance message", kNoteValue, true},
    {"BuyInMin", "Minimum", "Minimum caption", "", true},
    {"BuyInMax", "Maximum", "Maximum caption", "", true},
    {"BuyInOther", "Other", "Other caption", "", true},
    {"BuyInAuto", "Auto rebuy", "Auto caption", "", true},
    {"BuyInRathole", "You left this table recently: you must buy in for at least the amount you left with", "Rathole message", "", true},
    {"BuyInMessageMin", "Minimum buy-in at this table is %1%", "Message minimum message", kNoteChip, true},
    {"BuyInMessageMax", "Maximum buy-in at this table is %1%", "Message maximum message", kNoteChip, true},
    {"BuyInChips", "You do not have enough chips in your account to meet the buy-in requirement.", "Chips message", "", false},
    {"BuyInTicket", "Buy-in ticket: %1%", "Ticket caption", kNoteValue, true},
    {"BuyInHasTicket", "You have ticket: %1%", "Has ticket message", kNoteValue, true},
    {"BuyInNoTicket", "You do not have the required ticket for this tournament.", "No ticket message", "", false},
    {"BuyInSelect", "Select payment", "Select caption", "", true},
    {"BuyInUseTicket", "Use ticket: %1%", "Use ticket caption", kNoteValue, true},
    {"BuyInPay", "Pay %1% from balance %2%", "Pay message", kNoteValues, true},
    // 11. Cards
    {"CardsAce", "Ace", "Ace card name", "", true},
    {"CardsAces", "Aces", "Aces card name", "", true},
    {"CardsDeuce", "Deuce", "Deuce card name", "", true},
    {"CardsDeuces", "Deuces", "Deuces card name", "", true},
    {"CardsThree", "Three", "Three card name", "", true},
    {"CardsThrees", "Threes", "Threes card name", "", true},
    {"CardsFour", "Four", "Four card name", "", true},
    {"CardsFours", "Fours", "Fours card name", "", true},
    {"CardsFive", "Five", "Five card name", "", true},
    {"CardsFives", "Fives", "Fives card name", "", true},
    {"CardsSix", "Six", "Six card name", "", true},
    {"CardsSixes", "Sixes", "Sixes card name", "", true},
    {"CardsSeven", "Seven", "Seven card name", "", true},
    {"CardsSevens", "Sevens", "Sevens card name", "", true},
    {"CardsEight", "Eight", "Eight card name", "", true},
    {"CardsEights", "Eights", "Eights card name", "", true},
    {"CardsNine", "Nine", "Nine card name", "", true},
    {"CardsNines", "Nines", "Nines card name", "", true},
    {"CardsTen", "Ten", "Ten card name", "", true},
    {"CardsTens", "Tens", "Tens card name", "", true},
    {"CardsJack", "Jack", "Jack card name", "", true},
    {"CardsJacks", "Jacks", "Jacks card name", "", true},
    {"CardsQueen", "Queen", "Queen card name", "", true},
    {"CardsQueens", "Queens", "Queens card name", "", true},
    {"CardsKing", "King", "King card name", "", true},
    {"CardsKings", "Kings", "Kings card name", "", true},
    // 12. Connection Dialog
    {"ConnectTitle", "Connection", "Dialog caption", "", true},
    {"ConnectRetry", "Retry", "Retry caption", "", true},
    {"ConnectRotate", "Rotate device to landscape mode", "Rotate message", "", false},
    {"ConnectMessage", "Connecting ...", "Connecting text", "", false},
    {"ConnectError", "Websocket Connection Error", "Error caption", "", false},
    {"ConnectError4000", "Same-origin policy violation", "Error 4000 caption", "", false},
    {"ConnectError4001", "Exceeded Max Websocket Connections", "Error 4001 message", "", false},
    {"ConnectError4002", "Exceeded Max Websocket Connections per IP", "Error 4002 message", "", false},
    {"ConnectError4003", "Exceeded Max Sessions", "Error 4003 caption", "", false},
    {"ConnectHTTPMax", "Exceeded Max HTTP Connections", "HTTP maximum message", "", false},
    {"ConnectHTTPMaxIP", "Exceeded Max HTTP Connections per IP", "HTTP maximum IP message", "", false},
    // 13. Contact Dialog
    {"ContactTitle", "Contact", "Dialog caption", "", true},
    {"ContactEmail", "Administrator's Email", "Email caption", "", true},
    {"ContactWeb", "Web Site", "Web caption", "", true},
    {"ContactNone", "No contact information is available", "None message", "", true},
    // 14. Dealer Chat
    {"DealerBreakBegin", "%1% minute break will begin when current hand is completed", "Break begin dealer message", kNoteValue, false},
    {"DealerBreakBeginAll", "%1% minute break will begin when current hand is completed at all tables", "Break begin all dealer message", kNoteValue, false},
    {"DealerBreakMinutes", "Minutes remaining in break: %1%", "Break minutes dealer message", kNoteValue, false},
    {"DealerFinishes", "%1% finishes tournament in place #%2%", "Finishes dealer message", kNoteValues, false},
    {"DealerGameChoice", "Waiting on player's choice (%1%)", "Game choice dealer message", kNoteValue, false},
    {"DealerGamePaused", "Game has been paused by the Administrator", "Game paused dealer message", "", false},
    {"DealerGamePausedCode", "Game has been paused with the pause code", "Game paused code dealer message", "", false},
    {"DealerGameRestarted", "Game has been restarted by the Administrator", "Game restarted dealer message", "", false},
    {"DealerGameRestartedCode", "Game has been restarted with the pause code", "Game restarted code dealer message", "", false},
    {"DealerHandCancelled", "Hand cancelled", "Hand cancelled dealer message", "", false},
    {"DealerHasTimedOut", "%1% has timed out", "Has timed out dealer message", kNotePlayer, false},
    {"DealerHasActivated", "%1% has activated time bank", "Has activated dealer message", kNotePlayer, false},
    {"DealerBustedRebuy", "Waiting on busted players to rebuy", "Busted rebuy dealer message", "", false},
    {"DealerChopAuto", "Auto chop activated", "Chop auto dealer message", "", false},
    {"DealerChopAccepted", "All players accept chop agreement", "Chop accepted dealer message", "", false},
    {"DealerChopDeclined", "Chop agreement was not accepted", "Chop declined dealer message", "", false},
    {"DealerChopPause", "Play paused for chop agreement (30 seconds max)", "Chop pause dealer message", "", false},
    {"DealerDisconnect", "Disconnect protection activated for %1%", "Disconnect dealer message", kNotePlayer, false},
    {"DealerEndBreak", "Players agree to end break", "End break dealer message", "", false},
    {"DealerLateReenter", "%1% joins table via re-entry", "Late reenter dealer message", kNotePlayer, false},
    {"DealerLateRegEnded", "Late registration period has ended", "Late registration ended dealer message", "", false},
    {"DealerLateRegFull", "Late registration terminated (full tournament)", "Late registration full dealer message", "", false},
    {"DealerLateRegMoney", "Late registration terminated (payouts started)", "Late registration money dealer message", "", false},
    {"DealerLateRegNew", "%1% joins table via late registration", "Late registration new dealer message", kNotePlayer, false},
    {"DealerMainPot", "Main Pot", "Main pot name", "", false},
    {"DealerMainPotHi", "Hi Main Pot", "High main pot name", "", false},
    {"DealerMainPotLo", "Lo Main Pot", "Low main pot name", "", false},
    {"DealerMixedCount", "%1%, %2% of %3%", "Mixed count dealer message", kNoteValues, false},
    {"DealerMovedFrom", "%1% moved from Table %2%", "Moved from dealer message", kNoteValues, false},
    {"DealerMovedTo", "%1% moved to Table %2%", "Moved to dealer message", kNoteValues, false},
    {"DealerNewBlinds", "New Blinds: %1%", "New blinds dealer message", kNoteValue, false},
    {"DealerNewBlindsAnte", "New Blinds: %1%  Ante: %2%", "New blinds ante dealer message", kNoteChips, false},
    {"DealerNewStakes", "New Stakes: %1%", "New stakes dealer message", kNoteValue, false},
    {"DealerNewStakessAnte", "New Stakes: %1%  Ante: %2%", "New stakes ante dealer message", kNoteChips, false},
    {"DealerNewMixGame", "New mixed game: %1%", "New mix game dealer message", kNoteValue, false},
    {"DealerNewShootout", "Chips and blinds reset for new shootout round", "New shootout dealer message", "", false},
    {"DealerNoLow", "No low hand qualified", "No low dealer message", "", false},
    {"DealerOwn", "own", "Own pot word", "", false},
    {"DealerPlaysAfter", "%1% plays after the button", "Plays after dealer message", kNotePlayer, false},
    {"DealerPot", "Pot", "Pot name", "", false},
    {"DealerPotHi", "Hi Pot", "High pot name", "", false},
    {"DealerPotLo", "Lo Pot", "Low pot name", "", false},
    {"DealerRebuyEnding", "Rebuy period will end when current hand is complete", "Rebuy ending dealer message", "", false},
    {"DealerRebuyEnded", "Rebuy period has ended", "Rebuy ended dealer message", "", false},
    {"DealerRebuys", "%1% rebuys", "Rebuys dealer message", kNotePlayer, false},
    {"DealerRebuySync", "Play will resume when all tables have completed their hand", "Rebuy sync dealer message", "", false},
    {"DealerRebuyTerminated", "Rebuy period is terminated", "Rebuy terminated dealer message", "", false},
    {"DealerRefundedChips", "%1% refunded %2% chips", "Refunded chips dealer message", kNoteValues, false},
    {"DealerRefundedCurrency", "%1% refunded %2%", "Refunded currency dealer message", kNoteValues, false},
    {"DealerAddOn", "%1% buys add-on", "Add-on dealer message", kNotePlayer, false},
    {"DealerAddOnBegin", "Add-on period now active until end of break", "Add-on begin dealer message", "", false},
    {"DealerAddOnBeginMin", "Add-on period now active until end of 1-minute break", "Add-on begin minimum dealer message", "", false},
    {"DealerRemoved", "Absent player %1% removed from tournament", "Removed dealer message", kNotePlayer, false},
    {"DealerResigned", "%1% resigned from tournament", "Resigned dealer message", kNotePlayer, false},
    {"DealerRunTwiceCards", "Not enough cards remaining to run it twice", "Run twice cards dealer message", "", false},
    {"DealerRunTwiceNo", "Run-it-twice declined", "Run twice no dealer message", "", false},
    {"DealerRunTwiceWait", "Waiting for run-it-twice agreement", "Run twice wait dealer message", "", false},
    {"DealerRunTwiceYes", "Run-it-twice accepted", "Run twice yes dealer message", "", false},
    {"DealerSecondsAct", "%1%, you have %2% seconds to act", "Seconds act dealer message", kNoteValues, false},
    {"DealerSecondsRebuy", "%1%, you have %2% seconds to rebuy", "Seconds rebuy dealer message", kNoteValues, false},
    {"DealerShows", "%1% shows %2%", "Shows dealer message", kNoteValues, false},
    {"DealerShowsFold", "%1% folds and shows %2%", "Shows fold dealer message", kNoteValues, false},
    {"DealerShowsHand", "%1% shows %2% (%3%)", "Shows hand dealer message", kNoteValues, false},
    {"DealerShowsHandHiLo", "%1% shows %2% (Hi: %3%  Lo: %4%)", "Shows hand hi-lo dealer message", kNoteValues, false},
    {"DealerShowsHandRazz", "%1% shows %2% (Lo: %3%)", "Shows hand Razz dealer message", kNoteValues, false},
    {"DealerSidePot", "Side Pot", "Side pot name", "", false},
    {"DealerSidePotHi", "Hi Side Pot", "High side pot name", "", false},
    {"DealerSidePotLo", "Lo Side Pot", "Low side pot name", "", false},
    {"DealerSplits", "%1% splits %2% (%3%) with %4%", "Splits dealer message", kNoteValues, false},
    {"DealerStartingHand", "Starting Hand #%1%", "Starting hand dealer message", kNoteHandNumber, false},
    {"DealerStartingTourney", "Starting tournament %1%", "Starting tournament dealer message", kNoteValue, false},
    {"DealerStartingNewGame", "Starting new game", "Starting new game dealer message", "", false},
    {"DealerStudPair", "Pair on board, upper limit allowed", "Stud pair dealer message", "", false},
    {"DealerThisTableClose", "This table is closed", "This table close dealer message", "", false},
    {"DealerTourneyCancelled", "Tournament cancelled", "Tournament cancelled dealer message", "", false},
    {"DealerTourneyResetSeconds", "Tournament will reset in %1% seconds", "Tournament reset seconds dealer message", kNoteValue, false},
    {"DealerTourneyResume", "Resuming tournament play", "Tournament resume dealer message", "", false},
    {"DealerStartFreezeout", "Tournament has been started by %1%.", "Start freezeout dealer message", kNoteValue, false},
    {"DealerStartRebuy", "Rebuy Tournament has been started by %1%.", "Start rebuy dealer message", kNoteValue, false},
    {"DealerStartReentry", "Re-entry Tournament has been started by %1%.", "Start reentry dealer message", kNoteValue, false},
    {"DealerStartShootout", "Shootout Tournament has been started by %1%.", "Start shootout dealer message", kNoteValue, false},
    {"DealerTourneyBegin", "Play will begin in %1% seconds. Click your Ready button now.", "Tournament begin dealer message", kNoteValue, false},
    {"DealerWillPlay", "%1% will be allowed to play after the button", "Will play dealer message", kNotePlayer, false},
    {"DealerWins", "%1% wins %2% (%3%)", "Wins dealer message", kNoteValues, false},
    {"DealerWinsBountyChips", "%1% wins %2% chips for %3% bounty", "Wins bounty chips dealer message", kNoteValues, false},
    {"DealerWinsBountyCurrency", "%1% wins %2% for %3% bounty", "Wins bounty currency dealer message", kNoteValues, false},
    {"DealerWinsChips", "%1% finishes tournament in place #%2% and wins %3% chips", "Wins chips dealer message", kNoteValues, false},
    {"DealerWinsCurrency", "%1% finishes tournament in place #%2% and wins %3%", "Wins currency dealer message", kNoteValues, false},
    {"DealerWinsHand", "%1% wins %2% (%3%) with %4%", "Wins hand dealer message", kNoteValues, false},
    {"DealerWinsRound", "%1% wins shootout table and advances to next round when remaining tables finish", "Wins round dealer message", kNotePlayer, false},
    {"DealerWinsTicket", "%1% finishes tournament in place #%2% and wins ticket %3%", "Wins ticket dealer message", kNoteValues, false},
    {"DealerWinsTicketChips", "%1% finishes tournament in place #%2% and wins ticket %3% and %4% chips", "Wins ticket chips dealer message", kNoteValues, false},
    {"DealerWinsTicketCurrency", "%1% finishes tournament in place #%2% and wins ticket %3% and %4%", "Wins ticket currency dealer message", kNoteValues, false},
    // 15. Dialog Captions
    {"DialogMessage", "Message", "Message dialog caption", "", true},
    {"DialogConfirm", "Confirm", "Confirm caption", "", true},
    {"DialogOK", "OK", "OK caption", "", true},
    {"DialogCancel", "Cancel", "Cancel caption", "", true},
    {"DialogHide", "Hide", "Hide caption", "", true},
    {"DialogSave", "Save", "Save caption", "", true},
    // 16. Display Settings Dialog
    {"DisplayTitle", "Display Settings", "Dialog caption", "", true},
    {"DisplayInterface", "Interface", "Interface caption", "", true},
    {"DisplayDesktop", "Desktop", "Desktop caption", "", true},
    {"DisplayMobile", "Mobile", "Mobile caption", "", true},
    {"DisplayAutoDetect", "Auto Detect", "Auto detect caption", "", true},
    {"DisplayNumber", "Number Format", "Number caption", "", true},
    {"DisplayFont", "Font Size", "Font caption", "", true},
    {"DisplayFontSmall", "Small", "Font small caption", "", true},
    {"DisplayFontNormal", "Normal", "Font normal caption", "", true},
    {"DisplayFontLarge", "Large", "Font large caption", "", true},
    {"DisplayBlocked", "Blocked Chat", "Blocked caption", "", true},
    {"DisplayAsterisk", "Show asterisks", "Asterisk caption", "", true},
    {"DisplayNothing", "Show nothing", "Nothing caption", "", true},
    {"DisplayChatTime", "Chat Time Stamps", "Chat time caption", "", true},
    {"DisplayLobbyChatTime", "Lobby chat", "Lobby chat time caption", "", true},
    {"DisplayTableChatTime", "Table chat", "Table chat time caption", "", true},
    {"DisplayTime", "Time Format", "Time caption", "", true},
    {"DisplayTime12", "12-hour", "Time 12 caption", "", true},
    {"DisplayTime24", "24-hour", "Time 24 caption", "", true},
    // 17. Filter Dialog
    {"FilterBuyin", "Buy In", "Buy-in filter caption", "", true},
    {"FilterCL", "Cap Limit", "Cap limit filter caption", "", true},
    {"FilterCurrency", "Currency", "Currency filter caption", "", true},
    {"FilterEnabled", "Filter enabled", "Enabled filter caption", "", true},
    {"FilterFixed", "Fixed Limit", "Fixed filter caption", "", true},
    {"FilterFormat", "Format", "Format filter caption", "", true},
    {"FilterFreezeout", "Freezeout", "Freezeout filter caption", "", true},
    {"FilterFull", "Hide full", "Full filter caption", "", true},
    {"FilterGame", "Game", "Game filter caption", "", true},
    {"FilterHoldem", "Hold'em", "Hold'em filter caption", "", true},
    {"FilterLimit", "Limit", "Limit filter caption", "", true},
    {"FilterMax", "Max", "Maximum filter caption", "", true},
    {"FilterMin", "Min", "Minimum filter caption", "", true},
    {"FilterMixed", "Mixed", "Mixed filter caption", "", true},
    {"FilterNL", "No Limit", "No limit filter caption", "", true},
    {"FilterOmaha", "Omaha", "Omaha filter caption", "", true},
    {"FilterOmahaHiLo", "Omaha Hi-Lo", "Omaha hi-lo filter caption", "", true},
    {"FilterOmahaX", "Omaha-5/6", "Omaha-5/6 filter caption", "", true},
    {"FilterOmahaXHiLo", "Omaha-5/6 Hi-Lo", "Omaha-5/6 hi-lo filter caption", "", true},
    {"FilterOther", "Other", "Other filter caption", "", true},
    {"FilterPL", "Pot Limit", "Pot limit filter caption", "", true},
    {"FilterPlayers", "Players", "Players filter caption", "", true},
    {"FilterPrimary", "Primary", "Primary filter caption", "", true},
    {"FilterPrivate", "Hide private", "Private filter caption", "", true},
    {"FilterRazz", "Razz", "Razz filter caption", "", true},
    {"FilterRebuy", "Rebuy", "Rebuy filter caption", "", true},
    {"FilterReentry", "Re-entry", "Reentry filter caption", "", true},
    {"FilterReset", "Reset", "Reset filter caption", "", true},
    {"FilterRunning", "Hide running", "Running filter caption", "", true},
    {"FilterSeats", "Seats", "Seats filter caption", "", true},
    {"FilterSecondary", "Secondary", "Secondary filter caption", "", true},
    {"FilterShootout", "Shootout", "Shootout filter caption", "", true},
    {"FilterSize", "Table Size", "Size filter caption", "", true},
    {"FilterStakes", "Stakes", "Stakes filter caption", "", true},
    {"FilterStarts", "Starts", "Starts filter caption", "", true},
    {"FilterStud", "Stud", "Stud filter caption", "", true},
    {"FilterStudHiLo", "Stud Hi-Lo", "Stud hi-lo filter caption", "", true},
    {"FilterTime", "Time", "Time filter caption", "", true},
    {"FilterTitleRing", "Ring Game Filter", "Title ring filter caption", "", true},
    {"FilterTitleSitnGo", "Sit & Go Filter", "Title sit & go filter caption", "", true},
    {"FilterTitleTourney", "Tournament Filter", "Title tournament filter caption", "", true},
    // 18. Game Info Properties
    {"GameAddOnChips", "Add-on chips:", "Add-on chips property label", "", false},
    {"GameAddOns", "Add-ons:", "Add-ons property label", "", false},
    {"GameAnte", "Ante", "Ante value text", "", false},
    {"GameAnteRS", "Ante (Razz/Stud/6+):", "Ante (Razz/Stud/6+) property label", "", false},
    {"GameBBet", "Big bet:", "Big bet property label", "", false},
    {"GameBBlind", "Big blind:", "Big blind property label", "", false},
    {"GameBlinds", "Blinds:", "Blinds property label", "", false},
    {"GameBonusTicket", "Bonus ticket:", "Bonus ticket property label", "", false},
    {"GameBounty", "Bounty:", "Bounty property label", "", false},
    {"GameBreak", "Break:", "Break property label", "", false},
    {"GameBreakInterval", "%1% minutes every %2% levels", "Break interval value text", kNoteValues, false},
    {"GameBreakSync", "%1% minutes at %2% past every hour", "Break sync value text", kNoteValues, false},
    {"GameBringIn", "Bring in:", "Bring in property label", "", false},
    {"GameBuyIn", "Buy in:", "Buy-in property label", "", false},
    {"GameCapLimit", "Cap limit:", "Cap limit game name", "", false},
    {"GameCapLimitCourchevel", "CL Courchevel", "Cap limit Courchevel game name", "", false},
    {"GameCapLimitCourchevelHiLo", "CL Courchevel Hi-Lo", "Cap limit Courchevel hi-lo game name", "", false},
    {"GameCapLimitHoldem", "CL Hold'em", "Cap limit hold'em game name", "", false},
    {"GameCapLimitHoldem6", "CL 6+Hold'em", "Cap limit 6+hold'em game name", "", false},
    {"GameCapLimitOmaha", "CL Omaha", "Cap limit Omaha game name", "", false},
    {"GameCapLimitOmahaHiLo", "CL Omaha Hi-Lo", "Cap limit Omaha hi-lo game name", "", false},
    {"GameCapLimitOmaha5", "CL Omaha-5", "Cap limit Omaha 5 game name", "", false},
    {"GameCapLimitOmaha5HiLo", "CL Omaha-5 Hi-Lo", "Cap limit Omaha 5 hi-lo game name", "", false},
    {"GameCapLimitOmaha6", "CL Omaha-6", "Cap limit Omaha 6 game name", "", false},
    {"GameCapLimitOmaha6HiLo", "CL Omaha-6 Hi-Lo", "Cap limit Omaha 6 hi-lo game name", "", false},
    {"GameChips", "%1% chips", "Chips value text", kNoteChipCount, false},
    {"GameDisProtect", "Disconnect protection:", "Disconnect protect property label", "", false},
    {"GameDupeIPs", "Duplicate IPs:", "Duplicate IPs property label", "", false},
    {"GameEntrants", "Entrants:", "Entrants property label", "", false},
    {"GameEntrantsLate", "Late entrants:", "Entrants late property label", "", false},
    {"GameEntrantsColumn", "Entrants", "Entrants column value text", "", false},
    {"GameFinished", "Finished", "Finished value text", "", true},
    {"GameFreezeout", "Freezeout", "Freezeout value text", "", false},
    {"GameGame", "Game", "Game value text", "", false},
    {"GameGuaranteedMin", "guaranteed min", "Guaranteed minimum value text", "", false},
    {"GameICMChop", "ICM Chop:", "ICM chop property label", "", false},
    {"GameIcon", "Icon", "Icon value text", "", false},
    {"GameLatePenalty", "Late penalty chips:", "Late penalty property label", "", false},
    {"GameLatePenaltyMin", "%1% per minute", "Late penalty minimum value text", "", false},
    {"GameLateReg", "Late registration:", "Late registration property label", "", false},
    {"GameLevel", "Level", "Level value text", "", false},
    {"GameLevelDuration", "Level duration:", "Level duration property label", "", false},
    {"GameLevelTimer", "Level %1% - %2%", "Level timer value text", kNoteValues, true},
    {"GameLimitCourchevel", "Limit Courchevel", "Limit Courchevel game name", "", false},
    {"GameLimitCourchevelHiLo", "Limit Courchevel Hi-Lo", "Limit Courchevel hi-lo game name", "", false},
    {"GameLimitHoldem", "Limit Hold'em", "Limit hold'em game name", "", false},
    {"GameLimitOmaha", "Limit Omaha", "Limit Omaha game name", "", false},
    {"GameLimitOmahaHiLo", "Limit Omaha Hi-Lo", "Limit Omaha hi-lo game name", "", false},
    {"GameLimitOmaha5", "Limit Omaha-5", "Limit Omaha 5 game name", "", false},
    {"GameLimitOmaha5HiLo", "Limit Omaha-5 Hi-Lo", "Limit Omaha 5 hi-lo game name", "", false},
    {"GameLimitOmaha6", "Limit Omaha-6", "Limit Omaha 6 game name", "", false},
    {"GameLimitOmaha6HiLo", "Limit Omaha-6 Hi-Lo", "Limit Omaha 6 hi-lo game name", "", false},
    {"GameLimitRazz", "Limit Razz", "Limit Razz game name", "", false},
    {"GameLimitStud", "Limit Stud", "Limit Stud game name", "", false},
    {"GameLimitStudHiLo", "Limit Stud Hi-Lo", "Limit Stud hi-lo game name", "", false},
    {"GameMaxEntrants", "Max entrants:", "Maximum entrants property label", "", false},
    {"GameMaxSitout", "Max sitout:", "Maximum sitout property label", "", false},
    {"GameMinPlayers", "Min players:", "Minimum players property label", "", false},
    {"GameMinutes", "%1% minutes", "Minutes value text", kNoteValue, false},
    {"GameMixed", "Mixed", "Mixed value text", "", false},
    {"GameMixedChoice", "Mixed Choice", "Mixed choice value text", "", false},
    {"GameNoLimitCourchevel", "NL Courchevel", "No limit Courchevel game name", "", false},
    {"GameNoLimitCourchevelHiLo", "NL Courchevel Hi-Lo", "No limit Courchevel hi-lo game name", "", false},
    {"GameNoLimitHoldem", "NL Hold'em", "No limit hold'em game name", "", false},
    {"GameNoLimitHoldem6", "NL 6+Hold'em", "No limit 6+hold'em game name", "", false},
    {"GameNoLimitOmaha", "NL Omaha", "No limit Omaha game name", "", false},
    {"GameNoLimitOmahaHiLo", "NL Omaha Hi-Lo", "No limit Omaha hi-lo game name", "", false},
    {"GameNoLimitOmaha5", "NL Omaha-5", "No limit Omaha 5 game name", "", false},
    {"GameNoLimitOmaha5HiLo", "NL Omaha-5 Hi-Lo", "No limit Omaha 5 hi-lo game name", "", false},
    {"GameNoLimitOmaha6", "NL Omaha-6", "No limit Omaha 6 game name", "", false},
    {"GameNoLimitOmaha6HiLo", "NL Omaha-6 Hi-Lo", "No limit Omaha 6 hi-lo game name", "", false},
    {"GameNo", "No", "No value text", "", true},
    {"GameNone", "None", "None value text", "", true},
    {"GameNoShowMinutes", "No-show minutes:", "No show minutes property label", "", false},
    {"GameObserve", "Observe:", "Observe property label", "", false},
    {"GameObserverChat", "Observer chat:", "Observer chat property label", "", false},
    {"GamePassword", "Password", "Password value text", "", false},
    {"GamePayouts", "Payouts", "Payouts value text", "", false},
    {"GamePayoutTickets", "Payout Tickets:", "Payout tickets property label", "", false},
    {"GamePerEntrant", "per entrant", "Per entrant value text", "", false},
    {"GamePermissions", "Permissions:", "Permissions property label", "", false},
    {"GamePKO", "PKO", "PKO value text", "", false},
    {"GamePlace", "Place #%1%:", "Place property label", kNoteValue, false},
    {"GamePlacesPaid", "Places paid:", "Places paid property label", "", false},
    {"GamePotLimitCourchevel", "PL Courchevel", "Pot limit Courchevel game name", "", false},
    {"GamePotLimitCourchevelHiLo", "PL Courchevel Hi-Lo", "Pot limit Courchevel hi-lo game name", "", false},
    {"GamePotLimitHoldem", "PL Hold'em", "Pot limit hold'em game name", "", false},
    {"GamePotLimitHoldem6", "PL 6+Hold'em", "Pot limit 6+hold'em game name", "", false},
    {"GamePotLimitOmaha", "PL Omaha", "Pot limit Omaha game name", "", false},
    {"GamePotLimitOmahaHiLo", "PL Omaha Hi-Lo", "Pot limit Omaha hi-lo game name", "", false},
    {"GamePotLimitOmaha5", "PL Omaha-5", "Pot limit Omaha 5 game name", "", false},
    {"GamePotLimitOmaha5HiLo", "PL Omaha-5 Hi-Lo", "Pot limit Omaha 5 hi-lo game name", "", false},
    {"GamePotLimitOmaha6", "PL Omaha-6", "Pot limit Omaha 6 game name", "", false},
    {"GamePotLimitOmaha6HiLo", "PL Omaha-6 Hi-Lo", "Pot limit Omaha 6 hi-lo game name", "", false},
    {"GameVisible", "Visible:", "Visible property label", "", false},
    {"GamePlay", "Play:", "Play property label", "", false},
    {"GamePlayerChat", "Player chat:", "Player chat property label", "", false},
    {"GamePlayerRemoved", "Removed", "Player removed value text", "", true},
    {"GamePlayersChoice", "Player's Choice", "Players choice value text", "", true},
    {"GamePrizeBonus", "Prize bonus:", "Prize bonus property label", "", false},
    {"GamePrizePool", "Prize pool:", "Prize pool property label", "", false},
    {"GameR", "R", "Rebuy tournament mark", "", false},
    {"GameRE", "r", "Re-entry tournament mark", "", false},
    {"GameRake", "Rake:", "Rake property label", "", false},
    {"GameRakePercent", "%1%% (%2% cap)", "Rake percent value text", kNoteValues, false},
    {"GameRakePercentNoCap", "%1%% (no cap)", "Rake percent no cap value text", kNoteValue, false},
    {"GameRakePlayers", "  %1% players:", "Rake players property label", kNoteValue, false},
    {"GameRatholeWait", "Rathole wait:", "Rathole wait property label", "", false},
    {"GameRebuy", "Rebuy", "Rebuy value text", "", false},
    {"GameRebuys", "Rebuys:", "Rebuys property label", "", false},
    {"GameRebuyLevels", "Rebuy levels:", "Rebuy levels property label", "", false},
    {"GameRebuyThreshold", "Rebuy threshold:", "Rebuy threshold property label", "", false},
    {"GameRebuysMax", "Max rebuys:", "Rebuys maximum property label", "", false},
    {"GameRebuyFee", "Rebuy/Add-on fee:", "Rebuy fee property label", "", false},
    {"GameReentry", "Re-entry", "Reentry value text", "", false},
    {"GameReentryMax", "Max re-entries:", "Reentry maximum property label", "", false},
    {"GameRegister", "Register:", "Register property label", "", false},
    {"GameRegPeriod", "Registration period:", "Registration period property label", "", false},
    {"GameRegs", "%1% registrations", "Registrations value text", "", false},
    {"GameRemoved", "Removed:", "Removed property label", "", false},
    {"GameRingGame", "Ring Game", "Ring game value text", "", false},
    {"GameRingRunTwice", "Run-it-twice:", "Ring run twice property label", "", false},
    {"GameSBet", "Small bet:", "Small bet property label", "", false},
    {"GameSBlind", "Small blind:", "Small blind property label", "", false},
    {"GameSeats", "Seats:", "Seats property label", "", false},
    {"GameSeatsPerTable", "Seats per table:", "Seats per table property label", "", false},
    {"GameSeconds", "%1% seconds", "Seconds value text", kNoteValue, true},
    {"GameShootout", "Shootout", "Shootout value text", "", false},
    {"GameSitoutRelaxed", "%1% minutes (if wait list)", "Sitout relaxed value text", kNoteValue, false},
    {"GameSmallestChip", "Smallest chip:", "Smallest chip property label", "", false},
    {"GameStakes", "Stakes", "Stakes value text", "", false},
    {"GameStartAtTime", "Start at time:", "Start at time property label", "", false},
    {"GameStartingChips", "Starting chips:", "Starting chips property label", "", false},
    {"GameStartNowVotes", "Start now votes:", "Start now votes property label", "", false},
    {"GameStartWhenFull", "Start when full:", "Start when full property label", "", false},
    {"GameStartOnDemand", "Start on demand:", "Start on demand property label", "", false},
    {"GameStartWithCode", "Start with code:", "Start with code property label", "", false},
    {"GameStraddle", "Straddle:", "Straddle property label", "", false},
    {"GameT", "T", "Tournament mark", "", false},
    {"GameTableName", "Table name:", "Table name property label", "", false},
    {"GameTicket", "Ticket:", "Ticket property label", "", false},
    {"GameTicketFunded", "Ticket funded:", "Ticket funded property label", "", false},
    {"GameTicketRequired", "Ticket required:", "Ticket required property label", "", false},
    {"GameTicketsPaid", "Tickets paid:", "Tickets paid property label", "", false},
    {"GameTimeBank", "Time bank:", "Time bank property label", "", false},
    {"GameTimeBankValues", "%1% seconds (%2% hand reset)", "Time bank values value text", "", false},
    {"GameTournamentName", "Tournament name:", "Tournament name property label", "", false},
    {"GameTurnClock", "Turn clock:", "Turn clock property label", "", false},
    {"GameType", "Type:", "Type property label", "", false},
    {"GameUnlimited", "Unlimited", "Unlimited value text", "", false},
    {"GameUnregister", "Unregister:", "Unregister property label", "", false},
    {"GameUnregLogout", "Unregister at logout:", "Unregister logout property label", "", false},
    {"GameYes", "Yes", "Yes value text", "", true},
    // 19. Game Status
    {"StatusClosing", "Closing", "Closing status text", "", false},
    {"StatusCompleteReset", "Completed/Resetting", "Complete reset status text", "", false},
    {"StatusOffline", "Offline", "Offline status text", "", false},
    {"StatusLateReg", "late", "Late registration status text", "", false},
    {"StatusPaused", "Paused", "Paused status text", "", false},
    {"StatusPlaying", "Playing", "Playing status text", "", false},
    {"StatusStartsTime", "@ %1%", "Starts time status text", kNoteStartTime, true},
    {"StatusStartsFull", "@ starts when full", "Starts full status text", "", false},
    {"StatusStartsOnDemand", "@ starts with %1% regs", "Starts on demand status text", "", false},
    {"StatusStartsManual", "@ manual start", "Starts manual status text", "", false},
    {"StatusStarting", "Starting", "Starting status text", "", false},
    // 20. Hand History
    {"HH3rdStreet", "** 3rd Street **", "3rd street hand history line", "", false},
    {"HH4thStreet", "** 4th Street **", "4th street hand history line", "", false},
    {"HH5thStreet", "** 5th Street **", "5th street hand history line", "", false},
    {"HH6thStreet", "** 6th Street **", "6th street hand history line", "", false},
    {"HHAdds", "%1% adds %2% chips", "Adds hand history line", kNoteValues, false},
    {"HHAnte", "Ante", "Ante word", "", false},
    {"HHBets", "%1% bets %2%", "Bets hand history line", kNoteValues, false},
    {"HHBetsAllIn", "%1% bets %2% (All-in)", "Bets all-in hand history line", kNoteValues, false},
    {"HHBlinds", "Blinds", "Blinds word", "", false},
    {"HHBringsIn", "%1% brings in for %2%", "Brings in hand history line", kNoteValues, false},
    {"HHBringsInAllIn", "%1% brings in for %2% (All-in)", "Brings in all-in hand history line", kNoteValues, false},
    {"HHCalls", "%1% calls %2%", "Calls hand history line", kNoteValues, false},
    {"HHCallsAllIn", "%1% calls %2% (All-in)", "Calls all-in hand history line", kNoteValues, false},
    {"HHChecks", "%1% checks", "Checks hand history line", "", false},
    {"HHDealt", "Dealt to %1% %2%", "Dealt hand history line", kNoteValues, true},
    {"HHEndPreFlop", "PreFlop", "Pre-flop street name", "", false},
    {"HHEndFlop", "Flop", "Flop street name", "", false},
    {"HHEndTurn", "Turn", "Turn street name", "", false},
    {"HHEndRiver", "River", "River street name", "", false},
    {"HHEndStreet3", "3rd Street", "3rd street name", "", false},
    {"HHEndStreet4", "4th Street", "4th street name", "", false},
    {"HHEndStreet5", "5th Street", "5th street name", "", false},
    {"HHEndStreet6", "6th Street", "6th street name", "", false},
    {"HHEndShowdown", "Showdown", "Showdown street name", "", false},
    {"HHFlop", "** Flop ** [%1%]", "Flop hand history line", kNoteCardValues, false},
    {"HHFolded", "Folded on %1%", "Folded hand history line", kNoteValue, false},
    {"HHFolds", "%1% folds", "Folds hand history line", kNotePlayer, false},
    {"HHGame", "Game: %1% (%2%) - %3%", "Game hand history line", kNoteValues, false},
    {"HHGameCL", "Game: %1% (%2%) Cap %3% - %4%", "Game cap limit hand history line", kNoteValues, false},
    {"HHHand", "Hand #%1% - %2%", "Hand hand history line", kNoteValues, false},
    {"HHHasButton", "%1% has the dealer button", "Has button hand history line", kNoteValue, false},
    {"HHHoleCards", "** Hole Cards ** [%1% players]", "Hole cards hand history line", "", false},
    {"HHPostsAnte", "%1% posts ante %2%", "Posts ante hand history line", kNoteValues, false},
    {"HHPostsAnteAllIn", "%1% posts ante %2% (All-in)", "Posts ante all-in hand history line", kNoteValues, false},
    {"HHPostsBB", "%1% posts big blind %2%", "Posts big blind hand history line", kNoteValues, false},
    {"HHPostsBB6", "%1% posts button blind %2%", "Posts big blind 6 hand history line", kNoteValues, false},
    {"HHPostsBBAllIn", "%1% posts big blind %2% (All-in)", "Posts big blind all-in hand history line", kNoteValues, false},
    {"HHPostsBB6AllIn", "%1% posts button blind %2% (All-in)", "Posts big blind 6 all-in hand history line", kNoteValues, false},
    {"HHPostsSB", "%1% posts small blind %2%", "Posts small blind hand history line", kNoteValues, false},
    {"HHPostsSBAllIn", "%1% posts small blind %2% (All-in)", "Posts small blind all-in hand history line", kNoteValues, false},
    {"HHPostsSBBB", "%1% posts small & big blind %2%", "Posts small and big blind hand history line", kNoteValues, false},
    {"HHPostsSBBBAllIn", "%1% posts small & big blind %2% (All-in)", "Posts small and big blind all-in hand history line", kNoteValues, false},
    {"HHPostsStraddle", "%1% posts straddle %2%", "Posts straddle hand history line", kNoteValues, false},
    {"HHPostsStraddleAllIn", "%1% posts straddle %2% (All-in)", "Posts straddle all-in hand history line", kNoteValues, false},
    {"HHPreFlop", "** Pre-Flop ** [%1%]", "Pre-flop hand history line", kNoteCard, false},
    {"HHRaises", "%1% raises to %2%", "Raises hand history line", kNoteValues, false},
    {"HHRaisesAllIn", "%1% raises to %2% (All-in)", "Raises all-in hand history line", kNoteValues, false},
    {"HHRakePlayers", "Rake (%1%) Pot (%2%) Players (%3%)", "Rake players hand history line", kNoteValues, false},
    {"HHRefunded", "%1% refunded %2%", "Refunded hand history line", kNoteValues, false},
    {"HHRiver", "** River ** [%1%]", "River hand history line", kNoteCard, false},
    {"HHRunTwice", "** Run It Twice **", "Run twice hand history line", "", false},
    {"HHSeat", "Seat %1%: %2% (%3%)", "Seat hand history line", kNoteValues, false},
    {"HHSeatOut", "Seat %1%: %2% (%3%) - sitting out", "Seat out hand history line", kNoteValues, false},
    {"HHSeatWait", "Seat %1%: %2% (%3%) - waiting for big blind", "Seat wait hand history line", kNoteValues, false},
    {"HHShowDown", "** %1% Show Down ** [%2%]", "Show down hand history line", kNoteValues, false},
    {"HHShowDown7", "** %1% Show Down **", "Show down 7 hand history line", kNoteValue, false},
    {"HHSite", "Site: %1%", "Site hand history line", kNoteValue, false},
    {"HHStakes", "Stakes", "Stakes word", "", false},
    {"HHSummary", "** Summary **", "Summary hand history line", "", false},
    {"HHSummaryStats", "Board: %1%, Rabbit: %2%, Players: %3%, Pots: %4%, Total: %5%, Rake: %6%, End: %7%", "Summary statistics hand history line", kNoteValues, false},
    {"HHTable", "Table: %1%", "Table hand history line", kNoteValue, false},
    {"HHTableNumber", "Table", "Table number word", "", false},
    {"HHTurn", "** Turn ** [%1%]", "Turn hand history line", kNoteCard, false},
    {"HHShowdownHiLo", "Hi: %1%  Lo: %2%", "Showdown hi-lo hand history line", kNoteValues, false},
    {"HHWithoutShowdown", "Won without Showdown", "Without showdown hand history line", "", false},
    // 21. Hands
    {"HandHelper", "You have %1%", "Hand helper caption", kNoteValue, true},
    {"HandHelperHiLo", "Hi: %1%  Lo: %2%", "Hi-lo hand helper caption", kNoteValues, true},
    {"HandRoyalFlush", "a Royal Flush", "Royal flush hand name", "", true},
    {"HandStraightFlush", "a Straight Flush", "Straight flush hand name", "", false},
    {"HandStraightFlushLong", "a Straight Flush, %1% to %2%", "Straight flush long hand name", kNoteCards, true},
    {"HandFourOfAKind", "Four of a Kind", "Four of a kind hand name", "", false},
    {"HandFourOfAKindLong", "Four of a Kind, %1% +%2%", "Four of a kind long hand name", kNoteCards, true},
    {"HandFullHouse", "a Full House", "Full house hand name", "", false},
    {"HandFullHouseLong", "a Full House, %1% full of %2%", "Full house long hand name", kNoteCards, true},
    {"HandFlush", "a Flush", "Flush hand name", "", false},
    {"HandFlushLong", "a Flush, %1% high +%2%", "Flush long hand name", kNoteCards, true},
    {"HandStraight", "a Straight", "Straight hand name", "", false},
    {"HandStraightLong", "a Straight, %1% to %2%", "Straight long hand name", kNoteCards, true},
    {"HandThreeOfAKind", "Three of a Kind", "Three of a kind hand name", "", false},
    {"HandThreeOfAKindLong", "Three of a Kind, %1% +%2%", "Three of a kind long hand name", kNoteCards, true},
    {"HandTwoPair", "Two Pair", "Two pair hand name", "", false},
    {"HandTwoPairLong", "Two Pair, %1% and %2% +%3%", "Two pair long hand name", kNoteCards, true},
    {"HandPair", "a Pair", "Pair hand name", "", false},
    {"HandPairShort", "a Pair of %1%", "Pair short hand name", kNoteCard, true},
    {"HandPairLong", "a Pair of %1% +%2%", "Pair long hand name", kNoteCards, true},
    {"HandHighCard", "High Card", "High card hand name", "", false},
    {"HandHighCardShort", "High Card %1%", "High card short hand name", kNoteCard, true},
    {"HandHighCardLong", "High Card %1% +%2%", "High card long hand name", kNoteCards, true},
    // 22. Lobby Buttons
    {"LobbyButtonFull", "Fullscreen Mode", "Full button", "", false},
    {"LobbyButtonReg", "Regular Mode", "Registration button", "", false},
    {"LobbyButtonExitFS", "Exit Fullscreen", "Exit fullscreen button", "", true},
    {"LobbyButtonChatExt", "Extended Chat", "Extended chat button", "", true},
    {"LobbyButtonBalance", "Balance", "Balance button", "", true},
    {"LobbyButtonSearch", "Search", "Search button", "", true},
    {"LobbyButtonNotes", "Notes", "Notes button", "", true},
    {"LobbyButtonFilter", "Filter", "Filter button", "", true},
    {"LobbyButtonLogin", "Login", "Login button", "", true},
    {"LobbyButtonLogout", "Logout", "Logout button", "", true},
    {"LobbyButtonRingInfo", "Table Info", "Ring information button", "", true},
    {"LobbyButtonRingNext", "Next", "Ring next button", "", true},
    {"LobbyButtonRingObserve", "Observe", "Ring observe button", "", true},
    {"LobbyButtonRingPlayers", "Players", "Ring players button", "", true},
    {"LobbyButtonRingPrev", "Previous", "Ring previous button", "", true},
    {"LobbyButtonRingJoin", "Join Waiting List", "Ring join button", "", true},
    {"LobbyButtonRingUnjoin", "Leave Waiting List", "Ring unjoin button", "", true},
    {"LobbyButtonSnGInfo", "Sit & Go Info", "Sit & go information button", "", true},
    {"LobbyButtonSnGNext", "Next", "Sit & go next button", "", true},
    {"LobbyButtonSnGPrev", "Previous", "Sit & go previous button", "", true},
    {"LobbyButtonTrnyInfo", "Tournament Info", "Tournament information button", "", true},
    {"LobbyButtonTrnyNext", "Next", "Tournament next button", "", true},
    {"LobbyButtonTrnyObserve", "Observe", "Tournament observe button", "", true},
    {"LobbyButtonTrnyPlayers", "Players", "Tournament players button", "", true},
    {"LobbyButtonTrnyPrev", "Previous", "Tournament previous button", "", true},
    {"LobbyButtonTrnyRegister", "Register", "Tournament register button", "", true},
    {"LobbyButtonTrnyRegLate", "Late Register", "Tournament registration late button", "", true},
    {"LobbyButtonTrnyUnregister", "Unregister", "Tournament unregister button", "", true},
    // 23. Lobby Captions
    {"LobbyCaptionTitle", "Lobby", "Dialog caption", "", true},
    {"LobbyCaptionTitleLogged", "Lobby - %1% logged in", "Title logged caption", kNoteValue, true},
    {"LobbyCaptionLogins", "Logins", "Logins caption", "", true},
    {"LobbyCaptionOpen", "Open", "Open caption", "", true},
    {"LobbyCaptionRingGames", "Ring Games", "Ring games caption", "", true},
    {"LobbyCaptionTournaments", "Tournaments", "Tournaments caption", "", true},
    {"LobbyCaptionSitnGos", "Sit & Go's", "Sit & go's caption", "", true},
    {"LobbyCaptionStartNow", "Start Now", "Start now caption", "", true},
    {"LobbyCaptionNoRingGame", "No ring game selected", "No ring game caption", "", true},
    {"LobbyCaptionRunning", "%1%  (Running %2%)", "Running caption", kNoteValues, true},
    {"LobbyCaptionNoSitnGo", "No sit & go selected", "No sit & go caption", "", true},
    {"LobbyCaptionNoTournament", "No tournament selected", "No tournament caption", "", true},
    {"LobbyCaptionMonth01", "Jan", "Month 01 caption", "", true},
    {"LobbyCaptionMonth02", "Feb", "Month 02 caption", "", true},
    {"LobbyCaptionMonth03", "Mar", "Month 03 caption", "", true},
    {"LobbyCaptionMonth04", "Apr", "Month 04 caption", "", true},
    {"LobbyCaptionMonth05", "May", "Month 05 caption", "", true},
    {"LobbyCaptionMonth06", "Jun", "Month 06 caption", "", true},
    {"LobbyCaptionMonth07", "Jul", "Month 07 caption", "", true},
    {"LobbyCaptionMonth08", "Aug", "Month 08 caption", "", true},
    {"LobbyCaptionMonth09", "Sep", "Month 09 caption", "", true},
    {"LobbyCaptionMonth10", "Oct", "Month 10 caption", "", true},
    {"LobbyCaptionMonth11", "Nov", "Month 11 caption", "", true},
    {"LobbyCaptionMonth12", "Dec", "Month 12 caption", "", true},
    {"LobbyCaptionAMTime", "%1% am", "AM time caption", kNoteValue, true},
    {"LobbyCaptionPMTime", "%1% pm", "PM time caption", kNoteValue, true},
    {"LobbyCaptionChat", "Chat", "Chat caption", "", true},
    {"LobbyCaptionSelect", "Select", "Select caption", "", true},
    {"LobbyCaptionPlayers", "Players", "Players caption", "", true},
    // 24. Lobby Columns
    {"LobbyColumnLoginsPlayer", "Player", "Logins player column header", "", true},
    {"LobbyColumnLoginsLocation", "Location", "Logins location column header", "", true},
    {"LobbyColumnLoginsColor", "Color", "Logins color column header", "", true},
    {"LobbyColumnLoginsNote", "Note", "Logins note column header", "", true},
    {"LobbyColumnLoginsBlock", "Block", "Logins block column header", "", true},
    {"LobbyColumnLoginsTime", "Time", "Logins time column header", "", true},
    {"LobbyColumnRingID", "Table", "Ring ID column header", "", true},
    {"LobbyColumnRingGame", "Game", "Ring game column header", "", true},
    {"LobbyColumnRingStakes", "Stakes", "Ring stakes column header", "", true},
    {"LobbyColumnRingBuyIn", "Buy-in", "Ring buy-in column header", "", true},
    {"LobbyColumnRingSeats", "Seats", "Ring seats column header", "", true},
    {"LobbyColumnRingPlay", "Plrs", "Ring play column header", "", true},
    {"LobbyColumnRingWait", "Wait", "Ring wait column header", "", true},
    {"LobbyColumnRingPlayer", "Player", "Ring player column header", "", true},
    {"LobbyColumnRingChips", "Chips", "Ring chips column header", "", true},
    {"LobbyColumnRingNet", "Net", "Ring net column header", "", true},
    {"LobbyColumnRingWaiting", "Waiting", "Ring waiting column header", "", true},
    {"LobbyColumnSnGID", "Sit & Go", "Sit & go column header", "", true},
    {"LobbyColumnTrnyID", "Tournament", "Tournament ID column header", "", true},
    {"LobbyColumnTrnyGame", "Game", "Tournament game column header", "", true},
    {"LobbyColumnTrnyBuyIn", "Buy-in", "Tournament buy-in column header", "", true},
    {"LobbyColumnTrnyTS", "Size", "Tournament table size column header", "", true},
    {"LobbyColumnTrnyReg", "Reg", "Tournament registration column header", "", true},
    {"LobbyColumnTrnyStarts", "Starts", "Tournament starts column header", "", true},
    {"LobbyColumnTrnyPlayer", "Player", "Tournament player column header", "", true},
    {"LobbyColumnTrnyTable", "Table", "Tournament table column header", "", true},
    {"LobbyColumnTrnyChips", "Chips", "Tournament chips column header", "", true},
    {"LobbyColumnTrnyRank", "Rank", "Tournament rank column header", "", true},
    {"LobbyColumnTrnyWaiting", "Waiting", "Tournament waiting column header", "", true},
    // 25. Lobby Menus
    {"LobbyMenuLobby", "Lobby", "Lobby menu item", "", true},
    {"LobbyMenuAccount", "Account", "Account menu item", "", true},
    {"LobbyMenuOptions", "Options", "Options menu item", "", true},
    {"LobbyMenuHelp", "Help", "Help menu item", "", true},
    {"LobbyMenuTable", "Tables", "Table menu item", "", true},
    {"LobbyMenuAccountLogin", "Login", "Account login menu item", "", true},
    {"LobbyMenuAccountLogout", "Logout", "Account logout menu item", "", true},
    {"LobbyMenuAccountCreate", "Create New Account", "Account create menu item", "", true},
    {"LobbyMenuAccountChange", "Change Account Settings", "Account change menu item", "", true},
    {"LobbyMenuAccountBalance", "Account Balance", "Account balance menu item", "", true},
    {"LobbyMenuAccountTickets", "Tournament Tickets", "Account tickets menu item", "", true},
    {"LobbyMenuAccountPerm", "Permissions", "Account permissions menu item", "", true},
    {"LobbyMenuAccountTransfer", "Transfer Chips", "Account transfer menu item", "", true},
    {"LobbyMenuAccountTransfer1", "Transfer Primary Chips", "Account transfer 1 menu item", "", true},
    {"LobbyMenuAccountTransfer2", "Transfer Secondary Chips", "Account transfer 2 menu item", "", true},
    {"LobbyMenuAccountRequest", "Request More Chips", "Account request menu item", "", true},
    {"LobbyMenuAccountRequest1", "Request Primary Chips", "Account request 1 menu item", "", true},
    {"LobbyMenuAccountRequest2", "Request Secondary Chips", "Account request 2 menu item", "", true},
    {"LobbyMenuAccountSuspend", "Suspend Account", "Account suspend menu item", "", true},
    {"LobbyMenuAccountCustom", "Custom Fields", "Account custom menu item", "", true},
    {"LobbyMenuWindowSize", "Window Size", "Window size menu item", "", true},
    {"LobbyMenuLobbyExit", "Exit", "Lobby exit menu item", "", true},
    {"LobbyMenuOptionsFullScreen", "Fullscreen Mode", "Options full screen menu item", "", true},
    {"LobbyMenuOptionsNoFullScreen", "Exit Fullscreen Mode", "Options no full screen menu item", "", true},
    {"LobbyMenuOptionsLanguage", "Language", "Options language menu item", "", true},
    {"LobbyMenuOptionsArrange", "Arrange Windows", "Options arrange menu item", "", true},
    {"LobbyMenuOptionsSound", "Sound Effects", "Options sound menu item", "", true},
    {"LobbyMenuOptionsTable", "Table Settings", "Options table menu item", "", true},
    {"LobbyMenuOptionsDisplay", "Display Settings", "Options display menu item", "", true},
    {"LobbyMenuOptionsStart", "Start Code", "Options start menu item", "", true},
    {"LobbyMenuOptionsPause", "Pause/Resume Code", "Options pause menu item", "", true},
    {"LobbyMenuOptionsSearch", "Player Search", "Options search menu item", "", true},
    {"LobbyMenuOptionsNotes", "Player Notes", "Options notes menu item", "", true},
    {"LobbyMenuHelpContact", "Contact", "Help contact menu item", "", true},
    {"LobbyMenuHelpNews", "Site News", "Help news menu item", "", true},
    {"LobbyMenuHelpFAQ", "FAQ", "Help FAQ menu item", "", true},
    {"LobbyMenuHelpAbout", "About", "Help about menu item", "", true},
    // 26. Login Dialog
    {"LoginTitle", "Login", "Dialog caption", "", true},
    {"LoginName", "Player Name:", "Name label", "", true},
    {"LoginPassword", "Password:", "Password label", "", true},
    {"LoginRemember", "Remember me", "Remember caption", "", true},
    {"LoginAccount", "Create Account", "Account caption", "", true},
    {"LoginResetPW", "Reset Password", "Reset password caption", "", true},
    {"LoginResendVC", "Resend Validation Code", "Resend validation code caption", "", true},
    {"LoginValCode", "Validation Code:", "Validation code label", "", true},
    {"LoginNoName", "Enter your player name first", "No name message", "", true},
    // 27. Misc Messages
    {"MessageAddOn", "%1% chip add-on now available. Click OK now or click the Chips icon on the table header.", "Add-on message", kNoteChipCount, false},
    {"MessageLogout", "You are active at the tables listed below. Do you still want to logout?", "Logout message", "", false},
    {"MessageRingGameLogin", "You must be logged in to join a ring game", "Ring game login message", "", true},
    {"MessageTournamentLogin", "You must be logged in to register for a tournament", "Tournament login message", "", true},
    {"MessageChatLogin", "You must be logged in to chat", "Chat login message", "", true},
    {"MessageChatPlayer", "Only seated players may chat at this table", "Chat player message", "", true},
    {"MessageChatBlock", "You have blocked chat from this player", "Chat block message", "", true},
    {"MessageChatFlood", "%1% exceeded chat flood limit", "Chat flood message", kNoteValue, false},
    {"MessageLoginsTab", "You must be logged in to see the logins list", "Logins tab message", "", false},
    {"MessageTerminated", "Connection terminated by Administrator", "Terminated message", "", true},
    {"MessageRingGameTab", "Select a ring game first", "Ring game tab message", "", true},
    {"MessageTournamentTab", "Select a tournament first", "Tournament tab message", "", true},
    {"MessageConfirmFold", "Fold your hand?", "Confirm fold message", "", true},
    {"MessageConfirmLeave", "Leave this table?", "Confirm leave message", "", true},
    {"MessageConfirmResign", "Resign from this tournament?", "Confirm resign message", "", true},
    {"MessageDupeIP", "A player with your IP address is already seated at %1%", "Duplicate IP message", kNoteValue, false},
    {"MessageNotSeated", "You are not seated at this table", "Not seated message", "", true},
    {"MessageFromAdmin", "Message from Administrator", "From admin message", "", false},
    {"MessageRegOpen", "Registration period not yet open for this tournament", "Registration open message", "", false},
    {"MessagePlayPerm", "You do not have the required permission to play at this table", "Play permissions message", "", false},
    {"MessageRegPerm", "You do not have the required permission to register for this tournament", "Registration permissions message", "", false},
    {"MessageUnregPerm", "You do not have the required permission to unregister from this tournament", "Unregister permissions message", "", false},
    {"MessageLobbyChatPerm", "You do not have the required permission to use the lobby chat feature", "Lobby chat permissions message", "", false},
    {"MessagePlayerChatPerm", "You do not have the required player chat permission at this table", "Player chat permissions message", "", false},
    {"MessageObservePerm", "You do not have the required permission to observe this table", "Observe permissions message", "", false},
    {"MessageObserverChatPerm", "You do not have the required observer chat permission at this table", "Observer chat permissions message", "", false},
    {"MessageYourTickets", "Your Tournament Tickets", "Your tickets message", "", false},
    {"MessageYourPerm", "Your Permissions", "Your permissions message", "", false},
    {"MessageNoTickets", "There are currently no tournament tickets assigned to your account", "No tickets message", "", false},
    {"MessageNoPerm", "There are currently no permissions assigned to your account", "No permissions message", "", false},
    {"MessageTableChatDisabled", "Table chat is currently disabled", "Table chat disabled message", "", false},
    {"MessageLobbyChatDisabled", "Lobby chat is currently disabled", "Lobby chat disabled message", "", false},
    {"MessageChatDisabled", "Chat privileges are disabled for your account", "Chat disabled message", "", false},
    {"MessageChatSuspended", "Your chat privileges are suspended until %1% UTC:<br><br>Days: %2%<br>Hours: %3%<br>Minutes: %4%", "Chat suspended message", kNoteValues, false},
    {"MessageAlreadyPlayedMax", "You have already played in %1% (max re-entries = %2%)", "Already played maximum message", kNoteValues, false},
    {"MessageAlreadySeated", "You are already seated at %1%", "Already seated message", kNoteValue, false},
    {"MessageAlreadyWaiting", "You are already in the waiting list for %1%", "Already waiting message", kNoteValue, false},
    {"MessageNotWaiting", "You are not in the waiting list for %1%", "Not waiting message", kNoteValue, false},
    {"MessageRegistered", "You are registered for %1% in position %2% of %3%.", "Registered message", kNoteValues, false},
    {"MessageOverflow", "Warning: %1% is full with %2% players. You are registered in the overflow at #%3%.", "Overflow message", kNoteValues, false},
    {"MessageGameOffline", "%1% will be taken offline when current game finishes.", "Game offline message", kNoteValue, false},
    {"MessageUnknownPlayer", "Unknown player: %1%", "Unknown player message", kNoteValue, false},
    {"MessageTableClosed", "This table is closed", "Table closed message", "", false},
    {"MessageMismatch", "Client/Server version mismatch. Click your browser's refresh button or clear your browser's cache/temporary files to force a new client download.", "Mismatch message", "", false},
    {"MessageMaxConnections", "Maximum number of connections reached", "Maximum connections message", "", false},
    {"MessageMaxLoginAttempts", "Bad password maximum reached. Try again after 5 minutes.", "Maximum login attempts message", "", false},
    {"MessageNoSave", "Your settings could not be saved", "No save message", "", true},
    {"MessageConnectionError", "Connection error. Refresh your browser page and login again.", "Connection error message", "", false},
    {"MessageSessionExpired", "Session expired. Refresh your browser page and login again.", "Session expired message", "", false},
    {"MessageSessionError", "Session error. Refresh your browser page and login again.", "Session error message", "", false},
    {"MessageReplayNoHands", "No hands are available to replay", "Replay no hands message", "", true},
    {"MessageCanReenter", "Late registration is still available for this re-entry tournament:<br><br>%1%", "Can reenter message", kNoteValue, false},
    // 28. Player Notes
    {"NoteBlockChat", "Block Chat", "Block chat caption", "", true},
    {"NoteBlock", "Block", "Block caption", "", true},
    {"NoteColor", "Color", "Color caption", "", true},
    {"NoteDelete", "Delete", "Delete caption", "", true},
    {"NoteEdit", "Edit", "Edit caption", "", true},
    {"NoteEditLabel", "Edit Label", "Edit label caption", "", true},
    {"NoteLabel", "Label", "Label caption", "", true},
    {"NoteNone", "None", "None caption", "", true},
    {"NoteNote", "Note", "Note caption", "", true},
    {"NotePlayer", "Player", "Player caption", "", true},
    {"NoteTitle", "Player Notes", "Dialog caption", "", true},
    // 29. Password Dialog
    {"PasswordTitle", "Password", "Dialog caption", "", true},
    {"PasswordPrompt", "Password for %1%:", "Prompt label", kNoteValue, true},
    {"PasswordBad", "Password is incorrect for %1%", "Bad message", kNoteValue, true},
    // 30. Pause Code Dialog
    {"PauseCodeTitle", "Pause/Resume Code:", "Dialog caption", "", true},
    {"PauseCodeDisabled", "Pause/Resume Code feature is not enabled for %1%", "Disabled message", kNoteValue, false},
    {"PauseCodeIncorrect", "Pause/Resume Code is incorrect.", "Incorrect message", "", false},
    // 31. Player Actions
    {"PlayerActionAddOn", "Add-on", "Add-on action caption", "", true},
    {"PlayerActionAllIn", "All-in", "All-in action caption", "", true},
    {"PlayerActionBet", "Bet", "Bet action caption", "", true},
    {"PlayerActionBlind", "Post Blind", "Blind action caption", "", true},
    {"PlayerActionBringIn", "Bring in", "Bring in action caption", "", true},
    {"PlayerActionCall", "Call", "Call action caption", "", true},
    {"PlayerActionCheck", "Check", "Check action caption", "", true},
    {"PlayerActionFold", "Fold", "Fold action caption", "", true},
    {"PlayerActionAnte", "Post Ante", "Ante action caption", "", true},
    {"PlayerActionBB", "Post BB", "Big blind action caption", "", true},
    {"PlayerActionSB", "Post SB", "Small blind action caption", "", true},
    {"PlayerActionSBBB", "Post SB+BB", "Small and big blind action caption", "", true},
    {"PlayerActionRaise", "Raise", "Raise action caption", "", true},
    {"PlayerActionRebuy", "Rebuy", "Rebuy action caption", "", true},
    {"PlayerActionReserved", "Reserved", "Reserved action caption", "", true},
    {"PlayerActionSit", "Sitting Out", "Sit action caption", "", true},
    {"PlayerActionStraddle", "Straddle", "Straddle action caption", "", true},
    {"PlayerActionWait", "Wait for BB", "Wait action caption", "", true},
    // 32. Player Profile Dialog
    {"PlayerProfile", "Show Profile", "Profile caption", "", true},
    {"PlayerNotes", "Notes", "Notes caption", "", true},
    {"PlayerSearch", "Search", "Search caption", "", true},
    // 33. Player Search Dialog
    {"SearchTitle", "Player Search", "Dialog caption", "", true},
    {"SearchName", "Player name:", "Name label", "", true},
    {"SearchNoName", "No player name specified", "No name message", "", false},
    {"SearchLogged", "%1% is logged in", "Logged message", kNoteValue, false},
    {"SearchNotLogged", "%1% is not logged in", "Not logged message", kNoteValue, false},
    {"SearchRing", "Ring Games", "Ring caption", "", false},
    {"SearchTrny", "Tournaments", "Tournament caption", "", false},
    {"SearchWaiting", "In waiting list for %1%", "Waiting message", kNoteValue, false},
    {"SearchSeated", "Seated at %1%", "Seated caption", kNoteValue, false},
    {"SearchNone", "none", "None caption", "", false},
    // 34. Replay Dialog
    {"ReplayTitle", "Replay", "Dialog caption", "", true},
    {"ReplayPots", "Pots:", "Pots label", "", true},
    {"ReplayTotal", "Total:", "Total label", "", true},
    {"ReplayRake", "Rake:", "Rake label", "", true},
    {"ReplayRabbit", "Rabbit:", "Rabbit label", "", true},
    // 35. Reserved Accounts
    {"ReservedAdmin", "Administrator", "Admin reserved name", "", false},
    {"ReservedDealer", "Dealer", "Dealer reserved name", "", true},
    {"ReservedSystem", "System", "System reserved name", "", true},
    // 36. Rotate Seats Dialog
    {"RotateTitle", "Rotate Seats", "Dialog caption", "", true},
    {"RotateStatus", "Rotate Status: %1%", "Status caption", kNoteValue, true},
    {"RotateHere", "Rotate here", "Here caption", "", true},
    {"RotateCW", "Clockwise", "Clockwise caption", "", true},
    {"RotateCCW", "Counter-clockwise", "Counter-clockwise caption", "", true},
    {"RotateReset", "Reset", "Reset caption", "", true},
    // 37. Rules for 6+Hold'em
    {"H6Caption", "6+Hold'em Rules", "Dialog caption", "", true},
    {"H6Rule1", "* Deuces to fives removed from card deck", "Rule 1 rules line", "", true},
    {"H6Rule2", "* Flush beats a full house", "Rule 2 rules line", "", true},
    {"H6Rule3", "* Ace plays low in the A-6-7-8-9 straight", "Rule 3 rules line", "", true},
    {"H6Rule4", "* Every player posts an ante", "Rule 4 rules line", "", true},
    {"H6Rule5", "* The button posts a button blind", "Rule 5 rules line", "", true},
    {"H6NoShow", "Do not show these rules again", "No show rules line", "", true},
    // 38. Site News / FAQ Dialogs
    {"NewsTitle", "Site News", "News dialog caption", "", true},
    {"NewsNone", "No news is currently available", "No news message", "", false},
    {"FAQTitle", "FAQ", "FAQ dialog caption", "", true},
    {"FAQNone", "No FAQ is currently available", "No FAQ message", "", false},
    // 39. Site Password Form
    {"SitePWWelcome", "Welcome to %1%", "Welcome title", kNoteSite, false},
    {"SitePWMessage", "This is a private server. Enter the site password to continue.", "Form text", "", false},
    {"SitePWPrompt", "Site password:", "Prompt label", "", false},
    {"SitePWButton", "Send", "Button caption", "", false},
    {"SitePWIncorrect", "Site Password is incorrect", "Incorrect message", "", false},
    // 40. Sound Effects Dialog
    {"SoundTitle", "Sound Effects", "Dialog caption", "", true},
    {"SoundBeep", "Beep sounds", "Beep checkbox caption", "", true},
    {"SoundBet", "Bet sounds", "Bet checkbox caption", "", true},
    {"SoundCard", "Card sounds", "Card checkbox caption", "", true},
    {"SoundCheck", "Check sounds", "Check checkbox caption", "", true},
    {"SoundPot", "Pot sounds", "Pot checkbox caption", "", true},
    {"SoundLogin", "Login sounds", "Login checkbox caption", "", true},
    {"SoundVolume", "Volume", "Volume checkbox caption", "", true},
    // 41. Start Code Dialog
    {"StartCodeTitle", "Start Code:", "Dialog caption", "", true},
    {"StartCodeNoReg", "%1% is not currently registering players.", "No registration message", kNoteValue, false},
    {"StartCodeNoMin", "At least 2 players must register before tournament can be started.", "No minimum message", "", false},
    {"StartCodeNoWait", "Ring table is not in waiting mode.", "No wait message", "", false},
    {"StartCodeDisabled", "Start Code feature is not enabled for %1%", "Disabled message", kNoteValue, false},
    {"StartCodeIncorrect", "Start Code is incorrect.", "Incorrect message", "", false},
    // 42. Statistics
    {"StatsHandsDealt", "Hands dealt:", "Hands dealt statistics label", "", false},
    {"StatsFlopsSeen", "Flops seen:", "Flops seen statistics label", "", false},
    {"StatsPotsWon", "Pots won:", "Pots won statistics label", "", false},
    {"StatsNetChips", "Net chips:", "Net chips statistics label", "", false},
    {"StatsTime", "Time:", "Time statistics label", "", false},
    {"StatsRunningTime", "Running time:", "Running time statistics label", "", false},
    {"StatsLevelNum", "Level number:", "Level number statistics label", "", false},
    {"StatsNextBlinds", "Next blinds:", "Next blinds statistics label", "", false},
    {"StatsRemaining", "Players remaining:", "Remaining statistics label", "", false},
    {"StatsLargestStack", "Largest stack:", "Largest stack statistics label", "", false},
    {"StatsAverageStack", "Average stack:", "Average stack statistics label", "", false},
    {"StatsSmallestStack", "Smallest stack:", "Smallest stack statistics label", "", false},
    {"StatsYourStack", "Your stack:", "Your stack statistics label", "", false},
    {"StatsYourRank", "Your rank:", "Your rank statistics label", "", false},
    {"StatsNextLevel", "Next level:", "Next level statistics label", "", false},
    {"StatsNextBreak", "Next break:", "Next break statistics label", "", false},
    {"StatsRebuys", "Rebuys:", "Rebuys statistics label", "", false},
    {"StatsAddOns", "Add-ons:", "Add-ons statistics label", "", false},
    {"StatsKnockouts", "Knockouts:", "Knockouts statistics label", "", false},
    {"StatsBounties", "Bounties:", "Bounties statistics label", "", false},
    // 43. Suspend Dialog
    {"SuspendTitle", "Suspend Account", "Dialog caption", "", true},
    {"SuspendText", "Suspend my account from play for:", "Text message", "", true},
    {"SuspendDays", "Days:", "Days label", "", true},
    {"SuspendHours", "Hours:", "Hours label", "", true},
    {"SuspendMinutes", "Minutes:", "Minutes label", "", true},
    {"SuspendCleared", "Suspension cancelled", "Cleared caption", "", false},
    {"SuspendNotice", "Suspension enabled. Reset values to zero before logging out to cancel.", "Notice message", "", false},
    // 44. Table Buttons
    {"TableButtonBBx", "%1%bb", "Big blind multiple button", kNoteValue, true},
    {"TableButtonPot", "Pot", "Pot button", "", true},
    {"TableButtonMin", "Min", "Minimum button", "", true},
    {"TableButtonMax", "Max", "Maximum button", "", true},
    {"TableButtonFold", "Fold", "Fold button", "", true},
    {"TableButtonCheck", "Check", "Check button", "", true},
    {"TableButtonCall", "Call %1%", "Call button", kNoteValue, true},
    {"TableButtonBring", "Bring in %1%", "Bring button", kNoteValue, true},
    {"TableButtonBet", "Bet %1%", "Bet button", kNoteValue, true},
    {"TableButtonRaise", "Raise to %1%", "Raise button", kNoteValue, true},
    {"TableButtonTime", "Request Time: %1%", "Time button", kNoteValue, true},
    {"TableButtonWait", "Wait for BB", "Wait button", "", true},
    {"TableButtonReady", "Ready", "Ready button", "", true},
    {"TableButtonStart", "Start", "Start button", "", true},
    {"TableButtonMuck", "Muck", "Muck button", "", true},
    {"TableButtonShow", "Show", "Show button", "", true},
    {"TableButtonLeave", "Leave", "Leave button", "", true},
    {"TableButtonRebuy", "Rebuy", "Rebuy button", "", true},
    {"TableButtonDoubleRebuy", "Double Rebuy", "Double rebuy button", "", true},
    {"TableButtonSitout", "Sit Out", "Sitout button", "", true},
    {"TableButtonAddChips", "Add Chips", "Add chips button", "", true},
    {"TableButtonChat", "Chat", "Chat button", "", true},
    {"TableButtonPrev", "Prev", "Previous button", "", true},
    {"TableButtonNext", "Next", "Next button", "", true},
    {"TableButtonOnce", "Run Once", "Once button", "", true},
    {"TableButtonTwice", "Run Twice", "Twice button", "", true},
    // 45. Table Captions
    {"TableCaptionTable", "Table", "Table caption", "", true},
    {"TableCaptionLoggedIn", "Logged in as %1%", "Logged in caption", kNotePlayersName, true},
    {"TableCaptionFoldAnyBet", "Fold to any bet", "Fold any bet caption", "", true},
    {"TableCaptionAwayHand", "Sit out next hand", "Away hand caption", "", true},
    {"TableCaptionAwayBlind", "Sit out next blind", "Away blind caption", "", true},
    {"TableCaptionChatText", "Chat:", "Chat text caption", "", true},
    {"TableCaptionChop", "ICM Chop (%1%/%2%)", "Chop caption", "", false},
    {"TableCaptionEndBreak", "End break early (%1%/%2%)", "End break caption", kNoteValues, false},
    {"TableCaptionNextCallAny", "Call any", "Next call any caption", "", true},
    {"TableCaptionNextCallAnyCheck", "Call any / Check", "Next call any check caption", "", true},
    {"TableCaptionNextCheckFold", "Check / Fold", "Next check fold caption", "", true},
    {"TableCaptionNextCheck", "Check", "Next check caption", "", true},
    {"TableCaptionNextFold", "Fold", "Next fold caption", "", true},
    {"TableCaptionNextCall", "Call", "Next call caption", "", true},
    {"TableCaptionShowChat", "Show chat", "Show chat caption", "", true},
    {"TableCaptionShowStats", "Show statistics", "Show statistics caption", "", true},
    {"TableCaptionStatistics", "Statistics", "Statistics caption", "", true},
    {"TableCaptionStraddle", "Straddle", "Straddle caption", "", true},
    {"TableCaptionTime", "Time", "Time caption", "", true},
    {"TableCaptionTotal", "Total", "Total caption", "", true},
    {"TableCaptionRake", "Rake: %1%", "Rake caption", kNoteValue, true},
    {"TableCaptionRunTwice", "Run it twice", "Run twice caption", "", true},
    {"TableCaptionFlipCards", "Flip cards", "Flip cards caption", "", true},
    // 46. Table Info Captions
    {"InfoTitle", "Information", "Dialog caption", "", true},
    {"InfoGeneral", "General", "General caption", "", true},
    {"InfoChat", "Chat", "Chat caption", "", true},
    {"InfoStats", "Stats", "Statistics caption", "", true},
    {"InfoHistory", "History", "History caption", "", true},
    {"InfoMoveChat", "Move chat to info window", "Move chat caption", "", true},
    {"InfoSuspendChat", "Suspend chat", "Suspend chat caption", "", true},
    {"InfoHistoryOf", "%1% of %2%", "History of caption", kNoteValues, true},
    // 47. Table Menu
    {"TableMenuChatInfo", "Extended chat / info", "Chat information menu item", "", true},
    {"TableMenuAddChips", "Add more chips", "Add chips menu item", "", true},
    {"TableMenuRefresh", "Refresh table", "Refresh menu item", "", true},
    {"TableMenuRotate", "Rotate seats", "Rotate menu item", "", true},
    {"TableMenuReplay", "Replay hand", "Replay menu item", "", true},
    {"TableMenuWindowSize", "Window size", "Window size menu item", "", true},
    {"TableMenuSettings", "Table settings", "Settings menu item", "", true},
    {"TableMenuLeave", "Leave", "Leave menu item", "", true},
    {"TableMenuLeaveSeat", "Leave seat", "Leave seat menu item", "", true},
    {"TableMenuLeaveTable", "Leave table", "Leave table menu item", "", true},
    {"TableMenuLeaveTourney", "Resign from tournament", "Leave tournament menu item", "", true},
    {"TableMenuHeaderAnte", "Ante", "Header ante menu item", "", true},
    {"TableMenuHeaderBlinds", "Blinds", "Header blinds menu item", "", true},
    {"TableMenuHeaderHand", "Hand", "Header hand menu item", "", true},
    {"TableMenuHeaderStakes", "Stakes", "Header stakes menu item", "", true},
    // 48. Table Messages
    {"TableMessageWaiting", "Waiting for Big Blind", "Waiting table message", "", false},
    {"TableMessagePosition", "Your waiting list position is #%1%", "Position table message", kNoteValue, false},
    {"TableMessageJoin", "Join waiting list in lobby window", "Join table message", "", false},
    {"TableMessageClick", "Click an empty seat to join this table", "Click table message", "", false},
    {"TableMessageRegister", "Register for tournament in lobby window", "Register table message", "", false},
    {"TableMessageBreak", "Tournament is on break", "Break table message", "", false},
    {"TableMessagePause", "Table is on pause", "Pause table message", "", false},
    {"TableMessageStartMin", "Waiting for %1% ready players", "Start minimum table message", "", false},
    {"TableMessageSync", "Waiting for other tables", "Sync table message", "", false},
    {"TableMessageMixed", "Mixed game rotation", "Mixed table message", "", true},
    // 49. Table Settings Dialog
    {"TableSettingsTitle", "Table Settings", "Dialog caption", "", true},
    {"TableSettingsFront", "Bring active table to front", "Front message", "", true},
    {"TableSettingsSeat", "Preferred seat", "Seat caption", "", true},
    {"TableSettingsHandHelper", "Show hand helper", "Hand helper caption", "", true},
    {"TableSettingsAutoMuck", "Auto muck losing hands", "Auto muck message", "", true},
    {"TableSettingsCardDeck", "Card deck", "Card deck caption", "", true},
    {"TableSettingsCardDeckTitle", "Card Deck", "Card deck title caption", "", true},
    {"TableSettingsFaceDown", "Face-down card style", "Face-down caption", "", true},
    {"TableSettingsMuteDealer", "Mute dealer chat", "Mute dealer caption", "", true},
    {"TableSettings6Holdem", "Show 6+Hold'em rules", "6+Hold'em rules caption", "", true},
    {"TableSettingsPreFlopBtns", "Pre-flop raise buttons", "Pre-flop buttons caption", "", true},
    {"TableSettingsPostFlopBtns", "Post-flop bet buttons", "Post-flop buttons caption", "", true},
    {"TableSettingsResetBtns", "Reset buttons", "Reset buttons caption", "", true},
    // 50. Tournament Starters
    {"TourneyStartAdmin", "Administrator", "Admin starter name", "", false},
    {"TourneyStartAPI", "API Command", "API starter name", "", false},
    {"TourneyStartCode", "Start Code", "Code starter name", "", false},
    {"TourneyStartFull", "Full Count", "Full starter name", "", false},
    {"TourneyStartOnDemand", "On-Demand Count", "On demand starter name", "", false},
    {"TourneyStartNow", "Start Now Count", "Now starter name", "", false},
    {"TourneyStartRemote", "Remote Administrator", "Remote starter name", "", false},
    {"TourneyStartTimer", "System Timer", "Timer starter name", "", false},
    // 51. Transactions Dialog
    {"TransactionsTitle", "Transactions", "Dialog caption", "", true},
    {"TransactionsDays", "Days:", "Days label", "", true},
    {"TransactionsRefresh", "Refresh", "Refresh caption", "", true},
    {"TransactionsLoading", "Loading ...", "Loading message", "", true},
    {"TransactionsRecords", "Records", "Records caption", "", true},
    {"TransactionsDate", "Date", "Date caption", "", true},
    {"TransactionsCurrency", "Currency", "Currency caption", "", true},
    {"TransactionsChange", "Change", "Change caption", "", true},
    {"TransactionsBalance", "Balance", "Balance caption", "", true},
    {"TransactionsSource", "Source", "Source caption", "", true},
    {"TransactionsPrimary", "Primary", "Primary caption", "", true},
    {"TransactionsSecondary", "Secondary", "Secondary caption", "", true},
    {"TransactionsTicket", "Ticket", "Ticket caption", "", true},
    // 52. Transfer Chips Dialog
    {"TransferTitle", "Transfer Chips", "Dialog caption", "", true},
    {"TransferTitle1", "Transfer Primary Chips", "Title 1 caption", "", true},
    {"TransferTitle2", "Transfer Secondary Chips", "Title 2 caption", "", true},
    {"TransferChips", "Chips:", "Chips label", "", true},
    {"TransferRecipient", "Recipient:", "Recipient label", "", true},
    {"TransferPrompt", "Transfer %1% chips from your account to %2% (%3% from %4%) ?", "Prompt message", kNoteValues, false},
    {"TransferPromptCur", "Transfer %1% from your account to %2% (%3% from %4%) ?", "Prompt currency message", kNoteValues, false},
    {"TransferExceeds", "Specified amount exceeds your account balance", "Exceeds message", "", false},
    {"TransferDisabled", "Chip transfers are currently disabled", "Disabled message", "", false},
    {"TransferDisabledAcct", "Chip transfers are currently disabled for your account", "Disabled account message", "", false},
    {"TransferDisabledRecip", "%1% is currently not allowed to accept chip transfers", "Disabled recipient message", "", false},
    {"TransferYourself", "Cannot transfer chips to yourself", "Yourself message", "", false},
    {"TransferInvalid", "Invalid amount specified", "Invalid caption", "", false},
    {"TransferNoAccount", "Account not found for %1%", "No account message", kNoteValue, false},
    {"TransferComplete", "Transfer complete", "Complete caption", "", false},
    {"TransferReceived", "%1% transferred %2% chips to your account", "Received message", kNoteValues, false},
    {"TransferReceivedCur", "%1% transferred %2% to your account", "Received currency message", kNoteValues, false},
    // 53. Validation Code Dialog
    {"ValCodeMsg1", "A validation code has been sent to your email address. Enter it below to activate your account.", "Message 1 message", "", true},
    {"ValCodeMsg2", "Enter the validation code sent to your email address to reset your password.", "Message 2 message", "", true},
    {"ValCodeSubject", "Account Validation", "Validation e-mail subject", "", false},
    {"ValCodeSubject2", "Password Reset", "Password reset e-mail subject", "", false},
    {"ValCodeDisabled", "Account validation is currently disabled", "Disabled message", "", false},
    {"ValCodeDisabled2", "Password resets are currently disabled", "Disabled 2 message", "", false},
    {"ValCodeActivate", "Enter validation code %1% on the Login dialog to activate your account.", "Activate message", kNoteValue, false},
    {"ValCodeActivate2", "Enter validation code %1% on the Login dialog to reset your password.", "Activate 2 message", kNoteValue, false},
    {"ValCodeReactivate", "Enter the validation code %1% on the login dialog to reactivate your account with the new email address.", "Reactivate message", kNoteValue, false},
    {"ValCodeNew", "Because your email address has changed, a new validation code has been sent to %1%", "New message", kNoteValue, false},
    {"ValCodeError", "An error occurred attempting to send the validation code", "Error message", "", false},
    {"ValCodeBlank", "No validation is pending for this account.", "Blank message", "", false},
    {"ValCodeSent", "A validation code has been sent and must be entered in the login dialog to validate your account.", "Sent message", "", false},
    {"ValCodeSent2", "A validation code has been sent and must be entered in the login dialog to change your password.", "Sent 2 message", "", false},
};

// Ties the rows to the constant that sizes gTexts and ends the loop below. With 1037 rows and the
// constant still at 1036 the last row would get no object; with 1035 rows the loop would read past
// the table. Either way compilation stops here instead. A new row therefore needs the constant,
// its LANG_TEXT line, the later indices and the section spans changed together.
static_assert(std::size(kRows) == kLangTextCount);

// The one storage for all table texts. TLangVar cannot be copied, so the objects are made empty in
// place and defined afterwards. The array never moves or grows, which lets the LangVars pointers,
// the spans in kSections and the entries of LangVarList hold plain addresses into it for the life
// of the process.
TLangVar gTexts[kLangTextCount];

// Runs before main, and before the references below are used: they are constant addresses.
const bool gDefined = [] {
  // Row i defines object i, the same index that LANG_TEXT and kSections use. Globals of one unit
  // are initialised in the order they are written, so gTexts has been constructed by now. There is
  // no such order between units: the initialiser of a global elsewhere may run before this loop
  // and would then find the entries still empty, so it must not read a text.
  for (int i = 0; i < kLangTextCount; ++i)
    gTexts[i].Define(kRows[i].Key, kRows[i].Default, kRows[i].Label, kRows[i].Note, kRows[i].Send);
  // The value carries no information. The lambda has to return something so that the loop can run
  // as the initialiser of a namespace-scope constant, once and without a call from main.
  return true;
}();

// Compares the characters, not the addresses, because the literal is turned into a string_view.
// Being constexpr it can serve in a static_assert, and there an index outside the table is itself
// a compile error: KeyAt(1036, ...) would read behind the last row, which a constant expression
// may not do.
constexpr bool KeyAt(int i, std::string_view key) { return key == kRows[i].Key; }

}  // namespace

// Defines one global pointer after checking that row i really carries that key. For example
// LANG_TEXT(63, AccountBanned) compares "AccountBanned" with kRows[63].Key and then points at
// gTexts[63]. Inserting a row in front makes every later line fail to compile until its index is
// raised by one, so a pointer cannot silently name its neighbour. A const at namespace scope is
// private to its unit unless it was declared extern before, so the declaration in
// settings/LangVars.h has to be visible here.
#define LANG_TEXT(i, key) \
  static_assert(KeyAt(i, #key));  \
  TLangVar* const key = &gTexts[i]

namespace LangVars {

// 1. Language Dialog
LANG_TEXT(0, LanguageTitle);
// The index of this text equals its language number, but a text is not a slot: Language1 is one
// text with six slots of its own. Language1->Value(2) is therefore the name of custom language 1
// as a reader of custom language 2 sees it, and falls back to slot 0 when that slot is blank.
LANG_TEXT(1, Language1);
// In LangVarList a text stands at its index plus the number of its section, because each section
// so far has added one header. This one is text 2 in section 1, so it is entry 3: the header is
// entry 0 and LanguageTitle entry 1.
LANG_TEXT(2, Language2);
LANG_TEXT(3, Language3);
LANG_TEXT(4, Language4);
// Last of the five names. TLangVar has slots 1 to 5 for translations, so a further language would
// need a wider slot array and not just another row here.
LANG_TEXT(5, Language5);
// Index 6 closes the first section, whose span is seven texts from 0. The next section starts at 7
// with a single text, the shortest span in the table.
LANG_TEXT(6, LanguageNote);

// 2. About Dialog
LANG_TEXT(7, AboutTitle);

// 3. Account Balance Dialog
LANG_TEXT(8, BalanceTitle);
// Text 9 in section 3, so entry 12 of the list. Find reaches it only after passing every earlier
// entry, since IndexOf is a linear search; code that knows the name at compile time uses the
// pointer and skips that.
LANG_TEXT(9, BalancePrimary);
LANG_TEXT(10, BalanceSecondary);
LANG_TEXT(11, BalanceAvailable);
LANG_TEXT(12, BalanceInPlay);
// Same default as TableCaptionTotal and TransactionsTitle's neighbours may suggest, yet equal
// wording shares nothing: each row has its own slots, so translating "Total" here leaves the other
// "Total" in English until it is translated too.
LANG_TEXT(13, BalanceTotal);
// Holds the same default as TransactionsTitle at index 992. The two are separate objects, so a new
// wording has to be stored in both if they are meant to stay alike.
LANG_TEXT(14, BalanceTransactions);

// 4. Account Balance Resets
LANG_TEXT(15, BalanceResetsDisabled);
// The whole section has Send false, so none of its seven texts is part of the "Language" packet.
// The server has to pick the slot itself when it writes one of these messages.
LANG_TEXT(16, BalanceResetsExitRing);
LANG_TEXT(17, BalanceResetsUnregTrny);
LANG_TEXT(18, BalanceResetsFinishTrny);
// Takes three values. {"1", "2", "30"} gives "Days: 1", "Hours: 2" and "Minutes: 30" on separate
// lines, because the line-break tags stand in the text. With only two values the last line would
// read "Minutes: %3%", as a placeholder without a value is not removed.
LANG_TEXT(19, BalanceResetsRequests);
// The full stop directly after "%1%" is plain text and stays: {"1000"} ends the sentence with
// "1000.". A value that brought its own full stop would double it.
LANG_TEXT(20, BalanceResetsStarting);
// Index 21 is the last of this section, 15 + 7 - 1. Its sentence differs from
// BalanceResetsStarting but takes the same single amount.
LANG_TEXT(21, BalanceResetsComplete);

// 5. Account Dialog
LANG_TEXT(22, AccountNew);
// From AccountNew at 22 to AccountPWError at 47 every row is sent to the client. From 48 on the
// rows are kept on the server, with AccountPWMin as the one exception.
LANG_TEXT(23, AccountChange);
LANG_TEXT(24, AccountPlayer);
// Labels such as this one keep their colon inside the text, so code that adds one itself would
// show two. A translation has to bring its own colon as well.
LANG_TEXT(25, AccountPlayerDesc);
LANG_TEXT(26, AccountReal);
LANG_TEXT(27, AccountRealDesc);
LANG_TEXT(28, AccountGender);
LANG_TEXT(29, AccountMale);
// The two genders and AccountUnspecified are three independent texts. Nothing here links them to a
// stored gender value, so the mapping has to be made by whoever picks the pointer.
LANG_TEXT(30, AccountFemale);
LANG_TEXT(31, AccountUnspecified);
LANG_TEXT(32, AccountEmail);
LANG_TEXT(33, AccountEmailDesc);
LANG_TEXT(34, AccountAvatar);
LANG_TEXT(35, AccountAvatarDesc);
LANG_TEXT(36, AccountLocation);
LANG_TEXT(37, AccountLocationDesc);
// Built-in default is empty, as in the four rows that follow. Value(1) with a blank slot 1 falls
// back to slot 0 and so is empty as well, and SameAsSlot0(1) is true. Code that shows the field
// has to cope with an empty label.
LANG_TEXT(38, AccountCustom1);
LANG_TEXT(39, AccountCustom2);
LANG_TEXT(40, AccountCustom3);
LANG_TEXT(41, AccountCustom4);
// Custom field 5 sits at index 42, that is 37 + 5. The five keys are consecutive, but they are
// reached by name: code that needs a field by number still has to choose among five pointers or
// build the key and look it up.
LANG_TEXT(42, AccountCustom5);
LANG_TEXT(43, AccountPWSelect);
LANG_TEXT(44, AccountPWConfirm);
LANG_TEXT(45, AccountPWDesc);
LANG_TEXT(46, AccountPWDesc2);
LANG_TEXT(47, AccountPWError);
// Takes the lower limit first and the upper one second: {"3", "12"} gives "from 3% to 12%" only if
// the value carried a percent sign, and plainly "from 3 to 12" as it stands, since the percent
// signs around the digit belong to the placeholder and vanish with it.
LANG_TEXT(48, AccountNameLengths);
LANG_TEXT(49, AccountNameChar);
// Starts with its placeholder, so the filled text begins with the value itself. A name is inserted
// as written, without capitalising or quoting.
LANG_TEXT(50, AccountNameReserved);
LANG_TEXT(51, AccountRealNameLength);
LANG_TEXT(52, AccountLocationLength);
LANG_TEXT(53, AccountPWLength);
// Sent to the client, unlike the rows on both sides of it. The slot is the raw text, so "%1%" is
// still in it when it is read with Value or View; only the Fill family puts a number there.
LANG_TEXT(54, AccountPWMin);
// The limit of 254 is typed into the sentence and is not a placeholder. Changing the limit that is
// enforced means changing this default and every translation of it.
LANG_TEXT(55, AccountEmailLength);
LANG_TEXT(56, AccountEmailBad);
LANG_TEXT(57, AccountDisabled);
// The name, real name and location messages are three texts with nearly the same wording. There is
// no shared base text with a placeholder, so a change of tone has to be made three times.
LANG_TEXT(58, AccountBadName);
LANG_TEXT(59, AccountBadRealName);
LANG_TEXT(60, AccountBadLocation);
LANG_TEXT(61, AccountUpdated);
LANG_TEXT(62, AccountCreated);
LANG_TEXT(63, AccountBanned);
// Without an end time and therefore without placeholders. AccountSuspendedUntil is the counterpart
// that takes one; handing values to this text would change nothing, since there is nowhere to
// insert them.
LANG_TEXT(64, AccountSuspended);
// Needs four values in this order: end time, days, hours, minutes. {"T", "2", "5", "30"} gives
// "until T UTC:" and then three lines with 2, 5 and 30. The word UTC is fixed in the text, so the
// time supplied has to be in UTC.
LANG_TEXT(65, AccountSuspendedUntil);
LANG_TEXT(66, AccountKeyExpired);
LANG_TEXT(67, AccountNoKey);
LANG_TEXT(68, AccountBadPW);
LANG_TEXT(69, AccountDupeIP);
LANG_TEXT(70, AccountDupePC);
// The address is the first and only value. Where the message is shown as markup, FillMarkup keeps
// an address containing characters such as "<" or "&" from being read as tags; plain Fill inserts
// them unchanged.
LANG_TEXT(71, AccountDupeEmail);
LANG_TEXT(72, AccountDupeName);
// Quotes the button "Resend Validation Code", which is the default of LoginResendVC. The wording
// is copied and not looked up, so renaming or translating that caption means editing this sentence
// in the same slot too.
LANG_TEXT(73, AccountNoVal);
LANG_TEXT(74, AccountBadVal);
LANG_TEXT(75, AccountNoNew);
// The last of 55 account texts: 22 + 55 - 1 = 76. It is in section 5, which makes it entry 81 of
// LangVarList.
LANG_TEXT(76, AccountLogged);

// 6. Add Chips Dialog
LANG_TEXT(77, ChipsTitle);
// The first six texts of this section are captions and are sent. Of the eleven messages after them
// only ChipsRebuy is, so seven of the seventeen rows count towards kLangSentCount.
LANG_TEXT(78, ChipsMin);
LANG_TEXT(79, ChipsMax);
LANG_TEXT(80, ChipsOther);
// Same default as BuyInAuto at index 123, in a different dialog. A translator meets the phrase
// twice and may render the two differently.
LANG_TEXT(81, ChipsAuto);
LANG_TEXT(82, ChipsInvalid);
LANG_TEXT(83, ChipsNoRebuys);
LANG_TEXT(84, ChipsRebuyExpired);
// A question with the fee in brackets: {"500"} gives "deduct the rebuy fee (500) from your
// account?". The brackets are part of the text, so the value is passed without them.
LANG_TEXT(85, ChipsRebuy);
LANG_TEXT(86, ChipsRebuyEnded);
LANG_TEXT(87, ChipsAddOnEnded);
// Names the Chips icon in words. Like the other texts without placeholders it can be read with
// View, which hands back the stored characters without a copy.
LANG_TEXT(88, ChipsOption);
// One value, the balance, although the sentence also speaks of a requirement. The requirement is
// not quoted as a number, so a second value would simply find no placeholder.
LANG_TEXT(89, ChipsRebuyBalance);
// The threshold stands in brackets at the end, with no full stop after it. {"1500"} gives
// "(1500)"; the punctuation is exactly what the slot holds, as the fill adds none.
LANG_TEXT(90, ChipsRebuyStack);
LANG_TEXT(91, ChipsRebuyMin);
// The value is a count of rebuys here, not an amount of chips as in ChipsRebuyStack two lines
// above. Both reach the fill as strings, so a mix-up would not be noticed by the compiler.
LANG_TEXT(92, ChipsRebuyMax);
LANG_TEXT(93, ChipsAddOnMax);

// 7. Chop Dialog
LANG_TEXT(94, ChopCaption);
// Text 95 in section 7, hence entry 102 of the list. The section's eight captions are all sent, so
// the client receives them in whatever the slots hold at session start.
LANG_TEXT(95, ChopPlace);
LANG_TEXT(96, ChopPayout);
LANG_TEXT(97, ChopPlayer);
LANG_TEXT(98, ChopStack);
LANG_TEXT(99, ChopChop);
LANG_TEXT(100, ChopAccept);
// Ends the span that starts at 94 with eight texts. ChopAccept and ChopDecline are two keys and
// not one text with a placeholder, so each can be worded freely.
LANG_TEXT(101, ChopDecline);

// 8. Arrange Windows Dialog
LANG_TEXT(102, ArrangeTitle);
// The smallest kind of section: four captions from 102 to 105, all sent. Adding a fifth would move
// every text from MouseOverSeat on by one, in the LANG_TEXT lines as well as in the spans.
LANG_TEXT(103, ArrangeLobby);
LANG_TEXT(104, ArrangeCascade);
LANG_TEXT(105, ArrangeTile);

// 9. Avatar Mouseover
LANG_TEXT(106, MouseOverSeat);
// Default in lower case, and it stays that way, because no getter changes the case. A language
// that needs no word here should store "%blank%" and not an empty text: in slots 1 to 5 an empty
// one falls back to "from", while "%blank%" shows nothing.
LANG_TEXT(107, MouseOverFrom);
LANG_TEXT(108, MouseOverChips);
LANG_TEXT(109, MouseOverTimeBank);
// "Away", "Title", "Level" and "Bounty" are bare words without a colon. Whatever separates them
// from the value beside them has to come from the code that lays out the line.
LANG_TEXT(110, MouseOverAway);
LANG_TEXT(111, MouseOverTitle);
LANG_TEXT(112, MouseOverLevel);
LANG_TEXT(113, MouseOverBounty);

// 10. Buy-In Dialog
LANG_TEXT(114, BuyInTitle);
// {"30", "Table 1"} gives "within 30 seconds to accept a seat at Table 1". A translation may name
// the table first by writing "%2%" ahead of "%1%": the numbers, not the order in the sentence,
// decide which value goes where.
LANG_TEXT(115, BuyInMessage);
LANG_TEXT(116, BuyInSeconds);
LANG_TEXT(117, BuyInTourney);
// The caption and its amount are one text, so a language can put the number before the words.
// Compare BuyInMin and BuyInMax, which are words alone.
LANG_TEXT(118, BuyInTotal);
LANG_TEXT(119, BuyInBalance);
LANG_TEXT(120, BuyInMin);
LANG_TEXT(121, BuyInMax);
LANG_TEXT(122, BuyInOther);
LANG_TEXT(123, BuyInAuto);
LANG_TEXT(124, BuyInRathole);
// Pairs with BuyInMessageMax. Each takes one amount and nothing says which limit was broken except
// the choice of pointer, so the two must not be exchanged.
LANG_TEXT(125, BuyInMessageMin);
LANG_TEXT(126, BuyInMessageMax);
// Not sent, while the captions around it are. BuyInNoTicket is the other server-side text of this
// section, which leaves 18 of its 20 rows for the packet.
LANG_TEXT(127, BuyInChips);
LANG_TEXT(128, BuyInTicket);
// BuyInTicket, this text and BuyInUseTicket each take one value but say different things about it:
// what is required, what the player holds, and what can be chosen.
LANG_TEXT(129, BuyInHasTicket);
LANG_TEXT(130, BuyInNoTicket);
LANG_TEXT(131, BuyInSelect);
LANG_TEXT(132, BuyInUseTicket);
// Price first, balance second: {"100", "2500"} gives "Pay 100 from balance 2500". Swapping the two
// still yields a readable sentence, so a wrong order is easy to miss in a test that only looks for
// leftover percent signs.
LANG_TEXT(133, BuyInPay);

// 11. Cards
LANG_TEXT(134, CardsAce);
// Singular and plural alternate through the section, in the order ace, deuce, three and so on up
// to king. The singular of the rank counted k from 0 is at 134 + 2 * k and its plural one higher:
// ace is 134 and 135, king is 158 and 159.
LANG_TEXT(135, CardsAces);
LANG_TEXT(136, CardsDeuce);
LANG_TEXT(137, CardsDeuces);
LANG_TEXT(138, CardsThree);
LANG_TEXT(139, CardsThrees);
LANG_TEXT(140, CardsFour);
LANG_TEXT(141, CardsFours);
LANG_TEXT(142, CardsFive);
LANG_TEXT(143, CardsFives);
LANG_TEXT(144, CardsSix);
LANG_TEXT(145, CardsSixes);
// The plural is stored in full and not made by adding an "s", which would give "Sixs". It also
// lets a translation use any form it needs for more than one card.
LANG_TEXT(146, CardsSeven);
LANG_TEXT(147, CardsSevens);
LANG_TEXT(148, CardsEight);
LANG_TEXT(149, CardsEights);
LANG_TEXT(150, CardsNine);
// Index 151 is 134 + 2 * 8 + 1, the plural of the ninth rank counted from 1. An insertion inside
// this section would break that pairing of even and odd positions, so new texts belong behind
// CardsKings.
LANG_TEXT(151, CardsNines);
LANG_TEXT(152, CardsTen);
LANG_TEXT(153, CardsTens);
LANG_TEXT(154, CardsJack);
LANG_TEXT(155, CardsJacks);
LANG_TEXT(156, CardsQueen);
LANG_TEXT(157, CardsQueens);
LANG_TEXT(158, CardsKing);
// The 26th card text, two for each of the 13 ranks. Suits have no row in this section.
LANG_TEXT(159, CardsKings);

// 12. Connection Dialog
LANG_TEXT(160, ConnectTitle);
// Together with ConnectTitle the only row of this section that is sent. The other nine have Send
// false, so the packet never carries them.
LANG_TEXT(161, ConnectRetry);
LANG_TEXT(162, ConnectRotate);
// The three dots are part of the text, with a space in front of them. TransactionsLoading follows
// the same pattern.
LANG_TEXT(163, ConnectMessage);
LANG_TEXT(164, ConnectError);
LANG_TEXT(165, ConnectError4000);
// The four numbered errors stand side by side at 165 to 168, and the number is part of the key. It
// does not occur in the text, so a player sees the words only, unless the caller adds the number.
LANG_TEXT(166, ConnectError4001);
LANG_TEXT(167, ConnectError4002);
LANG_TEXT(168, ConnectError4003);
LANG_TEXT(169, ConnectHTTPMax);
// Two HTTP limits follow the numbered websocket errors. The one with IP in its key names the limit
// for a single address, this one the limit as a whole.
LANG_TEXT(170, ConnectHTTPMaxIP);

// 13. Contact Dialog
LANG_TEXT(171, ContactTitle);
// Holds an apostrophe as a plain character. XmlEscape is applied by FillMarkup to the values and
// not to the text, so what stands in a slot is passed on exactly as typed.
LANG_TEXT(172, ContactEmail);
LANG_TEXT(173, ContactWeb);
// Index 174 ends the section. It is the sentence for the case that there is neither an e-mail nor
// a web site to show, and it is sent like the three captions before it.
LANG_TEXT(174, ContactNone);

// 14. Dealer Chat
LANG_TEXT(175, DealerBreakBegin);
// Differs from DealerBreakBegin by the words "at all tables" at its end. Both start with the
// number of minutes: {"5"} gives "5 minute break will begin ...".
LANG_TEXT(176, DealerBreakBeginAll);
// Here the number comes last. Because plain text comes before it, the text is cut into two
// segments, the words and the placeholder, and a fill appends the words and then the value.
LANG_TEXT(177, DealerBreakMinutes);
// The hash sign is plain text: {"Player1", "3"} gives "Player1 finishes tournament in place #3".
// The value is the bare number, otherwise the hash would appear twice.
LANG_TEXT(178, DealerFinishes);
LANG_TEXT(179, DealerGameChoice);
// The pause and restart notices come in pairs, one naming the Administrator and one the pause
// code. The initiator is fixed in each sentence, so choosing the pointer is choosing the
// initiator.
LANG_TEXT(180, DealerGamePaused);
LANG_TEXT(181, DealerGamePausedCode);
LANG_TEXT(182, DealerGameRestarted);
LANG_TEXT(183, DealerGameRestartedCode);
LANG_TEXT(184, DealerHandCancelled);
// Begins a pair with DealerHasActivated. Both take just the player, and neither says how much time
// was left or added.
LANG_TEXT(185, DealerHasTimedOut);
LANG_TEXT(186, DealerHasActivated);
LANG_TEXT(187, DealerBustedRebuy);
LANG_TEXT(188, DealerChopAuto);
LANG_TEXT(189, DealerChopAccepted);
LANG_TEXT(190, DealerChopDeclined);
// The 30 seconds are written out in the sentence. If the pause is ever given a different length,
// the default and its translations have to follow by hand, as there is no placeholder to carry the
// number.
LANG_TEXT(191, DealerChopPause);
LANG_TEXT(192, DealerDisconnect);
LANG_TEXT(193, DealerEndBreak);
// "Re-entry" and "late registration" are two texts with the same single value. DealerLateRegNew a
// few lines below is the second one.
LANG_TEXT(194, DealerLateReenter);
LANG_TEXT(195, DealerLateRegEnded);
// Three different endings of late registration follow one another: the period is over, the
// tournament is full, payouts have started. None takes a value, so the same line serves every
// table and can be kept until LanguageTextChanges moves on.
LANG_TEXT(196, DealerLateRegFull);
LANG_TEXT(197, DealerLateRegMoney);
LANG_TEXT(198, DealerLateRegNew);
LANG_TEXT(199, DealerMainPot);
// Pot names come in threes: plain, high and low. The group appears for the main pot, the side pot
// and the simple pot, nine texts that can themselves serve as values for other dealer lines.
LANG_TEXT(200, DealerMainPotHi);
LANG_TEXT(201, DealerMainPotLo);
// {"NL Hold'em", "3", "8"} gives "NL Hold'em, 3 of 8". The comma follows the first value directly,
// so the value must not end in a space.
LANG_TEXT(202, DealerMixedCount);
// The word "Table" is part of the sentence, so the value is just what follows it: {"Player1", "4"}
// gives "Player1 moved from Table 4". DealerMovedTo takes its values the same way.
LANG_TEXT(203, DealerMovedFrom);
LANG_TEXT(204, DealerMovedTo);
LANG_TEXT(205, DealerNewBlinds);
// Two spaces separate the parts: {"10/20", "5"} gives "New Blinds: 10/20  Ante: 5". Fills copy the
// plain runs byte for byte, so the wide gap survives. When there is no ante DealerNewBlinds is the
// text to use, since an empty second value would still leave "Ante: " behind.
LANG_TEXT(206, DealerNewBlindsAnte);
LANG_TEXT(207, DealerNewStakes);
// The stakes form of DealerNewBlindsAnte, with the same two values and the same double space. Both
// the row and this line have to spell the key alike, or the assert in LANG_TEXT fails.
LANG_TEXT(208, DealerNewStakessAnte);
LANG_TEXT(209, DealerNewMixGame);
LANG_TEXT(210, DealerNewShootout);
LANG_TEXT(211, DealerNoLow);
// A single lower-case word meant to be put into another line. A value is never scanned for
// placeholders, so any such fragment has to be complete before it is inserted.
LANG_TEXT(212, DealerOwn);
LANG_TEXT(213, DealerPlaysAfter);
LANG_TEXT(214, DealerPot);
LANG_TEXT(215, DealerPotHi);
LANG_TEXT(216, DealerPotLo);
// The rebuy notices describe three moments: the period is about to end, it has ended, and it was
// terminated. They carry no values, so nothing but the pointer distinguishes them.
LANG_TEXT(217, DealerRebuyEnding);
LANG_TEXT(218, DealerRebuyEnded);
LANG_TEXT(219, DealerRebuys);
LANG_TEXT(220, DealerRebuySync);
LANG_TEXT(221, DealerRebuyTerminated);
// Has the word "chips" behind the amount, while DealerRefundedCurrency ends with the amount.
// {"Player1", "200"} gives "Player1 refunded 200 chips" here and "Player1 refunded 200" there, so
// a currency sign must come with the value in the second case.
LANG_TEXT(222, DealerRefundedChips);
LANG_TEXT(223, DealerRefundedCurrency);
LANG_TEXT(224, DealerAddOn);
LANG_TEXT(225, DealerAddOnBegin);
// The length of the break is part of this sentence. DealerAddOnBegin is the wording that leaves it
// open.
LANG_TEXT(226, DealerAddOnBeginMin);
LANG_TEXT(227, DealerRemoved);
LANG_TEXT(228, DealerResigned);
// Four texts cover a run-it-twice question: not enough cards, refused, being asked, agreed. They
// have no placeholder for the player who answered.
LANG_TEXT(229, DealerRunTwiceCards);
LANG_TEXT(230, DealerRunTwiceNo);
LANG_TEXT(231, DealerRunTwiceWait);
LANG_TEXT(232, DealerRunTwiceYes);
// The name is an address and is followed by a comma: {"Player1", "15"} gives "Player1, you have 15
// seconds to act". DealerSecondsRebuy takes its two values in the same order.
LANG_TEXT(233, DealerSecondsAct);
LANG_TEXT(234, DealerSecondsRebuy);
LANG_TEXT(235, DealerShows);
LANG_TEXT(236, DealerShowsFold);
// The brackets around the third value are in the text. Without anything to put there DealerShows
// is the right choice, as an empty third value would leave "()" at the end.
LANG_TEXT(237, DealerShowsHand);
// Four values, the high hand third and the low hand fourth: {"Player1", "cards", "a Flush", "8
// low"} gives "Player1 shows cards (Hi: a Flush  Lo: 8 low)". The double space before "Lo:" comes
// from the text.
LANG_TEXT(238, DealerShowsHandHiLo);
// Has three values like DealerShowsHand, but prints "Lo: " before the third. The same list of
// values fits both, and only the text tells the reader which kind of hand is meant.
LANG_TEXT(239, DealerShowsHandRazz);
LANG_TEXT(240, DealerSidePot);
LANG_TEXT(241, DealerSidePotHi);
LANG_TEXT(242, DealerSidePotLo);
// Laid out like DealerWinsHand: who, how much, which pot in brackets, with what. Because the
// numbering is the same, one list of values can be built first and the verb chosen afterwards by
// picking the pointer.
LANG_TEXT(243, DealerSplits);
LANG_TEXT(244, DealerStartingHand);
LANG_TEXT(245, DealerStartingTourney);
LANG_TEXT(246, DealerStartingNewGame);
// The stud note is complete in itself. It announces that the upper limit applies and gives no
// amount, so the limit has to be shown elsewhere if it is wanted.
LANG_TEXT(247, DealerStudPair);
LANG_TEXT(248, DealerThisTableClose);
LANG_TEXT(249, DealerTourneyCancelled);
LANG_TEXT(250, DealerTourneyResetSeconds);
LANG_TEXT(251, DealerTourneyResume);
// Takes whatever started the tournament. Filled with the default of TourneyStartTimer it reads
// "Tournament has been started by System Timer."; that inner text has to be read in the same
// language as the outer one, or the line mixes two.
LANG_TEXT(252, DealerStartFreezeout);
LANG_TEXT(253, DealerStartRebuy);
LANG_TEXT(254, DealerStartReentry);
// Last of the four start lines, one for each format: freezeout, rebuy, re-entry, shootout. The
// format is written into the sentence and not passed, so a new format needs a new row.
LANG_TEXT(255, DealerStartShootout);
// The countdown number is the only value, and the Ready button is named in words. Its caption is
// TableButtonReady, so a translation should use the same word in both.
LANG_TEXT(256, DealerTourneyBegin);
LANG_TEXT(257, DealerWillPlay);
// Six segments, since each placeholder is one and the runs " wins ", " (" and ")" are the others.
// By the layout in TLangVar its block takes 8 + 6 * 4 + 18 = 50 bytes, which is below the 80 bytes
// of head, so slot 0 is filled without touching codes.
LANG_TEXT(258, DealerWins);
// {"Player1", "50", "Player2"} gives "Player1 wins 50 chips for Player2 bounty". The currency form
// beside it lacks "chips", so the amount there has to say for itself what it is.
LANG_TEXT(259, DealerWinsBountyChips);
LANG_TEXT(260, DealerWinsBountyCurrency);
// The second value is the place and the third the prize, both numbers. {"Player1", "2", "500"}
// reads "in place #2 and wins 500 chips"; exchanged, it would report place 500 without any sign of
// an error.
LANG_TEXT(261, DealerWinsChips);
LANG_TEXT(262, DealerWinsCurrency);
// Compared with DealerWins this adds " with %4%". If the fourth value is missing, the literal
// "%4%" is shown, so a win without a hand to name belongs to DealerWins.
LANG_TEXT(263, DealerWinsHand);
// Names only the player. The table that was won is not mentioned, and the sentence says the winner
// still waits for the other tables.
LANG_TEXT(264, DealerWinsRound);
LANG_TEXT(265, DealerWinsTicket);
// Eight segments and 71 bytes of text, so by the layout in TLangVar the block needs 8 + 32 + 71 =
// 111 bytes. That is more than the 80 of head, and the block therefore goes into codes; the filled
// line is the same, it is only read from another place.
LANG_TEXT(266, DealerWinsTicketChips);
// Has the same four values as the chips form. DealerWinsTicket is the one without an extra prize,
// so the three texts together cover every mix of ticket and money that can be announced.
LANG_TEXT(267, DealerWinsTicketCurrency);

// 15. Dialog Captions
LANG_TEXT(268, DialogMessage);
LANG_TEXT(269, DialogConfirm);
// Generic captions are shared by the dialogs that use this pointer. A change here is seen in each
// of them, unlike the captions that begin with a dialog's own name.
LANG_TEXT(270, DialogOK);
LANG_TEXT(271, DialogCancel);
LANG_TEXT(272, DialogHide);
// Index 273, the sixth and last caption, all of them sent. The span of the section is therefore
// gTexts + 268 with length 6.
LANG_TEXT(273, DialogSave);

// 16. Display Settings Dialog
LANG_TEXT(274, DisplayTitle);
// Group headings and the choices below them are rows of equal rank: "Interface" is followed by its
// three choices. The table does not record that grouping, so the dialog has to know which texts
// belong together.
LANG_TEXT(275, DisplayInterface);
LANG_TEXT(276, DisplayDesktop);
LANG_TEXT(277, DisplayMobile);
LANG_TEXT(278, DisplayAutoDetect);
LANG_TEXT(279, DisplayNumber);
LANG_TEXT(280, DisplayFont);
// Three font sizes at 281 to 283, from small to large. Only the keys say so; the labels and the
// order in the list have no meaning for the code.
LANG_TEXT(281, DisplayFontSmall);
LANG_TEXT(282, DisplayFontNormal);
LANG_TEXT(283, DisplayFontLarge);
LANG_TEXT(284, DisplayBlocked);
// What replaces a blocked line is described by this text and the next one. They are two choices
// for one setting, and DisplayBlocked is its heading.
LANG_TEXT(285, DisplayAsterisk);
LANG_TEXT(286, DisplayNothing);
LANG_TEXT(287, DisplayChatTime);
// Heading, then one line for the lobby and one for the tables. The defaults "Lobby chat" and
// "Table chat" say nothing of time stamps by themselves and depend on the heading above them.
LANG_TEXT(288, DisplayLobbyChatTime);
LANG_TEXT(289, DisplayTableChatTime);
LANG_TEXT(290, DisplayTime);
// The digits are part of the caption and of the key. No number is derived from either, so a
// translation may write the choice in any form.
LANG_TEXT(291, DisplayTime12);
LANG_TEXT(292, DisplayTime24);

// 17. Filter Dialog
LANG_TEXT(293, FilterBuyin);
// The keys of this section are in alphabetical order, letter case aside. Lookup does not need it,
// as IndexOf walks the list from the start, but the console shows the texts in list order, so a
// new filter text fits best in its alphabetical place.
LANG_TEXT(294, FilterCL);
LANG_TEXT(295, FilterCurrency);
LANG_TEXT(296, FilterEnabled);
// One of the captions that describe a switch and not a column or value. "Hide full", "Hide
// private" and "Hide running" are the others of this kind.
LANG_TEXT(297, FilterFixed);
LANG_TEXT(298, FilterFormat);
LANG_TEXT(299, FilterFreezeout);
LANG_TEXT(300, FilterFull);
LANG_TEXT(301, FilterGame);
// The apostrophe in "Hold'em" needs no escape in a C++ string and is stored as it is. The same
// game name occurs inside several longer texts of section 18, each with its own copy.
LANG_TEXT(302, FilterHoldem);
LANG_TEXT(303, FilterLimit);
LANG_TEXT(304, FilterMax);
// "Max" and "Min" are stored in the short form here, while ChipsMax and BuyInMax hold the full
// word. Each dialog reads its own row, so a length that fits here does not have to fit there.
LANG_TEXT(305, FilterMin);
LANG_TEXT(306, FilterMixed);
LANG_TEXT(307, FilterNL);
LANG_TEXT(308, FilterOmaha);
LANG_TEXT(309, FilterOmahaHiLo);
LANG_TEXT(310, FilterOmahaX);
// Covers the five-card and six-card variants in one caption. Section 18 has separate texts for the
// two, so there is no one-to-one match between filter captions and game names.
LANG_TEXT(311, FilterOmahaXHiLo);
LANG_TEXT(312, FilterOther);
LANG_TEXT(313, FilterPL);
LANG_TEXT(314, FilterPlayers);
LANG_TEXT(315, FilterPrimary);
LANG_TEXT(316, FilterPrivate);
LANG_TEXT(317, FilterRazz);
LANG_TEXT(318, FilterRebuy);
LANG_TEXT(319, FilterReentry);
// Spelled like RotateReset, and again independent of it. SetValue on one makes a new snapshot for
// that text alone.
LANG_TEXT(320, FilterReset);
LANG_TEXT(321, FilterRunning);
LANG_TEXT(322, FilterSeats);
LANG_TEXT(323, FilterSecondary);
LANG_TEXT(324, FilterShootout);
LANG_TEXT(325, FilterSize);
LANG_TEXT(326, FilterStakes);
LANG_TEXT(327, FilterStarts);
LANG_TEXT(328, FilterStud);
LANG_TEXT(329, FilterStudHiLo);
LANG_TEXT(330, FilterTime);
LANG_TEXT(331, FilterTitleRing);
// Contains a bare ampersand. Where the text is shown as markup the character is not escaped by
// FillMarkup, which treats the text itself as trusted input and works only on the values.
LANG_TEXT(332, FilterTitleSitnGo);
// Closes the filter section at index 333, 293 + 41 - 1. As all 41 are sent, a new row here raises
// kLangTextCount and kLangSentCount alike.
LANG_TEXT(333, FilterTitleTourney);

// 18. Game Info Properties
LANG_TEXT(334, GameAddOnChips);
// Property labels end in a colon, value texts do not. The difference matters in this section
// because both kinds stand next to each other: "Ante (Razz/Stud/6+):" is a label and "Ante" a
// value.
LANG_TEXT(335, GameAddOns);
LANG_TEXT(336, GameAnte);
// The slash and plus signs are ordinary characters. Only a percent sign, a digit from 1 to 9 and
// another percent sign make a placeholder.
LANG_TEXT(337, GameAnteRS);
LANG_TEXT(338, GameBBet);
LANG_TEXT(339, GameBBlind);
LANG_TEXT(340, GameBlinds);
LANG_TEXT(341, GameBonusTicket);
LANG_TEXT(342, GameBounty);
LANG_TEXT(343, GameBreak);
// {"5", "4"} gives "5 minutes every 4 levels": the length of the break first, its distance second.
// GameBreakSync also begins with the length but measures by the clock.
LANG_TEXT(344, GameBreakInterval);
// The second value is a position within the hour: {"5", "55"} gives "5 minutes at 55 past every
// hour". It is used instead of GameBreakInterval and not in addition to it.
LANG_TEXT(345, GameBreakSync);
LANG_TEXT(346, GameBringIn);
LANG_TEXT(347, GameBuyIn);
// This one is a label with a colon, although the ten texts after it are game names with the prefix
// "CL". The colon makes it unsuitable as a prefix for building such names.
LANG_TEXT(348, GameCapLimit);
// First of ten cap-limit games. The no-limit names repeat the order 46 positions later and the
// pot-limit names 69 positions later: 349, 395 and 418 are the three Courchevel rows. Code uses
// the names and not these distances, but keeping the order makes a gap easy to see.
LANG_TEXT(349, GameCapLimitCourchevel);
LANG_TEXT(350, GameCapLimitCourchevelHiLo);
LANG_TEXT(351, GameCapLimitHoldem);
LANG_TEXT(352, GameCapLimitHoldem6);
// Omaha has six names in each of the limit families: three card counts, each with and without
// Hi-Lo. They are whole texts, so a language can place "Hi-Lo" where its grammar wants it.
LANG_TEXT(353, GameCapLimitOmaha);
LANG_TEXT(354, GameCapLimitOmahaHiLo);
LANG_TEXT(355, GameCapLimitOmaha5);
LANG_TEXT(356, GameCapLimitOmaha5HiLo);
LANG_TEXT(357, GameCapLimitOmaha6);
LANG_TEXT(358, GameCapLimitOmaha6HiLo);
// {"1,500"} gives "1,500 chips". The word is fixed in the plural, so a value of one reads "1
// chips" unless another text is chosen.
LANG_TEXT(359, GameChips);
LANG_TEXT(360, GameDisProtect);
LANG_TEXT(361, GameDupeIPs);
LANG_TEXT(362, GameEntrants);
LANG_TEXT(363, GameEntrantsLate);
// The same word as GameEntrants but without the colon, since it heads a column. Using one for the
// other would put a colon into the heading or take it away from the label.
LANG_TEXT(364, GameEntrantsColumn);
// Sent to the client, which is rare in this section: eight of its 153 rows have the flag, this
// one, GameLevelTimer, GameNo, GameNone, GamePlayerRemoved, GamePlayersChoice, GameSeconds and
// GameYes.
LANG_TEXT(365, GameFinished);
LANG_TEXT(366, GameFreezeout);
LANG_TEXT(367, GameGame);
LANG_TEXT(368, GameGuaranteedMin);
LANG_TEXT(369, GameICMChop);
LANG_TEXT(370, GameIcon);
LANG_TEXT(371, GameLatePenalty);
// {"50"} gives "50 per minute". What the 50 counts is said by the label GameLatePenalty, so this
// text is incomplete when it stands alone.
LANG_TEXT(372, GameLatePenaltyMin);
LANG_TEXT(373, GameLateReg);
LANG_TEXT(374, GameLevel);
LANG_TEXT(375, GameLevelDuration);
// {"3", "04:10"} gives "Level 3 - 04:10". The clock value is a finished string, and because the
// text is sent as well, the same wording can be filled on either side.
LANG_TEXT(376, GameLevelTimer);
// The fixed-limit names write "Limit" in full where the other families use a two-letter prefix.
// There are twelve: Razz, Stud and Stud Hi-Lo exist only here, and 6+Hold'em does not exist here.
LANG_TEXT(377, GameLimitCourchevel);
LANG_TEXT(378, GameLimitCourchevelHiLo);
LANG_TEXT(379, GameLimitHoldem);
LANG_TEXT(380, GameLimitOmaha);
LANG_TEXT(381, GameLimitOmahaHiLo);
LANG_TEXT(382, GameLimitOmaha5);
LANG_TEXT(383, GameLimitOmaha5HiLo);
LANG_TEXT(384, GameLimitOmaha6);
LANG_TEXT(385, GameLimitOmaha6HiLo);
// Razz has no Hi-Lo partner, unlike Stud two lines further on. The missing row is deliberate as
// far as the count goes: 377 to 388 are exactly the twelve fixed-limit games.
LANG_TEXT(386, GameLimitRazz);
LANG_TEXT(387, GameLimitStud);
LANG_TEXT(388, GameLimitStudHiLo);
LANG_TEXT(389, GameMaxEntrants);
LANG_TEXT(390, GameMaxSitout);
LANG_TEXT(391, GameMinPlayers);
// Always says "minutes", so it suits any value but one. GameSitoutRelaxed begins the same way and
// adds a condition in brackets.
LANG_TEXT(392, GameMinutes);
LANG_TEXT(393, GameMixed);
LANG_TEXT(394, GameMixedChoice);
// Index 395 is 349 + 46, the no-limit counterpart of GameCapLimitCourchevel. Up to 404 each row
// matches the cap-limit row 46 positions earlier.
LANG_TEXT(395, GameNoLimitCourchevel);
LANG_TEXT(396, GameNoLimitCourchevelHiLo);
LANG_TEXT(397, GameNoLimitHoldem);
LANG_TEXT(398, GameNoLimitHoldem6);
LANG_TEXT(399, GameNoLimitOmaha);
LANG_TEXT(400, GameNoLimitOmahaHiLo);
LANG_TEXT(401, GameNoLimitOmaha5);
LANG_TEXT(402, GameNoLimitOmaha5HiLo);
LANG_TEXT(403, GameNoLimitOmaha6);
LANG_TEXT(404, GameNoLimitOmaha6HiLo);
// A plain answer word, shared by the yes-or-no properties. GameYes is its partner but sits at the
// end of the section, so the two are 81 positions apart.
LANG_TEXT(405, GameNo);
// Differs from SearchNone, whose default is written in lower case. Both are answers for "nothing
// there", each in its own window.
LANG_TEXT(406, GameNone);
LANG_TEXT(407, GameNoShowMinutes);
LANG_TEXT(408, GameObserve);
LANG_TEXT(409, GameObserverChat);
LANG_TEXT(410, GamePassword);
LANG_TEXT(411, GamePayouts);
LANG_TEXT(412, GamePayoutTickets);
LANG_TEXT(413, GamePerEntrant);
LANG_TEXT(414, GamePermissions);
LANG_TEXT(415, GamePKO);
// The colon is inside the text and follows the number: {"1"} gives "Place #1:". It is a label with
// a value in it, so the fill has to happen before the label is lined up with the others.
LANG_TEXT(416, GamePlace);
LANG_TEXT(417, GamePlacesPaid);
LANG_TEXT(418, GamePotLimitCourchevel);
// Second of the ten pot-limit names, 419 = 350 + 69. A game added to one family should be added at
// the same relative place in the others that offer it, which shifts every later index.
LANG_TEXT(419, GamePotLimitCourchevelHiLo);
LANG_TEXT(420, GamePotLimitHoldem);
LANG_TEXT(421, GamePotLimitHoldem6);
LANG_TEXT(422, GamePotLimitOmaha);
LANG_TEXT(423, GamePotLimitOmahaHiLo);
LANG_TEXT(424, GamePotLimitOmaha5);
LANG_TEXT(425, GamePotLimitOmaha5HiLo);
LANG_TEXT(426, GamePotLimitOmaha6);
LANG_TEXT(427, GamePotLimitOmaha6HiLo);
// Stands between the last pot-limit name and the play label, out of alphabetical order. Its place
// counts all the same: moving it to the V's would change the index of each row it passes.
LANG_TEXT(428, GameVisible);
LANG_TEXT(429, GamePlay);
LANG_TEXT(430, GamePlayerChat);
// A value text, "Removed", and sent. GameRemoved further down reads "Removed:" and stays on the
// server, so the two look alike in the console but have different tasks.
LANG_TEXT(431, GamePlayerRemoved);
LANG_TEXT(432, GamePlayersChoice);
LANG_TEXT(433, GamePrizeBonus);
LANG_TEXT(434, GamePrizePool);
LANG_TEXT(435, GameR);
// Only letter case separates this mark "r" from the "R" of GameR. The keys GameR and GameRE differ
// by a letter, so the case-insensitive key lookup keeps them apart; a translation has to keep the
// two marks distinct itself.
LANG_TEXT(436, GameRE);
LANG_TEXT(437, GameRake);
// After the placeholder follows a percent sign that belongs to the text. {"5", "3"} gives "5% (3
// cap)": the three characters "%1%" are replaced and the fourth stays. A translator who removes
// what looks like a doubled percent sign loses the sign behind the rate.
LANG_TEXT(438, GameRakePercent);
// Same construction with one value: {"5"} gives "5% (no cap)". It is a text of its own because the
// cap form with an empty second value would read "( cap)".
LANG_TEXT(439, GameRakePercentNoCap);
// Starts with two spaces, which set the line in under its heading. They are kept: trimming only
// serves to decide whether a translation is empty and does not change the text that is returned. A
// translation needs its own two spaces.
LANG_TEXT(440, GameRakePlayers);
LANG_TEXT(441, GameRatholeWait);
// From here the rebuy labels alternate with value texts. "Rebuy" without a colon is the name of
// the format, "Rebuys:" with one introduces a property.
LANG_TEXT(442, GameRebuy);
LANG_TEXT(443, GameRebuys);
LANG_TEXT(444, GameRebuyLevels);
LANG_TEXT(445, GameRebuyThreshold);
LANG_TEXT(446, GameRebuysMax);
LANG_TEXT(447, GameRebuyFee);
LANG_TEXT(448, GameReentry);
LANG_TEXT(449, GameReentryMax);
LANG_TEXT(450, GameRegister);
LANG_TEXT(451, GameRegPeriod);
// {"12"} gives "12 registrations". StatusStartsOnDemand says "regs" in the same situation but in a
// status column, where it is part of a longer phrase.
LANG_TEXT(452, GameRegs);
LANG_TEXT(453, GameRemoved);
LANG_TEXT(454, GameRingGame);
LANG_TEXT(455, GameRingRunTwice);
LANG_TEXT(456, GameSBet);
// The blind and bet labels for small and big are far apart in the list, 456 and 457 here against
// 338 and 339 above. A reworded pair has to be looked up in both places.
LANG_TEXT(457, GameSBlind);
LANG_TEXT(458, GameSeats);
LANG_TEXT(459, GameSeatsPerTable);
// Sent, while GameMinutes with the same shape is not. The client thus has the seconds wording
// itself and gets minutes only inside finished values.
LANG_TEXT(460, GameSeconds);
LANG_TEXT(461, GameShootout);
// Filled with one number, and the condition in brackets is fixed: {"10"} gives "10 minutes (if
// wait list)". Where the condition does not hold, GameMinutes is the plain form.
LANG_TEXT(462, GameSitoutRelaxed);
LANG_TEXT(463, GameSmallestChip);
LANG_TEXT(464, GameStakes);
LANG_TEXT(465, GameStartAtTime);
// "Starting chips:" and the start conditions beside it share a word but not a subject. The five
// conditions are at 465 and 467 to 470, with this label between them.
LANG_TEXT(466, GameStartingChips);
LANG_TEXT(467, GameStartNowVotes);
LANG_TEXT(468, GameStartWhenFull);
LANG_TEXT(469, GameStartOnDemand);
LANG_TEXT(470, GameStartWithCode);
LANG_TEXT(471, GameStraddle);
// A one-letter mark, as GameR and GameRE are. A language may use more than one letter, since
// nothing in the text limits its length, but the place where it is shown was laid out for one.
LANG_TEXT(472, GameT);
LANG_TEXT(473, GameTableName);
LANG_TEXT(474, GameTicket);
LANG_TEXT(475, GameTicketFunded);
LANG_TEXT(476, GameTicketRequired);
LANG_TEXT(477, GameTicketsPaid);
LANG_TEXT(478, GameTimeBank);
// Two plain numbers with different units: {"60", "100"} gives "60 seconds (100 hand reset)". The
// time comes first and the number of hands second.
LANG_TEXT(479, GameTimeBankValues);
LANG_TEXT(480, GameTournamentName);
LANG_TEXT(481, GameTurnClock);
LANG_TEXT(482, GameType);
LANG_TEXT(483, GameUnlimited);
LANG_TEXT(484, GameUnregister);
LANG_TEXT(485, GameUnregLogout);
// Index 486, the 153rd and last text of the largest section. It is in section 18, so its place in
// LangVarList is 486 + 18 = 504.
LANG_TEXT(486, GameYes);

// 19. Game Status
LANG_TEXT(487, StatusClosing);
// One text for two states, joined by a slash. The player cannot tell from it which of the two
// applies.
LANG_TEXT(488, StatusCompleteReset);
LANG_TEXT(489, StatusOffline);
// In lower case because it is added to something else and does not stand alone. No getter changes
// the case, so a language that wants a capital has to store one.
LANG_TEXT(490, StatusLateReg);
LANG_TEXT(491, StatusPaused);
LANG_TEXT(492, StatusPlaying);
// The only sent text of this section. The "@ " in front is text: {"20:00"} gives "@ 20:00", so the
// time is passed without it.
LANG_TEXT(493, StatusStartsTime);
LANG_TEXT(494, StatusStartsFull);
// {"6"} gives "@ starts with 6 regs". The other "@" rows announce a start by clock, by a full
// table or by hand, and only this one and StatusStartsTime take a value.
LANG_TEXT(495, StatusStartsOnDemand);
LANG_TEXT(496, StatusStartsManual);
// Ends the status section at 497. "Starting" describes the present moment, whereas the "@" texts
// before it describe a condition still to be met.
LANG_TEXT(497, StatusStarting);

// 20. Hand History
LANG_TEXT(498, HH3rdStreet);
// The stars are part of the line, as in every street header here. Programs that read the files may
// depend on them, so a changed default alters more than the look.
LANG_TEXT(499, HH4thStreet);
LANG_TEXT(500, HH5thStreet);
LANG_TEXT(501, HH6thStreet);
// {"Player1", "500"} gives "Player1 adds 500 chips". In this section most lines that report an
// amount leave out the word "chips"; this one has it.
LANG_TEXT(502, HHAdds);
LANG_TEXT(503, HHAnte);
LANG_TEXT(504, HHBets);
// A complete second sentence and not a suffix: " (All-in)" is part of it. The same two values fit
// HHBets, so the caller builds the values once and lets the all-in state choose the pointer.
LANG_TEXT(505, HHBetsAllIn);
LANG_TEXT(506, HHBlinds);
LANG_TEXT(507, HHBringsIn);
// {"Player1", "5"} gives "Player1 brings in for 5 (All-in)". The words "for" and "(All-in)" stand
// on both sides of the amount, which a common suffix text could not handle in every language.
LANG_TEXT(508, HHBringsInAllIn);
LANG_TEXT(509, HHCalls);
LANG_TEXT(510, HHCallsAllIn);
// One value, the player, and no amount, because a check puts nothing in. HHFolds is built the same
// way.
LANG_TEXT(511, HHChecks);
// The one hand history text that is sent. It has no brackets of its own, whereas HHFlop encloses
// its value, so {"Player1", "[Ah Kd]"} is needed to get "Dealt to Player1 [Ah Kd]".
LANG_TEXT(512, HHDealt);
// The HHEnd texts are street names without stars, to be used inside other lines. HHPreFlop is the
// header for the same street, spelled "Pre-Flop" with a hyphen; the two do not have to agree.
LANG_TEXT(513, HHEndPreFlop);
LANG_TEXT(514, HHEndFlop);
LANG_TEXT(515, HHEndTurn);
LANG_TEXT(516, HHEndRiver);
// Numbered by street from 3 to 6, which are indices 517 to 520. The starred headers for the same
// four streets open the section at 498.
LANG_TEXT(517, HHEndStreet3);
LANG_TEXT(518, HHEndStreet4);
LANG_TEXT(519, HHEndStreet5);
LANG_TEXT(520, HHEndStreet6);
LANG_TEXT(521, HHEndShowdown);
LANG_TEXT(522, HHFlop);
// Takes a street name: with the default of HHEndFlop it reads "Folded on Flop". The street has to
// be read in the same slot as this text, since the fill does not translate its values.
LANG_TEXT(523, HHFolded);
LANG_TEXT(524, HHFolds);
// {"A", "B", "C"} gives "Game: A (B) - C". The hyphen with its spaces is text, so a value that has
// a hyphen inside makes the parts harder to tell apart but is otherwise harmless.
LANG_TEXT(525, HHGame);
// The cap is inserted as third value, which pushes the last part from "%3%" to "%4%". {"A", "B",
// "50", "C"} gives "Game: A (B) Cap 50 - C"; handing it the three values of HHGame would print C
// as the cap and leave "%4%" standing.
LANG_TEXT(526, HHGameCL);
// Number first, then whatever follows the hyphen. Like the other identification lines it starts
// with a fixed word, so a reader can recognise the line before looking at the values.
LANG_TEXT(527, HHHand);
LANG_TEXT(528, HHHasButton);
// The value is the number of players and not the cards: {"6"} gives "** Hole Cards ** [6
// players]". The brackets look like those of the board lines, which hold cards.
LANG_TEXT(529, HHHoleCards);
// Blinds, ante and straddle each have a plain and an all-in form with the same two values, player
// and amount. None of them names a table or seat.
LANG_TEXT(530, HHPostsAnte);
LANG_TEXT(531, HHPostsAnteAllIn);
LANG_TEXT(532, HHPostsBB);
// The keys of the normal and of the six-plus blind interleave: plain, six-plus, plain all-in,
// six-plus all-in. Both speak of a big blind in their keys, but this sentence says "button blind".
LANG_TEXT(533, HHPostsBB6);
LANG_TEXT(534, HHPostsBBAllIn);
LANG_TEXT(535, HHPostsBB6AllIn);
LANG_TEXT(536, HHPostsSB);
LANG_TEXT(537, HHPostsSBAllIn);
// One amount for both blinds together: {"Player1", "30"} gives "Player1 posts small & big blind
// 30". The bare ampersand is fine in a text file; in markup the text passes through unescaped.
LANG_TEXT(538, HHPostsSBBB);
LANG_TEXT(539, HHPostsSBBBAllIn);
LANG_TEXT(540, HHPostsStraddle);
// The last of the posting lines. It follows the rule of the whole group: the all-in mark stands at
// the very end, behind the amount.
LANG_TEXT(541, HHPostsStraddleAllIn);
// {"Ah"} gives "** Pre-Flop ** [Ah]". The note speaks of a card in the singular, as for turn and
// river, while the flop's note speaks of card values.
LANG_TEXT(542, HHPreFlop);
// Says "raises to", so the amount is the new total and not the increase. With a bet of 20 raised
// by 30 the value to pass is "50".
LANG_TEXT(543, HHRaises);
LANG_TEXT(544, HHRaisesAllIn);
// Each value stands in its own brackets behind its word: {"2", "80", "Player1"} gives "Rake (2)
// Pot (80) Players (Player1)". All three have to be supplied, an empty one leaves a pair of empty
// brackets.
LANG_TEXT(545, HHRakePlayers);
LANG_TEXT(546, HHRefunded);
LANG_TEXT(547, HHRiver);
LANG_TEXT(548, HHRunTwice);
// Seat number, name and stack: {"3", "Player1", "500"} gives "Seat 3: Player1 (500)". HHSeatOut
// and HHSeatWait repeat this beginning word for word and add the reason the seat is not dealt in.
LANG_TEXT(549, HHSeat);
LANG_TEXT(550, HHSeatOut);
LANG_TEXT(551, HHSeatWait);
// The first value stands between the stars and the words. An empty string counts as a supplied
// value, so it gives two spaces there and no "%1%"; a missing one would leave the placeholder
// visible.
LANG_TEXT(552, HHShowDown);
// Has no board in brackets, so it takes the first value only. Passing the two values of HHShowDown
// would do no harm, because a value without a placeholder is not used.
LANG_TEXT(553, HHShowDown7);
LANG_TEXT(554, HHSite);
LANG_TEXT(555, HHStakes);
LANG_TEXT(556, HHSummary);
// Uses seven of the nine placeholders a text can have, more than any other row. It is cut into 14
// segments with 81 bytes, so by the layout in TLangVar the block takes 8 + 56 + 81 = 145 bytes and
// is kept in codes, not in head. The order is board, rabbit, players, pots, total, rake, end.
LANG_TEXT(557, HHSummaryStats);
LANG_TEXT(558, HHTable);
// The bare word, while HHTable is a whole line with a value. A number has to be joined to it by
// the caller, including the space.
LANG_TEXT(559, HHTableNumber);
LANG_TEXT(560, HHTurn);
// Same default as HandHelperHiLo, but not sent. The hand history and the helper line are therefore
// translated separately and may drift apart.
LANG_TEXT(561, HHShowdownHiLo);
// Closes the section at 562. It takes the place of the winning hand when nobody had to show, and
// it has no values.
LANG_TEXT(562, HHWithoutShowdown);

// 21. Hands
LANG_TEXT(563, HandHelper);
// The default "Hi: %1%  Lo: %2%" needs both halves. For one hand only there is HandHelper, "You
// have %1%", whose value brings its own article, as in "You have a Flush".
LANG_TEXT(564, HandHelperHiLo);
// The article "a" belongs to the hand name, here and wherever the name needs one. A sentence
// around it must not add another, and a language without articles just leaves it out.
LANG_TEXT(565, HandRoyalFlush);
// From here short and long forms alternate. The short form has no placeholder and is not sent, the
// long one describes the cards and is sent. HandRoyalFlush has a single form, because there is
// nothing to add to it.
LANG_TEXT(566, HandStraightFlush);
// {"Five", "Nine"} gives "a Straight Flush, Five to Nine". To put it into HandHelper it must be
// filled first: inserted values are not scanned again, so an unfilled inner text would show "%1%"
// to the player.
LANG_TEXT(567, HandStraightFlushLong);
LANG_TEXT(568, HandFourOfAKind);
// The plus sign is attached to the second placeholder and introduces the side card: {"Aces",
// "King"} gives "Four of a Kind, Aces +King". The first value should be a plural, the second a
// singular.
LANG_TEXT(569, HandFourOfAKindLong);
LANG_TEXT(570, HandFullHouse);
// The three of a kind comes first: {"Kings", "Tens"} gives "a Full House, Kings full of Tens".
// Reversed it would name a different hand.
LANG_TEXT(571, HandFullHouseLong);
LANG_TEXT(572, HandFlush);
// High card, then the rest behind the plus sign: {"Ace", "Ten"} gives "a Flush, Ace high +Ten".
// The suit is not part of the description.
LANG_TEXT(573, HandFlushLong);
LANG_TEXT(574, HandStraight);
// Runs from the first value to the second, in the wording of the straight flush. {"Ace", "Five"}
// gives "a Straight, Ace to Five", so the low ace needs no special text.
LANG_TEXT(575, HandStraightLong);
LANG_TEXT(576, HandThreeOfAKind);
// Same pattern as four of a kind. The side cards share the one placeholder behind the plus sign,
// so two of them have to be joined before the fill.
LANG_TEXT(577, HandThreeOfAKindLong);
LANG_TEXT(578, HandTwoPair);
// The only hand name with three values: {"Aces", "Tens", "Six"} gives "Two Pair, Aces and Tens
// +Six". The pairs are plurals and the side card is not.
LANG_TEXT(579, HandTwoPairLong);
LANG_TEXT(580, HandPair);
// A pair has three forms: none of the cards, the pair alone, the pair with side cards. This middle
// form is the one for a hand that has no side card to name yet.
LANG_TEXT(581, HandPairShort);
LANG_TEXT(582, HandPairLong);
LANG_TEXT(583, HandHighCard);
// The high card group repeats the three forms of the pair. "High Card %1%" takes a singular,
// whereas the pair takes a plural: {"Ace"} here, {"Aces"} there.
LANG_TEXT(584, HandHighCardShort);
// Index 585 and the end of the section. Its last placeholder has no text behind it, so the filled
// line ends with the value.
LANG_TEXT(585, HandHighCardLong);

// 22. Lobby Buttons
LANG_TEXT(586, LobbyButtonFull);
// This row and LobbyButtonFull are the two of the section that are not sent. The other 26 captions
// go into the packet.
LANG_TEXT(587, LobbyButtonReg);
// Shares its subject with LobbyMenuOptionsNoFullScreen, but the words differ: "Exit Fullscreen" on
// the button and "Exit Fullscreen Mode" in the menu.
LANG_TEXT(588, LobbyButtonExitFS);
LANG_TEXT(589, LobbyButtonChatExt);
LANG_TEXT(590, LobbyButtonBalance);
LANG_TEXT(591, LobbyButtonSearch);
LANG_TEXT(592, LobbyButtonNotes);
LANG_TEXT(593, LobbyButtonFilter);
LANG_TEXT(594, LobbyButtonLogin);
LANG_TEXT(595, LobbyButtonLogout);
LANG_TEXT(596, LobbyButtonRingInfo);
// Ring, sit & go and tournament each have their own "Next", three texts with one default. The
// third part of the key tells them apart, so a wrong pointer shows the right word until somebody
// translates only one of them.
LANG_TEXT(597, LobbyButtonRingNext);
LANG_TEXT(598, LobbyButtonRingObserve);
LANG_TEXT(599, LobbyButtonRingPlayers);
LANG_TEXT(600, LobbyButtonRingPrev);
// Join and leave are two captions for the same button position in two states. Each is a full
// phrase and neither is built from the other.
LANG_TEXT(601, LobbyButtonRingJoin);
LANG_TEXT(602, LobbyButtonRingUnjoin);
LANG_TEXT(603, LobbyButtonSnGInfo);
// Sit & go has just three captions of its own: information, next and previous. Observe, players
// and register exist for the ring or tournament keys only.
LANG_TEXT(604, LobbyButtonSnGNext);
LANG_TEXT(605, LobbyButtonSnGPrev);
LANG_TEXT(606, LobbyButtonTrnyInfo);
LANG_TEXT(607, LobbyButtonTrnyNext);
LANG_TEXT(608, LobbyButtonTrnyObserve);
LANG_TEXT(609, LobbyButtonTrnyPlayers);
LANG_TEXT(610, LobbyButtonTrnyPrev);
LANG_TEXT(611, LobbyButtonTrnyRegister);
// The wording for a registration after the start. It is a separate row beside
// LobbyButtonTrnyRegister, so choosing between them is the task of the code that knows the state
// of the tournament.
LANG_TEXT(612, LobbyButtonTrnyRegLate);
LANG_TEXT(613, LobbyButtonTrnyUnregister);

// 23. Lobby Captions
LANG_TEXT(614, LobbyCaptionTitle);
// {"Player1"} gives "Lobby - Player1 logged in". LobbyCaptionTitle is the form without a login; an
// empty value here would leave a gap between the hyphen and "logged in".
LANG_TEXT(615, LobbyCaptionTitleLogged);
LANG_TEXT(616, LobbyCaptionLogins);
LANG_TEXT(617, LobbyCaptionOpen);
LANG_TEXT(618, LobbyCaptionRingGames);
LANG_TEXT(619, LobbyCaptionTournaments);
// The apostrophe and the ampersand are both part of the default. In markup the ampersand is not
// escaped for the text itself, just for values.
LANG_TEXT(620, LobbyCaptionSitnGos);
LANG_TEXT(621, LobbyCaptionStartNow);
LANG_TEXT(622, LobbyCaptionNoRingGame);
// Two spaces stand before the bracket: {"Ring Games", "4"} gives "Ring Games  (Running 4)". As the
// first value is the heading, it should come from the same slot as this text.
LANG_TEXT(623, LobbyCaptionRunning);
LANG_TEXT(624, LobbyCaptionNoSitnGo);
LANG_TEXT(625, LobbyCaptionNoTournament);
// Month m is at index 625 + m: January at 626, December at 637. The two digits in the key keep the
// months in order when keys are sorted as text, where "10" would otherwise come before "2".
LANG_TEXT(626, LobbyCaptionMonth01);
LANG_TEXT(627, LobbyCaptionMonth02);
LANG_TEXT(628, LobbyCaptionMonth03);
LANG_TEXT(629, LobbyCaptionMonth04);
// The fifth month, 625 + 5 = 630. Its short name equals the full English word, so a translator
// should take the label and the key as the hint that an abbreviation is wanted.
LANG_TEXT(630, LobbyCaptionMonth05);
LANG_TEXT(631, LobbyCaptionMonth06);
LANG_TEXT(632, LobbyCaptionMonth07);
LANG_TEXT(633, LobbyCaptionMonth08);
LANG_TEXT(634, LobbyCaptionMonth09);
LANG_TEXT(635, LobbyCaptionMonth10);
LANG_TEXT(636, LobbyCaptionMonth11);
// Twelfth and last month. The row behind it is a time format and no month, so code that counts
// through months must stop here.
LANG_TEXT(637, LobbyCaptionMonth12);
// The marker follows the time with a space: {"9:30"} gives "9:30 am". Because the time is a
// placeholder, a language can put its marker in front.
LANG_TEXT(638, LobbyCaptionAMTime);
LANG_TEXT(639, LobbyCaptionPMTime);
LANG_TEXT(640, LobbyCaptionChat);
LANG_TEXT(641, LobbyCaptionSelect);
// One of several "Players" captions in the lobby sections. It ends section 23, at 614 + 29 - 1 =
// 642.
LANG_TEXT(642, LobbyCaptionPlayers);

// 24. Lobby Columns
LANG_TEXT(643, LobbyColumnLoginsPlayer);
// The column keys are grouped by table: logins from 643, ring games from 649, one row for sit & go
// at 660, tournaments from 661. The prefix is the only sign of the group.
LANG_TEXT(644, LobbyColumnLoginsLocation);
LANG_TEXT(645, LobbyColumnLoginsColor);
LANG_TEXT(646, LobbyColumnLoginsNote);
LANG_TEXT(647, LobbyColumnLoginsBlock);
LANG_TEXT(648, LobbyColumnLoginsTime);
// The column that names the table has the header "Table", though its key ends in ID.
// LobbyColumnTrnyTable has the same default for a different column.
LANG_TEXT(649, LobbyColumnRingID);
LANG_TEXT(650, LobbyColumnRingGame);
LANG_TEXT(651, LobbyColumnRingStakes);
LANG_TEXT(652, LobbyColumnRingBuyIn);
LANG_TEXT(653, LobbyColumnRingSeats);
// "Plrs" is shortened to fit a narrow column. A translation is not cut to length by this code, so
// it should be kept short as well.
LANG_TEXT(654, LobbyColumnRingPlay);
LANG_TEXT(655, LobbyColumnRingWait);
LANG_TEXT(656, LobbyColumnRingPlayer);
LANG_TEXT(657, LobbyColumnRingChips);
LANG_TEXT(658, LobbyColumnRingNet);
LANG_TEXT(659, LobbyColumnRingWaiting);
// The only column header of its own for sit & go. There is no second row with that prefix among
// the columns.
LANG_TEXT(660, LobbyColumnSnGID);
LANG_TEXT(661, LobbyColumnTrnyID);
LANG_TEXT(662, LobbyColumnTrnyGame);
LANG_TEXT(663, LobbyColumnTrnyBuyIn);
// Says "Size", and the key's ending and the label tell that the size of a table is meant. A
// translator sees the label in the console, which is why it is worth keeping precise.
LANG_TEXT(664, LobbyColumnTrnyTS);
LANG_TEXT(665, LobbyColumnTrnyReg);
LANG_TEXT(666, LobbyColumnTrnyStarts);
LANG_TEXT(667, LobbyColumnTrnyPlayer);
LANG_TEXT(668, LobbyColumnTrnyTable);
LANG_TEXT(669, LobbyColumnTrnyChips);
LANG_TEXT(670, LobbyColumnTrnyRank);
// Last of the 29 columns, at index 671. "Waiting" exists for ring games too, at 659.
LANG_TEXT(671, LobbyColumnTrnyWaiting);

// 25. Lobby Menus
LANG_TEXT(672, LobbyMenuLobby);
// The first five rows are the headings of the menus and the rest are their items. The heading's
// name is repeated in the keys of the items: LobbyMenuAccountLogin belongs under this one.
LANG_TEXT(673, LobbyMenuAccount);
LANG_TEXT(674, LobbyMenuOptions);
LANG_TEXT(675, LobbyMenuHelp);
// The default is the plural "Tables" although the key is in the singular. The key is what the code
// and the language store go by, so the text may be reworded freely.
LANG_TEXT(676, LobbyMenuTable);
LANG_TEXT(677, LobbyMenuAccountLogin);
LANG_TEXT(678, LobbyMenuAccountLogout);
LANG_TEXT(679, LobbyMenuAccountCreate);
LANG_TEXT(680, LobbyMenuAccountChange);
LANG_TEXT(681, LobbyMenuAccountBalance);
LANG_TEXT(682, LobbyMenuAccountTickets);
LANG_TEXT(683, LobbyMenuAccountPerm);
LANG_TEXT(684, LobbyMenuAccountTransfer);
// A general form and one for each of the two currencies, 684 to 686. The numbers 1 and 2 in the
// keys stand for primary and secondary, as the defaults show.
LANG_TEXT(685, LobbyMenuAccountTransfer1);
LANG_TEXT(686, LobbyMenuAccountTransfer2);
LANG_TEXT(687, LobbyMenuAccountRequest);
// Mirrors the transfer group: 687 is the general request, 688 the primary and 689 the secondary
// chips. A reworded group should be changed in all three rows.
LANG_TEXT(688, LobbyMenuAccountRequest1);
LANG_TEXT(689, LobbyMenuAccountRequest2);
LANG_TEXT(690, LobbyMenuAccountSuspend);
LANG_TEXT(691, LobbyMenuAccountCustom);
LANG_TEXT(692, LobbyMenuWindowSize);
LANG_TEXT(693, LobbyMenuLobbyExit);
// Two entries for the one switch, to enter and to leave the mode. Both texts are sent, so the
// client can change the entry without asking the server.
LANG_TEXT(694, LobbyMenuOptionsFullScreen);
LANG_TEXT(695, LobbyMenuOptionsNoFullScreen);
// Shares the word "Language" with LanguageTitle at index 0, the caption of the dialog of that
// name. The menu entry and the caption are still translated one by one.
LANG_TEXT(696, LobbyMenuOptionsLanguage);
LANG_TEXT(697, LobbyMenuOptionsArrange);
LANG_TEXT(698, LobbyMenuOptionsSound);
LANG_TEXT(699, LobbyMenuOptionsTable);
LANG_TEXT(700, LobbyMenuOptionsDisplay);
LANG_TEXT(701, LobbyMenuOptionsStart);
LANG_TEXT(702, LobbyMenuOptionsPause);
LANG_TEXT(703, LobbyMenuOptionsSearch);
LANG_TEXT(704, LobbyMenuOptionsNotes);
LANG_TEXT(705, LobbyMenuHelpContact);
LANG_TEXT(706, LobbyMenuHelpNews);
LANG_TEXT(707, LobbyMenuHelpFAQ);
// Index 708 in section 25, so entry 733 of LangVarList. All 37 menu texts are sent.
LANG_TEXT(708, LobbyMenuHelpAbout);

// 26. Login Dialog
LANG_TEXT(709, LoginTitle);
// The label reads "Player Name:" as AccountPlayer does. Login and account dialog each have their
// own copy.
LANG_TEXT(710, LoginName);
LANG_TEXT(711, LoginPassword);
LANG_TEXT(712, LoginRemember);
LANG_TEXT(713, LoginAccount);
LANG_TEXT(714, LoginResetPW);
// Its default is quoted word for word inside AccountNoVal, which tells the player to press this
// button. Change both in the same slot, or the message points at a button that has another name.
LANG_TEXT(715, LoginResendVC);
LANG_TEXT(716, LoginValCode);
// An instruction for an empty name field, sent so that the client can show it by itself. The colon
// labels before it are captions, this is a message.
LANG_TEXT(717, LoginNoName);

// 27. Misc Messages
LANG_TEXT(718, MessageAddOn);
// Speaks of tables "listed below" but has no placeholder for them. The list has to be added behind
// the text, and nothing in the text marks where it starts.
LANG_TEXT(719, MessageLogout);
// Login reminders for ring games, tournaments and chat come as three separate sentences, all sent.
// MessageLoginsTab has the same subject but stays on the server.
LANG_TEXT(720, MessageRingGameLogin);
LANG_TEXT(721, MessageTournamentLogin);
LANG_TEXT(722, MessageChatLogin);
LANG_TEXT(723, MessageChatPlayer);
LANG_TEXT(724, MessageChatBlock);
// The value is the offender: {"Player1"} gives "Player1 exceeded chat flood limit". The limit
// itself is not mentioned, so a new limit does not touch the text.
LANG_TEXT(725, MessageChatFlood);
LANG_TEXT(726, MessageLoginsTab);
LANG_TEXT(727, MessageTerminated);
LANG_TEXT(728, MessageRingGameTab);
LANG_TEXT(729, MessageTournamentTab);
// The three questions about folding, leaving and resigning are sent, as a question has to appear
// before anything goes to the server. They are complete sentences with their question marks.
LANG_TEXT(730, MessageConfirmFold);
LANG_TEXT(731, MessageConfirmLeave);
LANG_TEXT(732, MessageConfirmResign);
// The value is the place where the other player sits: {"Table 1"} gives "already seated at Table
// 1". The other player is deliberately not a value of this text, so no name appears.
LANG_TEXT(733, MessageDupeIP);
LANG_TEXT(734, MessageNotSeated);
LANG_TEXT(735, MessageFromAdmin);
LANG_TEXT(736, MessageRegOpen);
// Begins the permission messages. Each names a single action, so the sentence for registering must
// not be used for unregistering, although the two differ by a few letters.
LANG_TEXT(737, MessagePlayPerm);
LANG_TEXT(738, MessageRegPerm);
LANG_TEXT(739, MessageUnregPerm);
LANG_TEXT(740, MessageLobbyChatPerm);
// Player chat and observer chat are separate permissions with separate sentences. The lobby form
// one line above speaks of a feature and not of a table.
LANG_TEXT(741, MessagePlayerChatPerm);
LANG_TEXT(742, MessageObservePerm);
LANG_TEXT(743, MessageObserverChatPerm);
// Works as a heading over a list, as MessageYourPerm does. For an empty list there are
// MessageNoTickets and MessageNoPerm, which are whole sentences and replace the heading.
LANG_TEXT(744, MessageYourTickets);
LANG_TEXT(745, MessageYourPerm);
LANG_TEXT(746, MessageNoTickets);
LANG_TEXT(747, MessageNoPerm);
LANG_TEXT(748, MessageTableChatDisabled);
LANG_TEXT(749, MessageLobbyChatDisabled);
// Says that chat is off for this one account, while the two texts before it say that a whole chat
// is off. MessageChatSuspended is the form with an end.
LANG_TEXT(750, MessageChatDisabled);
// Takes the end time and then days, hours and minutes, just as AccountSuspendedUntil does: {"T",
// "0", "1", "15"} ends with "Days: 0", "Hours: 1" and "Minutes: 15". Zero is printed like any
// other value; no line is dropped.
LANG_TEXT(751, MessageChatSuspended);
// The count is introduced by an equals sign: {"Sunday Event", "2"} gives "You have already played
// in Sunday Event (max re-entries = 2)".
LANG_TEXT(752, MessageAlreadyPlayedMax);
LANG_TEXT(753, MessageAlreadySeated);
LANG_TEXT(754, MessageAlreadyWaiting);
// The opposite of MessageAlreadyWaiting, with the same single value. The two differ by a few
// letters in the key and have contrary meanings.
LANG_TEXT(755, MessageNotWaiting);
// Name, position, total: {"Event", "7", "20"} gives "registered for Event in position 7 of 20.".
// The last placeholder touches the full stop, which stays.
LANG_TEXT(756, MessageRegistered);
// Second value is the number of places, third the position in the overflow: {"Event", "100", "4"}
// says it is full with 100 players and puts the reader at #4. The position is counted within the
// overflow, as the sentence says, and not from the first entrant.
LANG_TEXT(757, MessageOverflow);
LANG_TEXT(758, MessageGameOffline);
LANG_TEXT(759, MessageUnknownPlayer);
LANG_TEXT(760, MessageTableClosed);
LANG_TEXT(761, MessageMismatch);
LANG_TEXT(762, MessageMaxConnections);
// The waiting time of 5 minutes is written into the sentence. It does not follow any setting, so a
// changed waiting time needs this text changed by hand.
LANG_TEXT(763, MessageMaxLoginAttempts);
LANG_TEXT(764, MessageNoSave);
LANG_TEXT(765, MessageConnectionError);
// Three errors end in the same request to refresh and log in again: connection, expired session,
// session. The request is repeated in each, because a text cannot include another one.
LANG_TEXT(766, MessageSessionExpired);
LANG_TEXT(767, MessageSessionError);
LANG_TEXT(768, MessageReplayNoHands);
// The value is set apart by two line-break tags. As the text is markup, FillMarkup is the call for
// a value somebody typed, for example a tournament name with an ampersand in it.
LANG_TEXT(769, MessageCanReenter);

// 28. Player Notes
LANG_TEXT(770, NoteBlockChat);
// "Block" beside the longer "Block Chat". The keys are in alphabetical order except that the
// longer one comes first, and the list keeps whatever order the rows have.
LANG_TEXT(771, NoteBlock);
LANG_TEXT(772, NoteColor);
LANG_TEXT(773, NoteDelete);
LANG_TEXT(774, NoteEdit);
LANG_TEXT(775, NoteEditLabel);
// Verb and noun lie close together here: "Edit Label" is an action and "Label" a name. Other
// languages may need quite different words, which separate rows allow.
LANG_TEXT(776, NoteLabel);
LANG_TEXT(777, NoteNone);
LANG_TEXT(778, NoteNote);
LANG_TEXT(779, NotePlayer);
// The caption of the dialog stands last in this section, whereas the sections before it open with
// theirs. Code that wants a dialog's caption has to use the pointer and cannot take the first text
// of the span.
LANG_TEXT(780, NoteTitle);

// 29. Password Dialog
LANG_TEXT(781, PasswordTitle);
// The colon is behind the placeholder: {"Table 1"} gives "Password for Table 1:". The value must
// come without one.
LANG_TEXT(782, PasswordPrompt);
// Sent like the prompt, so the client can fill both with the same name. The pair ends the section
// of three texts at 783.
LANG_TEXT(783, PasswordBad);

// 30. Pause Code Dialog
LANG_TEXT(784, PauseCodeTitle);
// Takes the name of the table or tournament concerned. StartCodeDisabled has the same sentence for
// the start code, so a change in wording concerns both.
LANG_TEXT(785, PauseCodeDisabled);
// Without a value, since it does not repeat what was typed. It is not sent: the check is made by
// the server, which also delivers the answer.
LANG_TEXT(786, PauseCodeIncorrect);

// 31. Player Actions
LANG_TEXT(787, PlayerActionAddOn);
// The captions name an action without an amount: "Bet", "Call", "Raise". The button texts of
// section 44 are the ones that carry a number.
LANG_TEXT(788, PlayerActionAllIn);
LANG_TEXT(789, PlayerActionBet);
LANG_TEXT(790, PlayerActionBlind);
LANG_TEXT(791, PlayerActionBringIn);
LANG_TEXT(792, PlayerActionCall);
LANG_TEXT(793, PlayerActionCheck);
LANG_TEXT(794, PlayerActionFold);
// Generic "Post Blind" and "Post Ante" exist beside the exact blinds. The following three rows
// name big, small and both blinds in their short forms.
LANG_TEXT(795, PlayerActionAnte);
LANG_TEXT(796, PlayerActionBB);
LANG_TEXT(797, PlayerActionSB);
// "Post SB+BB" is one action and not two, so it has its own text. The plus sign is an ordinary
// character here.
LANG_TEXT(798, PlayerActionSBBB);
LANG_TEXT(799, PlayerActionRaise);
LANG_TEXT(800, PlayerActionRebuy);
LANG_TEXT(801, PlayerActionReserved);
// Together with PlayerActionReserved and PlayerActionWait this describes a state and no move. All
// of them are shown in the same place, so they are rows of the same section.
LANG_TEXT(802, PlayerActionSit);
LANG_TEXT(803, PlayerActionStraddle);
LANG_TEXT(804, PlayerActionWait);

// 32. Player Profile Dialog
LANG_TEXT(805, PlayerProfile);
// Three captions fill this section, 805 to 807. PlayerSearch has the short default "Search", and
// the dialog it opens is captioned by SearchTitle.
LANG_TEXT(806, PlayerNotes);
LANG_TEXT(807, PlayerSearch);

// 33. Player Search Dialog
LANG_TEXT(808, SearchTitle);
// "Player name:" with a small n, unlike LoginName and AccountPlayer. Upper and lower case reach
// the player exactly as the slot has them.
LANG_TEXT(809, SearchName);
LANG_TEXT(810, SearchNoName);
// {"Player1"} gives "Player1 is logged in". The negative form is a separate text and not this one
// with a word inserted, because other languages build a negation differently.
LANG_TEXT(811, SearchLogged);
LANG_TEXT(812, SearchNotLogged);
LANG_TEXT(813, SearchRing);
LANG_TEXT(814, SearchTrny);
// One value for the table. SearchSeated is the counterpart for a player who already has a seat,
// and both can be needed for the same player in one answer.
LANG_TEXT(815, SearchWaiting);
LANG_TEXT(816, SearchSeated);
// In lower case, to stand behind a heading such as SearchRing. From SearchNoName on no text of
// this section is sent.
LANG_TEXT(817, SearchNone);

// 34. Replay Dialog
LANG_TEXT(818, ReplayTitle);
// Short labels for the replay's summary, each with its colon. "Rake:" also occurs as GameRake, but
// that one is not sent and so cannot stand in for ReplayRake.
LANG_TEXT(819, ReplayPots);
LANG_TEXT(820, ReplayTotal);
LANG_TEXT(821, ReplayRake);
LANG_TEXT(822, ReplayRabbit);

// 35. Reserved Accounts
LANG_TEXT(823, ReservedAdmin);
// Dealer and System are sent, ReservedAdmin at 823 is not. All three have the role of names, so a
// translated one changes the name that is seen in chat.
LANG_TEXT(824, ReservedDealer);
LANG_TEXT(825, ReservedSystem);

// 36. Rotate Seats Dialog
LANG_TEXT(826, RotateTitle);
// Label and state in one text: {"Off"} gives "Rotate Status: Off". The state is a finished word,
// chosen in the same language by the caller.
LANG_TEXT(827, RotateStatus);
LANG_TEXT(828, RotateHere);
// The two directions are whole words and their keys use the short forms CW and CCW. The key is
// never shown to a player.
LANG_TEXT(829, RotateCW);
LANG_TEXT(830, RotateCCW);
LANG_TEXT(831, RotateReset);

// 37. Rules for 6+Hold'em
LANG_TEXT(832, H6Caption);
// The star and the space are part of each rule, so no list marks are added by the code. A
// translation has to repeat them to look alike.
LANG_TEXT(833, H6Rule1);
LANG_TEXT(834, H6Rule2);
// Spells out the lowest straight of this deck. Since deuces to fives are missing, the ace takes
// the place below the six.
LANG_TEXT(835, H6Rule3);
LANG_TEXT(836, H6Rule4);
LANG_TEXT(837, H6Rule5);
// The caption for not showing the rules again, which is no rule and has no star. It comes last, at
// 838, the seventh text.
LANG_TEXT(838, H6NoShow);

// 38. Site News / FAQ Dialogs
LANG_TEXT(839, NewsTitle);
// News and FAQ share this section: a caption and an empty notice for each. The captions are sent
// and the notices are not.
LANG_TEXT(840, NewsNone);
LANG_TEXT(841, FAQTitle);
LANG_TEXT(842, FAQNone);

// 39. Site Password Form
LANG_TEXT(843, SitePWWelcome);
// No text of this form is sent: the form is shown before there is a session, and the "Language"
// packet belongs to the start of one.
LANG_TEXT(844, SitePWMessage);
LANG_TEXT(845, SitePWPrompt);
LANG_TEXT(846, SitePWButton);
// Says "Site Password" with a capital P, where the prompt has a small one. The texts are
// independent, so nothing forces them to agree.
LANG_TEXT(847, SitePWIncorrect);

// 40. Sound Effects Dialog
LANG_TEXT(848, SoundTitle);
// One caption for each kind of sound. "Check sounds" refers to the move and not to a test, which a
// translator can easily mistake.
LANG_TEXT(849, SoundBeep);
LANG_TEXT(850, SoundBet);
LANG_TEXT(851, SoundCard);
LANG_TEXT(852, SoundCheck);
LANG_TEXT(853, SoundPot);
LANG_TEXT(854, SoundLogin);
// The odd one in the row, since it names a level and not a kind of sound. It closes the section at
// 855.
LANG_TEXT(855, SoundVolume);

// 41. Start Code Dialog
LANG_TEXT(856, StartCodeTitle);
// The value is the name of the tournament: {"Event"} gives "Event is not currently registering
// players.". The full stop belongs to the text.
LANG_TEXT(857, StartCodeNoReg);
// The minimum of 2 is written out. Should another minimum ever apply, this sentence and its
// translations have to be edited, because there is no placeholder for it.
LANG_TEXT(858, StartCodeNoMin);
LANG_TEXT(859, StartCodeNoWait);
LANG_TEXT(860, StartCodeDisabled);
LANG_TEXT(861, StartCodeIncorrect);

// 42. Statistics
LANG_TEXT(862, StatsHandsDealt);
// Twenty labels, every one with a colon and none sent. The server puts label and number together,
// so it has to read the label in the player's slot.
LANG_TEXT(863, StatsFlopsSeen);
LANG_TEXT(864, StatsPotsWon);
LANG_TEXT(865, StatsNetChips);
// Time at the table on one side and running time on the other are two labels. The shorter "Time:"
// is easily confused with captions elsewhere that have no colon.
LANG_TEXT(866, StatsTime);
LANG_TEXT(867, StatsRunningTime);
LANG_TEXT(868, StatsLevelNum);
LANG_TEXT(869, StatsNextBlinds);
LANG_TEXT(870, StatsRemaining);
// Largest, average and smallest stack stand in that order, followed by the reader's own. The order
// in the list is that of the rows and has no effect on where a label is shown.
LANG_TEXT(871, StatsLargestStack);
LANG_TEXT(872, StatsAverageStack);
LANG_TEXT(873, StatsSmallestStack);
LANG_TEXT(874, StatsYourStack);
LANG_TEXT(875, StatsYourRank);
LANG_TEXT(876, StatsNextLevel);
LANG_TEXT(877, StatsNextBreak);
LANG_TEXT(878, StatsRebuys);
LANG_TEXT(879, StatsAddOns);
LANG_TEXT(880, StatsKnockouts);
// Last statistic, at 881. It sits in section 42, so its entry in the list is 881 + 42 = 923.
LANG_TEXT(881, StatsBounties);

// 43. Suspend Dialog
LANG_TEXT(882, SuspendTitle);
// Introduces the three number fields for days, hours and minutes. It ends in a colon, like the
// labels of the fields themselves.
LANG_TEXT(883, SuspendText);
LANG_TEXT(884, SuspendDays);
LANG_TEXT(885, SuspendHours);
LANG_TEXT(886, SuspendMinutes);
LANG_TEXT(887, SuspendCleared);
// Explains how to cancel: the values go back to zero before logging out. It is sent by the server
// as an answer, as SuspendCleared is, and so is not part of the packet.
LANG_TEXT(888, SuspendNotice);

// 44. Table Buttons
LANG_TEXT(889, TableButtonBBx);
// Plain word, in contrast to TableButtonBBx, where the number is joined to the unit: {"3"} gives
// "3bb" without a space.
LANG_TEXT(890, TableButtonPot);
LANG_TEXT(891, TableButtonMin);
LANG_TEXT(892, TableButtonMax);
LANG_TEXT(893, TableButtonFold);
LANG_TEXT(894, TableButtonCheck);
// {"40"} gives "Call 40". The plain word exists as PlayerActionCall and as TableCaptionNextCall,
// so a button without an amount does not need this text with an empty value, which would end in a
// space.
LANG_TEXT(895, TableButtonCall);
LANG_TEXT(896, TableButtonBring);
LANG_TEXT(897, TableButtonBet);
// Says "Raise to", so the number is the total bet after the raise, as in HHRaises. A bare increase
// would mislead the player.
LANG_TEXT(898, TableButtonRaise);
// The value is what is left of the time: {"20"} gives "Request Time: 20". As the caption is sent,
// the client can fill it anew with each second without a message from the server.
LANG_TEXT(899, TableButtonTime);
LANG_TEXT(900, TableButtonWait);
LANG_TEXT(901, TableButtonReady);
LANG_TEXT(902, TableButtonStart);
LANG_TEXT(903, TableButtonMuck);
LANG_TEXT(904, TableButtonShow);
LANG_TEXT(905, TableButtonLeave);
LANG_TEXT(906, TableButtonRebuy);
// Not built from TableButtonRebuy with a word in front. Both captions can be worded to fit the
// width of the button.
LANG_TEXT(907, TableButtonDoubleRebuy);
LANG_TEXT(908, TableButtonSitout);
LANG_TEXT(909, TableButtonAddChips);
LANG_TEXT(910, TableButtonChat);
LANG_TEXT(911, TableButtonPrev);
LANG_TEXT(912, TableButtonNext);
LANG_TEXT(913, TableButtonOnce);
// Ends the table buttons at 914, the 26th of its section, and all of them are sent. "Run Once" and
// "Run Twice" are the two answers to one question.
LANG_TEXT(914, TableButtonTwice);

// 45. Table Captions
LANG_TEXT(915, TableCaptionTable);
// {"Player1"} gives "Logged in as Player1". AccountLogged has a similar sentence, but that one
// reports a refused second login and is not sent.
LANG_TEXT(916, TableCaptionLoggedIn);
LANG_TEXT(917, TableCaptionFoldAnyBet);
LANG_TEXT(918, TableCaptionAwayHand);
LANG_TEXT(919, TableCaptionAwayBlind);
LANG_TEXT(920, TableCaptionChatText);
// The slash between the placeholders is text: {"2", "5"} gives "ICM Chop (2/5)". It lies between
// two placeholders that therefore do not touch or overlap, so the text can be cut into segments.
LANG_TEXT(921, TableCaptionChop);
// Built like the chop caption: {"3", "6"} gives "End break early (3/6)". These two are the only
// texts of the section that are not sent, since their numbers change on the server.
LANG_TEXT(922, TableCaptionEndBreak);
// Captions for a choice made ahead of one's turn. Two of them join two moves with a slash, and
// each combination is a row of its own.
LANG_TEXT(923, TableCaptionNextCallAny);
LANG_TEXT(924, TableCaptionNextCallAnyCheck);
LANG_TEXT(925, TableCaptionNextCheckFold);
LANG_TEXT(926, TableCaptionNextCheck);
LANG_TEXT(927, TableCaptionNextFold);
LANG_TEXT(928, TableCaptionNextCall);
LANG_TEXT(929, TableCaptionShowChat);
LANG_TEXT(930, TableCaptionShowStats);
LANG_TEXT(931, TableCaptionStatistics);
LANG_TEXT(932, TableCaptionStraddle);
LANG_TEXT(933, TableCaptionTime);
LANG_TEXT(934, TableCaptionTotal);
// The amount is inside the text, while TableCaptionTotal directly before it is a bare word. The
// two therefore have to be used differently, one through Fill and one through Value.
LANG_TEXT(935, TableCaptionRake);
LANG_TEXT(936, TableCaptionRunTwice);
LANG_TEXT(937, TableCaptionFlipCards);

// 46. Table Info Captions
LANG_TEXT(938, InfoTitle);
// A row of short tab captions: general, chat, statistics, history. "Stats" is shortened here,
// TableCaptionStatistics holds the full word.
LANG_TEXT(939, InfoGeneral);
LANG_TEXT(940, InfoChat);
LANG_TEXT(941, InfoStats);
LANG_TEXT(942, InfoHistory);
LANG_TEXT(943, InfoMoveChat);
LANG_TEXT(944, InfoSuspendChat);
// {"4", "25"} gives "4 of 25", the position first and the total second. It consists of two
// placeholders with " of " between them, three segments in all.
LANG_TEXT(945, InfoHistoryOf);

// 47. Table Menu
LANG_TEXT(946, TableMenuChatInfo);
// Extended chat and information share an entry, with a slash and a space on each side of it. The
// slash is only wording.
LANG_TEXT(947, TableMenuAddChips);
LANG_TEXT(948, TableMenuRefresh);
LANG_TEXT(949, TableMenuRotate);
LANG_TEXT(950, TableMenuReplay);
LANG_TEXT(951, TableMenuWindowSize);
LANG_TEXT(952, TableMenuSettings);
// "Leave" alone is followed by the forms that say what is left: seat, table, tournament. A menu
// that has room for the object should use one of those.
LANG_TEXT(953, TableMenuLeave);
LANG_TEXT(954, TableMenuLeaveSeat);
LANG_TEXT(955, TableMenuLeaveTable);
// The key says leave but the default says "Resign", which is the word the confirmation
// MessageConfirmResign uses as well.
LANG_TEXT(956, TableMenuLeaveTourney);
// The four header words at 957 to 960 name what is shown beside them. They carry no colon and no
// value.
LANG_TEXT(957, TableMenuHeaderAnte);
LANG_TEXT(958, TableMenuHeaderBlinds);
LANG_TEXT(959, TableMenuHeaderHand);
LANG_TEXT(960, TableMenuHeaderStakes);

// 48. Table Messages
LANG_TEXT(961, TableMessageWaiting);
// {"3"} gives "Your waiting list position is #3". The hash sign is text, as in DealerFinishes.
LANG_TEXT(962, TableMessagePosition);
LANG_TEXT(963, TableMessageJoin);
LANG_TEXT(964, TableMessageClick);
// Points to the lobby window in words, like TableMessageJoin for ring tables. The two differ in
// what the player has to do there.
LANG_TEXT(965, TableMessageRegister);
LANG_TEXT(966, TableMessageBreak);
LANG_TEXT(967, TableMessagePause);
// {"4"} gives "Waiting for 4 ready players". The plural is fixed, so the sentence fits a number
// above one best.
LANG_TEXT(968, TableMessageStartMin);
LANG_TEXT(969, TableMessageSync);
// The only sent text of this section; the nine before it are delivered by the server when the
// situation arises.
LANG_TEXT(970, TableMessageMixed);

// 49. Table Settings Dialog
LANG_TEXT(971, TableSettingsTitle);
// A sentence that describes the state when the setting is switched on. Captions such as "Card
// deck" beside it name a choice instead.
LANG_TEXT(972, TableSettingsFront);
LANG_TEXT(973, TableSettingsSeat);
LANG_TEXT(974, TableSettingsHandHelper);
LANG_TEXT(975, TableSettingsAutoMuck);
LANG_TEXT(976, TableSettingsCardDeck);
// The same words as TableSettingsCardDeck but with a capital D, because this one is the caption of
// a dialog. A comparison without regard to case would take them for one text, so they are told
// apart by key.
LANG_TEXT(977, TableSettingsCardDeckTitle);
LANG_TEXT(978, TableSettingsFaceDown);
LANG_TEXT(979, TableSettingsMuteDealer);
// The digit follows the prefix directly in the key. C++ allows a digit inside a name, just not at
// its start, so the key can still serve as the name of the pointer.
LANG_TEXT(980, TableSettings6Holdem);
LANG_TEXT(981, TableSettingsPreFlopBtns);
LANG_TEXT(982, TableSettingsPostFlopBtns);
LANG_TEXT(983, TableSettingsResetBtns);

// 50. Tournament Starters
LANG_TEXT(984, TourneyStartAdmin);
// Names of what started a tournament. They are meant as value for the four start lines of section
// 14: with this default DealerStartFreezeout reads "Tournament has been started by API Command.".
LANG_TEXT(985, TourneyStartAPI);
LANG_TEXT(986, TourneyStartCode);
LANG_TEXT(987, TourneyStartFull);
LANG_TEXT(988, TourneyStartOnDemand);
LANG_TEXT(989, TourneyStartNow);
// "Remote Administrator" is a different starter from TourneyStartAdmin. Two texts keep the
// difference visible in the dealer's line.
LANG_TEXT(990, TourneyStartRemote);
// Index 991 ends the section of eight. None of them is sent by itself, they reach the client
// inside a finished line.
LANG_TEXT(991, TourneyStartTimer);

// 51. Transactions Dialog
LANG_TEXT(992, TransactionsTitle);
// "Days:" stands here once more, beside the one of the suspend dialog at 884. One is a span to
// look back over, the other a length to suspend for.
LANG_TEXT(993, TransactionsDays);
LANG_TEXT(994, TransactionsRefresh);
LANG_TEXT(995, TransactionsLoading);
// "Records" and the next words head the columns of the list. They are bare nouns, and the whole
// section is sent, so the client can build the table by itself.
LANG_TEXT(996, TransactionsRecords);
LANG_TEXT(997, TransactionsDate);
LANG_TEXT(998, TransactionsCurrency);
LANG_TEXT(999, TransactionsChange);
LANG_TEXT(1000, TransactionsBalance);
LANG_TEXT(1001, TransactionsSource);
LANG_TEXT(1002, TransactionsPrimary);
LANG_TEXT(1003, TransactionsSecondary);
// Closes the section at 1004, which is 992 + 13 - 1. It names a source of value beside the two
// currencies before it.
LANG_TEXT(1004, TransactionsTicket);

// 52. Transfer Chips Dialog
LANG_TEXT(1005, TransferTitle);
// Titles for the two currencies; TransferTitle is the general one. The menu rows
// LobbyMenuAccountTransfer1 and 2 have the same defaults, each with its own slots.
LANG_TEXT(1006, TransferTitle1);
LANG_TEXT(1007, TransferTitle2);
LANG_TEXT(1008, TransferChips);
LANG_TEXT(1009, TransferRecipient);
// Amount, recipient, and then the recipient's real name and place: {"100", "A", "B", "C"} gives
// "Transfer 100 chips from your account to A (B from C) ?". The last two can be things a person
// typed, so where the line is shown as markup FillMarkup is the call to use.
LANG_TEXT(1010, TransferPrompt);
// Lacks the word "chips", as the amount is expected to show its currency. The four values and
// their order are those of TransferPrompt, so one list serves both.
LANG_TEXT(1011, TransferPromptCur);
LANG_TEXT(1012, TransferExceeds);
LANG_TEXT(1013, TransferDisabled);
LANG_TEXT(1014, TransferDisabledAcct);
// The value is the person who cannot receive: {"Player1"} gives "Player1 is currently not allowed
// to accept chip transfers". The two rows before it say that transfers are off altogether or off
// for the sender.
LANG_TEXT(1015, TransferDisabledRecip);
LANG_TEXT(1016, TransferYourself);
LANG_TEXT(1017, TransferInvalid);
// {"Player1"} gives "Account not found for Player1". The value is what was typed as the recipient,
// so it is outside text and needs escaping in markup.
LANG_TEXT(1018, TransferNoAccount);
LANG_TEXT(1019, TransferComplete);
// Written to the recipient, with the sender as first value: {"Player1", "100"} gives "Player1
// transferred 100 chips to your account". The currency form behind it leaves out "chips".
LANG_TEXT(1020, TransferReceived);
LANG_TEXT(1021, TransferReceivedCur);

// 53. Validation Code Dialog
LANG_TEXT(1022, ValCodeMsg1);
// The two texts without a value are shown above the input field and are sent: Msg1 for activating
// an account and this one for a password reset. The 2 at the end of a key marks the reset form in
// the rows below as well.
LANG_TEXT(1023, ValCodeMsg2);
// Used as a subject line, so it must stay a single line of plain text. Line-break tags or
// placeholders have no place in it.
LANG_TEXT(1024, ValCodeSubject);
LANG_TEXT(1025, ValCodeSubject2);
LANG_TEXT(1026, ValCodeDisabled);
LANG_TEXT(1027, ValCodeDisabled2);
// {"1234"} gives "Enter validation code 1234 on the Login dialog to activate your account.". The
// code is the one value; the account is not named.
LANG_TEXT(1028, ValCodeActivate);
LANG_TEXT(1029, ValCodeActivate2);
// Third wording for a code, after a change of address. It takes the code, whereas ValCodeNew in
// the next line takes the new address, so the two values must not be exchanged.
LANG_TEXT(1030, ValCodeReactivate);
LANG_TEXT(1031, ValCodeNew);
LANG_TEXT(1032, ValCodeError);
LANG_TEXT(1033, ValCodeBlank);
LANG_TEXT(1034, ValCodeSent);
// The last text, index 1035. With 53 headers before it, it is entry 1035 + 53 = 1088 of
// LangVarList, whose count is 1089.
LANG_TEXT(1035, ValCodeSent2);

}  // namespace LangVars

#undef LANG_TEXT

namespace {

// Cuts gTexts into consecutive spans, one for each section, in list order. Each start is the
// previous start plus the previous length: 0 + 7 = 7, 7 + 1 = 8, 8 + 7 = 15, up to 1022 + 14 =
// 1036. A text outside every span would be skipped by CreateLangVars and BuildLangVarList, and one
// in two spans would be listed twice. A row added to a section raises that length by one and every
// later start as well.
const TLangSection kSections[] = {
    {"Language Dialog",
     "Language names as they will appear in the player client.",
     {gTexts + 0, 7}},
    {"About Dialog",
     "These are captions for the about dialog in the player client.",
     {gTexts + 7, 1}},
    {"Account Balance Dialog",
     "These are labels for the account balance dialog in the player client.",
     {gTexts + 8, 7}},
    {"Account Balance Resets",
     "These are messages used with the Request More Chips option in the player client.",
     {gTexts + 15, 7}},
    {"Account Dialog",
     "These are captions and messages associated with the account creation dialog in the player client.",
     {gTexts + 22, 55}},
    {"Add Chips Dialog",
     "These are captions and messages for the add chips dialog in the player client.",
     {gTexts + 77, 17}},
    {"Chop Dialog",
     "These are captions for the ICM Chop dialog in the player client.",
     {gTexts + 94, 8}},
    {"Arrange Windows Dialog",
     "These are captions for the arrange windows dialog in the player client.",
     {gTexts + 102, 4}},
    {"Avatar Mouseover",
     "These are labels in the avatar mouseover text displayed in the player client.",
     {gTexts + 106, 8}},
    {"Buy-In Dialog",
     "These are captions for the buy-in dialogs in the player client.",
     {gTexts + 114, 20}},
    {"Cards",
     "These are singular and plural card identifiers displayed in the player client and hand history files.",
     {gTexts + 134, 26}},
    {"Connection Dialog",
     "These are labels and messages that appear in the connection dialog in the player client.",
     {gTexts + 160, 11}},
    {"Contact Dialog",
     "These are captions for the administrator contact dialog in the player client.",
     {gTexts + 171, 4}},
    {"Dealer Chat",
     "These are Dealer and System messages that appear in the chat boxes in the player client.",
     {gTexts + 175, 93}},
    {"Dialog Captions",
     "These are generic dialog title and button captions in the player client.",
     {gTexts + 268, 6}},
    {"Display Settings Dialog",
     "These are captions for the Display Settings dialog in the player client.",
     {gTexts + 274, 19}},
    {"Filter Dialog",
     "These are captions for the ring game and tournament filter dialogs in the player client.",
     {gTexts + 293, 41}},
    {"Game Info Properties",
     "These are properties and labels that appear in the Table Info and Tournament Info dialogs in the player client.",
     {gTexts + 334, 153}},
    {"Game Status",
     "These are game status indicators displayed in the player client.",
     {gTexts + 487, 11}},
    {"Hand History",
     "These are actions and comments recorded in the hand history files and displayed in the hand history window in the player client.",
     {gTexts + 498, 65}},
    {"Hands",
     "These are hand identifiers displayed in the player client and hand history files.",
     {gTexts + 563, 23}},
    {"Lobby Buttons",
     "These are button captions in the player client lobby window.",
     {gTexts + 586, 28}},
    {"Lobby Captions",
     "These are various title bar, tab header, and other captions in the player client lobby window.",
     {gTexts + 614, 29}},
    {"Lobby Columns",
     "These are column header captions in the player client lobby window.",
     {gTexts + 643, 29}},
    {"Lobby Menus",
     "These are the captions for the lobby window menu in the player client.",
     {gTexts + 672, 37}},
    {"Login Dialog",
     "These are label and button captions for the login dialog in the player client.",
     {gTexts + 709, 9}},
    {"Misc Messages",
     "These are various popup messages displayed in the player client.",
     {gTexts + 718, 52}},
    {"Player Notes",
     "These are captions for the player notes dialog in the player client.",
     {gTexts + 770, 11}},
    {"Password Dialog",
     "These are captions for the password prompt dialog in the player client.",
     {gTexts + 781, 3}},
    {"Pause Code Dialog",
     "These are captions for the ring game pause code dialog in the player client.",
     {gTexts + 784, 3}},
    {"Player Actions",
     "These are action captions displayed on the player panels in the player client.",
     {gTexts + 787, 18}},
    {"Player Profile Dialog",
     "These are captions displayed when you double-click a player name plate on a table.",
     {gTexts + 805, 3}},
    {"Player Search Dialog",
     "These are captions for the player search dialog in the player client.",
     {gTexts + 808, 10}},
    {"Replay Dialog",
     "These are captions for the replay hand summary dialog in the player client.",
     {gTexts + 818, 5}},
    {"Reserved Accounts",
     "These are reserved account names that appear in chat boxes in the player client.",
     {gTexts + 823, 3}},
    {"Rotate Seats Dialog",
     "These are captions for the rotate seats dialog in the player client.",
     {gTexts + 826, 6}},
    {"Rules for 6+Hold'em",
     "These are various captions for the 6+Hold'em rules dialog in the player client.",
     {gTexts + 832, 7}},
    {"Site News / FAQ Dialogs",
     "These are captions for the site news and FAQ dialogs in the player client.",
     {gTexts + 839, 4}},
    {"Site Password Form",
     "These are captions for the site password form.",
     {gTexts + 843, 5}},
    {"Sound Effects Dialog",
     "These are captions for the sound effects dialog.",
     {gTexts + 848, 8}},
    {"Start Code Dialog",
     "These are captions for the tournament start code dialog in the player client.",
     {gTexts + 856, 6}},
    {"Statistics",
     "These are labels that display in the statistics window in the player client.",
     {gTexts + 862, 20}},
    {"Suspend Dialog",
     "These are labels that display in the Accounts | Suspend dialog in the player client.",
     {gTexts + 882, 7}},
    {"Table Buttons",
     "These are button captions for the table information windows in the player client.",
     {gTexts + 889, 26}},
    {"Table Captions",
     "These are various label and checkbox captions for the table windows in the player client.",
     {gTexts + 915, 23}},
    {"Table Info Captions",
     "These are various captions for the table information windows in the player client.",
     {gTexts + 938, 8}},
    {"Table Menu",
     "These are the button and icon mouse-over captions that appear in the table window in the player client.",
     {gTexts + 946, 15}},
    {"Table Messages",
     "These are various messages that appear in the table windows in the player client.",
     {gTexts + 961, 10}},
    {"Table Settings Dialog",
     "These are captions that appear on the table settings dialog in the player client.",
     {gTexts + 971, 13}},
    {"Tournament Starters",
     "These are actions that signal the start of a tournament.",
     {gTexts + 984, 8}},
    {"Transactions Dialog",
     "These are captions and messages associated with the transactions dialog.",
     {gTexts + 992, 13}},
    {"Transfer Chips Dialog",
     "These are captions and messages associated with the chip transfer feature.",
     {gTexts + 1005, 17}},
    {"Validation Code Dialog",
     "These are captions and messages associated with the email validation code feature.",
     {gTexts + 1022, 14}},
};

// Counts the sections only. The lengths of the spans are not added up here, so after a change the
// last start plus its length has to be compared with kLangTextCount by hand; today that is 1022 +
// 14 = 1036.
static_assert(std::size(kSections) == kLangSectionCount);

}  // namespace

// A view of kSections, which stays private to this unit. TLangSection is const here, yet its span
// gives access to modifiable texts, and that is what lets CreateLangVars call Reset on them. The
// extern declaration in settings/LangVarList.h gives this const external linkage, so the list code
// in the other unit can see it.
const std::span<const TLangSection> LangSections(kSections);
