// The data table of the system settings, in console order.
#include "settings/SysVarTable.h"

#include "settings/SysVars.h"

#include <cstdlib>

// The setting objects themselves, in table order: they exist from program load with their
// defaults, so a setting is never null; loading System.db fills their values.
TSysVar SysVarStore[kSysVarCount];

namespace SysVars {
// These pointers are the names by which code reaches a setting, while the objects themselves sit
// in one array. The initialiser is the address of an array element, which is a constant
// expression, so a pointer holds its value before constructors run. The subscript must equal the
// position of the row in SysVarDefs that names the same pointer: SiteName uses 0 and its row comes
// first. The loader at the end of the file compares the two and stops the program on a difference.
// A setting inserted in the middle shifts the later subscripts by one, and they must be renumbered
// together.
TSysVar* const SiteName = &SysVarStore[0];
// The 500-character limit meets the two ways in differently. A text of 600 characters typed into
// the console is cut to its first 500 by PrepareSysVarValue, while the same text sent to the API
// reaches the check uncut.
TSysVar* const SiteDescription = &SysVarStore[1];
// An empty value, the default, means that the site is open. The console shows the value masked
// through SysVarDisplayValue, so the displayed text is not the password and must not be stored
// back as if it were.
TSysVar* const SitePassword = &SysVarStore[2];
TSysVar* const SitePasswordPOST = &SysVarStore[3];
// Works together with two other settings: SiteNewsShow decides at which logins the text appears,
// and SiteNewsDate (slot 265) holds the time of its last change. If the text is stored without a
// new stamp, a client set to New cannot tell that the news is fresh.
TSysVar* const SiteNews = &SysVarStore[4];
// Three values are possible, New, Yes and No, which is why the row is etText and not etBool. With
// New, news changed at 14:05 is shown to a player whose previous login was at 13:00, and is not
// shown again at that player's next login.
TSysVar* const SiteNewsShow = &SysVarStore[5];
TSysVar* const SiteFAQ = &SysVarStore[6];
TSysVar* const SiteEmail = &SysVarStore[7];
TSysVar* const WebSite = &SysVarStore[8];
// This is the switch for the listing, so a stored change of it counts for SysVarListingChange
// whichever way it goes: Yes leads to a post and No to a withdrawal. The other listed settings
// count only while this one is Yes. With the game server stopped, no change triggers either
// action.
TSysVar* const DirListing = &SysVarStore[9];
// The empty default fits the default No of DirListing, because CheckInternetIP accepts an empty
// address only when no listing is wanted. The address therefore has to be stored before the
// listing is switched on. The text "*Lookup*" is a request and not an address: PrepareSysVarValue
// must replace it before the check, and when the lookup fails nothing may be stored.
TSysVar* const InternetURL = &SysVarStore[10];
// Which port counts depends on SSL. With SSL off and HTTPPort 8087 the listed address ends in
// ":8087", while with HTTPPort 80 nothing is added. With SSL on, HTTPSPort is used instead and 443
// is the value that is left out.
TSysVar* const AppendPort = &SysVarStore[11];
// The lookup belongs to the start of the game server, not to a change of this setting. Switching
// it to Yes while the server runs therefore takes effect at the next start.
TSysVar* const AutoLookup = &SysVarStore[12];
// Slots 13 to 27 are the 15 settings owned by the service manager, and their rows carry section
// number 1. Their values come from the registry at every start, so SysVarSMEdit answers false for
// them. This one is of type etHash: what is kept is a salted hash, so a lost password can be
// replaced but not read back.
TSysVar* const AdminHash = &SysVarStore[13];
TSysVar* const AdminPath = &SysVarStore[14];
// Zero means no limit here. A value of 30 ends a console login after 30 minutes without use,
// however long the login has existed in total.
TSysVar* const AdminTimeout = &SysVarStore[15];
// An empty list admits every address, so the first line entered is what starts the restriction. An
// asterisk stands for one octet or hextet: in the last place of an IPv4 address it covers 256
// addresses with a single line. The two loopback forms need no line, which keeps the console
// reachable from the machine itself.
TSysVar* const AdminWhitelist = &SysVarStore[16];
// First of the four listener ports that CheckPortClash keeps apart. The comparison is by number
// and not by text, so "080" clashes with 80. The TLS ports take part only while SSL is Yes: with
// SSL at No this port may be set to 443 although HTTPSPort already holds 443. The four defaults
// 80, 8080, 443 and 8443 differ, so they pass with SSL on as well.
TSysVar* const HTTPPort = &SysVarStore[17];
TSysVar* const WSPort = &SysVarStore[18];
// Besides starting the encrypted servers, this value changes how other settings are judged and
// used: CheckPortClash includes the two TLS ports only while it is Yes, AppendPort switches from
// the HTTP to the HTTPS port, and SSLRedirect has a target only then.
TSysVar* const SSL = &SysVarStore[19];
// The key, its password, the certificate and the root certificate describe one identity and belong
// together. When the certificate is renewed with a new key, SSLKey, SSLCert and, if the new key is
// encrypted differently, SSLPassword have to change in the same step.
TSysVar* const SSLKey = &SysVarStore[20];
TSysVar* const SSLPassword = &SysVarStore[21];
TSysVar* const SSLCert = &SysVarStore[22];
TSysVar* const SSLRoot = &SysVarStore[23];
// Depends on SSL: a redirect to HTTPS leads nowhere unless the HTTPS server is running. Yes here
// does not switch SSL on by itself.
TSysVar* const SSLRedirect = &SysVarStore[24];
// While SSL is No this port and WSSPort are not checked at all, so a clash between them can be
// stored unnoticed. Once SSL is Yes, a proposed value must differ from the three other listener
// ports.
TSysVar* const HTTPSPort = &SysVarStore[25];
TSysVar* const WSSPort = &SysVarStore[26];
// The stored text and the shown text differ for the default: "All" is stored, and
// SysVarDisplayValue adds the addresses of the machine when it shows it. Code that binds the
// servers has to read the stored value. A list needs a comma and a blank between two addresses,
// not a comma alone.
TSysVar* const LocalIP = &SysVarStore[27];
// Slots 28 to 47 are the server settings of section 2; ProxyTrusted in slot 266 joins them through
// its section number. Zero does not have one meaning across this group. Here it refuses every new
// session, while in MaxIdleMinutes it means no time limit and in the connection limits no maximum.
TSysVar* const MaxSessions = &SysVarStore[28];
TSysVar* const MaxIdleMinutes = &SysVarStore[29];
// The range begins at 1, so a lost connection cannot be made to mean an immediate logout. With the
// default of 2, a player who drops out at 20:00 and returns by 20:01 is still logged in.
TSysVar* const MaxDisconMinutes = &SysVarStore[30];
// No is the stricter choice and the default. Players who share one router usually reach the server
// from one public address, so the second of them is turned away unless that address is in
// DupeIPWhitelist. AllowDupePCs is a separate test, and passing one does not pass the other.
TSysVar* const AllowDupeIPs = &SysVarStore[31];
TSysVar* const DupeIPWhitelist = &SysVarStore[32];
TSysVar* const AllowDupePCs = &SysVarStore[33];
TSysVar* const AutoStart = &SysVarStore[34];
TSysVar* const KeepAlive = &SysVarStore[35];
// The accepted values are 0 and the range 2 to 120, with a gap at 1. A plain range check from 0 to
// 120 would let 1 through, so the zero has to be treated as a case of its own.
TSysVar* const ConnectionSweep = &SysVarStore[36];
// Four limits stand side by side: a total and a limit per address, for HTTP and for WebSocket.
// They are independent of each other. With a total of 200 and a limit per address of 0, one
// address may take all 200 connections; with 10 per address, at least 20 addresses are needed to
// fill them. Addresses in MaxWhitelist are exempt from the four of them.
TSysVar* const MaxHTTPConnections = &SysVarStore[37];
TSysVar* const MaxHTTPConnectionsIP = &SysVarStore[38];
TSysVar* const MaxWSConnections = &SysVarStore[39];
TSysVar* const MaxWSConnectionsIP = &SysVarStore[40];
TSysVar* const MaxWhitelist = &SysVarStore[41];
// The help text places the enforcement in the player client, so this value is a rule for what the
// client accepts. Other ways of setting a password should not be assumed to apply it.
TSysVar* const MinPassword = &SysVarStore[42];
// Counts together with BadPasswordWindow, and separately for each address. With 3 here and a
// window of 5 minutes, failures at 10:00, 10:01 and 10:02 use up the allowance, and the first of
// them stops counting at 10:05. The default 0 turns the protection off, and the window then has no
// effect.
TSysVar* const BadPasswordMax = &SysVarStore[43];
TSysVar* const BadPasswordWindow = &SysVarStore[44];
// A header is text that the sender chooses, so naming it here is not enough for it to be believed.
// The direct peer must also be a loopback address or be listed in ProxyTrusted. For a proxy on
// another machine both settings are needed; with this one alone, the address of the proxy counts
// as the address of the client.
TSysVar* const ProxyIPHeader = &SysVarStore[45];
// Meant for the arrangement in which the proxy speaks TLS to the browser and plain WebSocket to
// this server. SSL may then stay No here, while the client still has to open a secure connection,
// because browsers block a plain WebSocket from an HTTPS page.
TSysVar* const ProxyWSS = &SysVarStore[46];
// The two hosts compared are the one in the Origin header and the one the request was sent to. A
// proxy that rewrites the requested host makes them differ, and the connection is refused although
// the page is the right one.
TSysVar* const SameOriginPolicy = &SysVarStore[47];
// Slots 48 to 51 are the API settings of section 3. The default is No, so the API stays silent
// until someone switches it on; the password and the whitelist on their own do not start it.
TSysVar* const EnableAPI = &SysVarStore[48];
// Like AdminHash this row is of type etHash, so the stored text is a salted hash. Comparing a
// password that was sent with the stored text as plain strings would fail even when the password
// is right.
TSysVar* const APIHash = &SysVarStore[49];
TSysVar* const APIWhitelist = &SysVarStore[50];
// The value is a bare path without a slash: "api" and not "/api". As letter case does not matter,
// "API" and "api" name the same path, and a comparison must ignore case as well.
TSysVar* const APIPath = &SysVarStore[51];
// Slots 52 to 64 are the chip settings of section 4. The marker %1% is the place of the amount, so
// the text must contain it for a number to appear: "$%1%" turns 25 into $25, and "%1% chips" turns
// it into 25 chips. The default is the marker alone, which shows the bare number.
TSysVar* const FormatPrimary = &SysVarStore[52];
// The value has two uses: it is the balance of a new account, and it is the level below which a
// reset may be asked for. Raising it therefore does not only affect new accounts; it also makes
// more existing players eligible for a reset.
TSysVar* const BalanceStarting = &SysVarStore[53];
TSysVar* const BalanceNegative = &SysVarStore[54];
// Eligibility means being below the starting balance, not being at zero. With a starting balance
// of 1000, a player holding 999 qualifies and one holding 1000 does not. With the default starting
// balance of 0, a balance must be negative to qualify, which needs BalanceNegative to be Yes.
TSysVar* const AllowBalanceResets = &SysVarStore[55];
// The waiting time runs from the previous reset. With the default of 60, a reset at 14:00 rules
// out another before 15:00, even if the balance is lost again within a minute.
TSysVar* const BalanceReset = &SysVarStore[56];
TSysVar* const AllowTransfers = &SysVarStore[57];
// Switches on the second currency. The six settings after it repeat the six of the primary
// currency in the same order, seven slots further on: FormatPrimary is 52 and FormatSecondary 59,
// AllowTransfers is 57 and AllowTransfers2 64. A rule added for one currency usually needs its
// twin in the other.
TSysVar* const SecondaryCurrency = &SysVarStore[58];
TSysVar* const FormatSecondary = &SysVarStore[59];
TSysVar* const BalanceStarting2 = &SysVarStore[60];
TSysVar* const BalanceNegative2 = &SysVarStore[61];
TSysVar* const AllowBalanceResets2 = &SysVarStore[62];
TSysVar* const BalanceReset2 = &SysVarStore[63];
TSysVar* const AllowTransfers2 = &SysVarStore[64];
// Slots 65 to 83 are the account settings of section 5. With Yes the password login is closed and
// a key must first be created through the API, so EnableAPI has to be Yes as well or no new key
// can be made.
TSysVar* const RequireSessionKeys = &SysVarStore[65];
// The lower bound may go from 1 to 10, below the fixed maximum of 12 characters, so the permitted
// lengths cannot become an empty range. Even at 10, names of 10, 11 and 12 characters remain
// possible.
TSysVar* const PlayerNameMin = &SysVarStore[66];
TSysVar* const AllowUnicodeNames = &SysVarStore[67];
TSysVar* const AllowNewAccounts = &SysVarStore[68];
TSysVar* const AllowAccountChanges = &SysVarStore[69];
// The code travels by e-mail, so with an empty SMTPHost no player can receive it. The two settings
// are stored independently, and both have to be right for the recovery to work.
TSysVar* const AllowPasswordRecovery = &SysVarStore[70];
// Applies to new accounts and to changed addresses. It depends on SMTPHost in the same way as the
// password recovery: without a mail server the confirming code cannot arrive.
TSysVar* const ValidateEmails = &SysVarStore[71];
TSysVar* const AllowDupeEmails = &SysVarStore[72];
TSysVar* const CrashRecovery = &SysVarStore[73];
TSysVar* const RealNameEnable = &SysVarStore[74];
TSysVar* const LocationEnable = &SysVarStore[75];
TSysVar* const GenderEnable = &SysVarStore[76];
// One text carries two parts, the name before the colon and the description after it: "Club: Your
// home club" gives a field named Club. The empty default turns the field off, so there is no
// separate Yes/No switch as there is for the real name, location and gender. Fields 2 to 5 follow
// the same form.
TSysVar* const CustomField1 = &SysVarStore[77];
TSysVar* const CustomField2 = &SysVarStore[78];
TSysVar* const CustomField3 = &SysVarStore[79];
TSysVar* const CustomField4 = &SysVarStore[80];
TSysVar* const CustomField5 = &SysVarStore[81];
TSysVar* const AllowDupeTickets = &SysVarStore[82];
TSysVar* const AllowSuspend = &SysVarStore[83];
// Slots 84 to 122 are the client settings of section 6. The five language switches are
// independent, and the lowest one that is on decides the default: with 2 and 4 on, language 2 is
// the default, and switching 1 on later takes that place over. The font for language 1 is
// FontFamily1, and so on up to 5.
TSysVar* const Language1 = &SysVarStore[84];
TSysVar* const Language2 = &SysVarStore[85];
TSysVar* const Language3 = &SysVarStore[86];
TSysVar* const Language4 = &SysVarStore[87];
TSysVar* const Language5 = &SysVarStore[88];
TSysVar* const ClientRemoveAbout = &SysVarStore[89];
TSysVar* const SitAndGoTab = &SysVarStore[90];
// Matters mainly together with session keys: a player who arrives with an expired key has no
// password form to fall back on when RequireSessionKeys is Yes, and this page is where a new key
// can be offered.
TSysVar* const LoginErrorLink = &SysVarStore[91];
TSysVar* const LogoutLink = &SysVarStore[92];
TSysVar* const ChatTitle = &SysVarStore[93];
TSysVar* const TableChat = &SysVarStore[94];
TSysVar* const LobbyChat = &SysVarStore[95];
// A leading hyphen reverses the test. With "VIP" the chat is open to holders of VIP alone; with
// "-VIP" it is open to players who do not hold it. Since the hyphen is read as a sign, a
// permission whose own name begins with one cannot be named here directly. LobbyChat must be Yes
// for the value to matter.
TSysVar* const LobbyChatPermission = &SysVarStore[96];
// The list is normalised by PrepareSysVarValue before it is checked, for the console and for the
// API alike. The stored text can therefore differ from the text that was entered, and a comparison
// of the two is no test for a change.
TSysVar* const ChatFilter = &SysVarStore[97];
// The default holds ten lines, separated by a carriage return and a line feed. The part before the
// equals sign is a code point in hexadecimal and the part after it is what the player types:
// 2639=:( turns :( into U+2639. The other nine codes lie above FFFF, so they take four bytes in
// UTF-8 and two units in UTF-16, and code that handles them must not assume one unit per
// character.
TSysVar* const ChatEmoticons = &SysVarStore[98];
// Three values form one rule, and a 0 in one of them is enough to turn flood control off; as the
// defaults are all 0, it starts switched off. With 5 lines, a period of 10 seconds and a penalty
// of 2, a player who sends a sixth line within 10 seconds is muted for 2 minutes. Lines and period
// are in counts and seconds, the penalty is in minutes.
TSysVar* const ChatFloodMax = &SysVarStore[99];
TSysVar* const ChatFloodPeriod = &SysVarStore[100];
TSysVar* const ChatFloodPenalty = &SysVarStore[101];
// The timers from here to ChopSeconds are kept as text and have different bounds. Those during
// which a player must decide mostly begin above zero, here at 10, so that there is time to answer;
// the mere pauses AllInPause and ShowdownSeconds may be 0.
TSysVar* const InviteSeconds = &SysVarStore[102];
TSysVar* const TourneyStartSeconds = &SysVarStore[103];
// The pause is repeated for the board cards still to come, so its cost depends on when the players
// are all in. With 3 seconds and an all-in on the flop, two cards remain and the hand lasts 6
// seconds longer.
TSysVar* const AllInPause = &SysVarStore[104];
TSysVar* const ShowdownSeconds = &SysVarStore[105];
// Zero is allowed although this is time for a decision: it leaves a player who has lost all chips
// no time to add more before the game goes on.
TSysVar* const RebuySeconds = &SysVarStore[106];
TSysVar* const RunTwiceIcon = &SysVarStore[107];
TSysVar* const RunTwiceSeconds = &SysVarStore[108];
TSysVar* const ChopSeconds = &SysVarStore[109];
TSysVar* const HandHighlight = &SysVarStore[110];
TSysVar* const AllowLurkers = &SysVarStore[111];
// The text "?Player=" is joined to the end of the address, so the address should have no query
// part of its own; otherwise the result holds two question marks and the parameter is misread. An
// empty value turns the profiles off, so no separate switch is needed.
TSysVar* const PlayerProfileURL = &SysVarStore[112];
TSysVar* const PlayerAccountURL = &SysVarStore[113];
TSysVar* const AutoCheck = &SysVarStore[114];
TSysVar* const ClientRealNames = &SysVarStore[115];
TSysVar* const ClientGender = &SysVarStore[116];
// A companion to CustomField1, which gives the field its name; if that one is empty there is
// nothing to show. There is no such switch for fields 2 to 5, because they are not shown to other
// players on the avatars.
TSysVar* const ClientCustom1 = &SysVarStore[117];
TSysVar* const ClientNetChips = &SysVarStore[118];
// The difference shows only in fixed-limit hands with two players left. With No those two may go
// on raising after the third raise, while with Yes the third raise is the last for them too. With
// three or more players in the hand the cap holds either way.
TSysVar* const StrictLimitCap = &SysVarStore[119];
TSysVar* const TicketsMenu = &SysVarStore[120];
TSysVar* const PermissionsMenu = &SysVarStore[121];
TSysVar* const RabbitHunt = &SysVarStore[122];
// Slots 123 to 168 are the media settings of section 7. This font is the fallback for the five
// language fonts after it, so those may stay empty while this one should not. In the default,
// Arial is tried first, and sans-serif is the generic family used where Arial is not installed.
TSysVar* const FontFamily = &SysVarStore[123];
TSysVar* const FontFamily1 = &SysVarStore[124];
TSysVar* const FontFamily2 = &SysVarStore[125];
TSysVar* const FontFamily3 = &SysVarStore[126];
TSysVar* const FontFamily4 = &SysVarStore[127];
TSysVar* const FontFamily5 = &SysVarStore[128];
TSysVar* const FontSizeSmall = &SysVarStore[129];
TSysVar* const FontSizeNormal = &SysVarStore[130];
TSysVar* const FontSizeLarge = &SysVarStore[131];
TSysVar* const ButtonRadius = &SysVarStore[132];
TSysVar* const MobileIcon = &SysVarStore[133];
TSysVar* const LoaderGraphic = &SysVarStore[134];
// The picture is one row of avatars, and AvatarCount tells where to divide it. If the avatars are
// equally wide, a picture of 1536 pixels with a count of 32 gives 48 pixels for one avatar; a
// count of 16 would cut out pairs. The two values must therefore change together.
TSysVar* const AvatarGraphic = &SysVarStore[135];
// The default is an empty text and not a number, which goes with the empty AvatarGraphic and its
// 64 built-in avatars. Code that reads a count must be prepared for the empty text.
TSysVar* const AvatarCount = &SysVarStore[136];
// Empty and none are different answers here: empty selects the built-in logo, and the word none
// removes the logo. Clearing the field is therefore not the way to get rid of it.
TSysVar* const BGLogoFile = &SysVarStore[137];
TSysVar* const BGLogoTile = &SysVarStore[138];
TSysVar* const BGLogoLink = &SysVarStore[139];
// The number in the name is the deck number that PSCardDeck refers to, 1 to 4. Replacing one deck
// leaves the others as they are, and the replacement should keep the kind of deck, two-colour for
// 1 and 2 and four-colour for 3 and 4, since players choose by it.
TSysVar* const CardGraphic1 = &SysVarStore[140];
TSysVar* const CardGraphic2 = &SysVarStore[141];
TSysVar* const CardGraphic3 = &SysVarStore[142];
TSysVar* const CardGraphic4 = &SysVarStore[143];
TSysVar* const ChipGraphic = &SysVarStore[144];
TSysVar* const TableGraphic = &SysVarStore[145];
// There are two steps of fallback: an empty value here leads to TableGraphic, and an empty value
// there leads to the built-in table. A site with one custom table for everything needs to set only
// TableGraphic.
TSysVar* const TableGraphicFinal = &SysVarStore[146];
TSysVar* const SeatEmptyOpacity = &SysVarStore[147];
TSysVar* const SeatOpacity = &SysVarStore[148];
TSysVar* const ClientGradients = &SysVarStore[149];
// One of the values for which a minus sign is part of the normal range, -100 to 100. A check or a
// parser that takes digits only would refuse half of the permitted values. Zero leaves the banners
// where they are.
TSysVar* const TableBannerOffset = &SysVarStore[150];
// From here to ChatColorObserver, slots 151 to 168, stand 18 settings of type etColor. The
// defaults have the form of a number sign and six hexadecimal digits, two each for red, green and
// blue: #C9BBA1 of ClientColorBackground is 201, 187 and 161. A colour and the colour of the text
// on it are separate settings, so changing one without the other can make the text unreadable.
TSysVar* const TableTextColorOn = &SysVarStore[151];
TSysVar* const TableTextColorOff = &SysVarStore[152];
TSysVar* const ClientColorBackground = &SysVarStore[153];
TSysVar* const ClientColorBackgroundText = &SysVarStore[154];
TSysVar* const ClientColorWindow = &SysVarStore[155];
TSysVar* const ClientColorWindowText = &SysVarStore[156];
TSysVar* const ClientColorButton = &SysVarStore[157];
TSysVar* const ClientColorButtonBorder = &SysVarStore[158];
TSysVar* const ClientColorButtonText = &SysVarStore[159];
TSysVar* const ClientColorButtonDisabled = &SysVarStore[160];
TSysVar* const ClientColorList = &SysVarStore[161];
TSysVar* const ClientColorListText = &SysVarStore[162];
TSysVar* const ClientColorListDisabled = &SysVarStore[163];
// The five chat colours tell the senders of messages apart, and their defaults are five different
// colours. They are drawn over a background that is set elsewhere, so a change of the list colour
// may call for a change here.
TSysVar* const ChatColorAdmin = &SysVarStore[164];
TSysVar* const ChatColorSystem = &SysVarStore[165];
TSysVar* const ChatColorDealer = &SysVarStore[166];
TSysVar* const ChatColorPlayer = &SysVarStore[167];
TSysVar* const ChatColorObserver = &SysVarStore[168];
// Slots 169 to 188 hold what a new player starts with, section 8. A change here does not alter the
// choice of a player who already has one. Yes writes 1,234.50 and No writes 1.234,50, so the same
// text can mean different amounts to two players.
TSysVar* const PSDecimalUSA = &SysVarStore[169];
TSysVar* const PSLobbyChatTime = &SysVarStore[170];
TSysVar* const PSTableChatTime = &SysVarStore[171];
TSysVar* const PSChatBlockAsterisk = &SysVarStore[172];
TSysVar* const PSTimeFormat12 = &SysVarStore[173];
TSysVar* const PSBringToFront = &SysVarStore[174];
TSysVar* const PSHandHelper = &SysVarStore[175];
TSysVar* const PSAutoMuck = &SysVarStore[176];
// The number refers to CardGraphic1 to CardGraphic4, so it has to stay within 1 to 4. The default
// 1 is the modern two-colour deck.
TSysVar* const PSCardDeck = &SysVarStore[177];
TSysVar* const PSDealFaceDown = &SysVarStore[178];
TSysVar* const PSMuteDealer = &SysVarStore[179];
TSysVar* const PSRules6Holdem = &SysVarStore[180];
// The eight bet buttons are of type etPick and hold short texts in several notations, such as 3bb,
// 50% and Pot. They cannot be read as plain numbers. Four buttons serve the betting before the
// flop and four the betting after it, each with a setting of its own, so a row can be changed one
// button at a time.
TSysVar* const PSPreFlopButton1 = &SysVarStore[181];
TSysVar* const PSPreFlopButton2 = &SysVarStore[182];
TSysVar* const PSPreFlopButton3 = &SysVarStore[183];
TSysVar* const PSPreFlopButton4 = &SysVarStore[184];
TSysVar* const PSPostFlopButton1 = &SysVarStore[185];
TSysVar* const PSPostFlopButton2 = &SysVarStore[186];
TSysVar* const PSPostFlopButton3 = &SysVarStore[187];
TSysVar* const PSPostFlopButton4 = &SysVarStore[188];
// Slots 189 to 194 are the mail settings of section 9. An empty host is the switch that stops mail
// altogether, so there is no separate Yes/No setting. Clearing it also takes the ground from
// AllowPasswordRecovery and ValidateEmails, whose codes are sent by mail.
TSysVar* const SMTPHost = &SysVarStore[189];
// This is a port on the mail server and not one on which this program listens. It therefore plays
// no part in CheckPortClash and may equal a listener port without harm. The default 25 is the
// standard SMTP port.
TSysVar* const SMTPPort = &SysVarStore[190];
TSysVar* const SMTPUserName = &SysVarStore[191];
// The row is etText and not etHash because the server has to present the password itself to the
// mail server, which a hash would not allow. It is masked when shown, but the stored value is the
// password.
TSysVar* const SMTPPassword = &SysVarStore[192];
TSysVar* const SMTPFrom = &SysVarStore[193];
TSysVar* const SMTPSecure = &SysVarStore[194];
// Slots 195 to 197 are the database settings of section 10. With No here no transactions are
// recorded, so DBTransAPILog, which only adds a source to a recorded transaction, then has nothing
// to work on.
TSysVar* const DBTransLog = &SysVarStore[195];
TSysVar* const DBTransAPILog = &SysVarStore[196];
// Zero means keep for ever, not keep for zero days, and the same holds for the other day limits
// among the log and callback settings. Code that computes a cut-off day must test for 0 first;
// otherwise everything up to today would be removed.
TSysVar* const DBTransDays = &SysVarStore[197];
// Slots 198 to 224 are the log settings of section 11. This one concerns the daily file, while the
// switches LogFile to LogAPIExempt decide which events reach the log in the first place. An event
// switched off there is missing from the file even when this is Yes.
TSysVar* const LogSave = &SysVarStore[198];
TSysVar* const LogDays = &SysVarStore[199];
// Suppresses repeats of one identical error. With the default 60, an error logged at 12:00:00 and
// repeated at 12:00:30 is written once, while a different error at 12:00:30 is written as well.
TSysVar* const LogErrorDupes = &SysVarStore[200];
// Bounds the lines held in memory for the console and not the daily file. With the default, the
// console can look back over 10000 lines, while the file for the day can hold more.
TSysVar* const LogMaxItems = &SysVarStore[201];
TSysVar* const LogFile = &SysVarStore[202];
TSysVar* const LogResource = &SysVarStore[203];
TSysVar* const LogSystem = &SysVarStore[204];
TSysVar* const LogConnect = &SysVarStore[205];
// Needs LogConnect as well: with LogConnect at No, refused connections are not logged even when
// this is Yes. With the two at Yes, the defaults, they are.
TSysVar* const LogRogue = &SysVarStore[206];
TSysVar* const LogLogin = &SysVarStore[207];
TSysVar* const LogLogout = &SysVarStore[208];
TSysVar* const LogAccount = &SysVarStore[209];
TSysVar* const LogHouse = &SysVarStore[210];
TSysVar* const LogTable = &SysVarStore[211];
TSysVar* const LogListing = &SysVarStore[212];
TSysVar* const LogAdmin = &SysVarStore[213];
// SysVarAPIEdit answers false for this setting and for LogAPIExempt. Otherwise a caller of the API
// could switch the logging off, act unrecorded and switch it on again. The console is not bound by
// that rule.
TSysVar* const LogAPI = &SysVarStore[214];
// Yes hands the decision to the caller, call by call, through the parameter Log=no. That has the
// same effect as LogAPI at No for such a call, which is why the API may not change this one
// either.
TSysVar* const LogAPIExempt = &SysVarStore[215];
TSysVar* const HistorySave = &SysVarStore[216];
// The chat is part of the hand histories, so with HistorySave at No there is no file for it to go
// into. The lobby chat is separate and follows LobbyChatSave.
TSysVar* const HistoryChat = &SysVarStore[217];
TSysVar* const HistoryDays = &SysVarStore[218];
TSysVar* const TourneySave = &SysVarStore[219];
TSysVar* const TourneyDays = &SysVarStore[220];
TSysVar* const LobbyChatSave = &SysVarStore[221];
TSysVar* const LobbyChatDays = &SysVarStore[222];
TSysVar* const LogAdminChat = &SysVarStore[223];
// The unit is seconds: the default 600 gives a line every 10 minutes, or 144 lines a day. A small
// value such as 1 would give 86400 lines a day and push other events out of the 10000 kept in
// memory.
TSysVar* const TrafficInterval = &SysVarStore[224];
// Slots 225 to 235 are the web settings of section 12. The default 800 is also the smallest
// permitted value. Narrower windows show no left and right areas, so the HTML placed there must
// not be the only way to something a player needs. WebMinHeight does the same for the top and
// bottom areas.
TSysVar* const WebMinWidth = &SysVarStore[225];
TSysVar* const WebMinHeight = &SysVarStore[226];
TSysVar* const WebHeadHTML = &SysVarStore[227];
TSysVar* const WebTopHTML = &SysVarStore[228];
// An area needs a size as well as its HTML: the default size 0 turns it off, so text entered in
// WebTopHTML alone stays invisible. The bottom, left and right areas work in the same way. Sizes
// at the top and bottom are heights, those at the left and right are widths.
TSysVar* const WebTopSize = &SysVarStore[229];
TSysVar* const WebBottomHTML = &SysVarStore[230];
TSysVar* const WebBottomSize = &SysVarStore[231];
TSysVar* const WebLeftHTML = &SysVarStore[232];
TSysVar* const WebLeftSize = &SysVarStore[233];
TSysVar* const WebRightHTML = &SysVarStore[234];
TSysVar* const WebRightSize = &SysVarStore[235];
// Slots 236 to 264 are the callback settings of section 13. This is the master switch that
// CallbackOn combines with the switch of a single event, so the event switches can keep their
// values while the whole system is off.
TSysVar* const CallbackEnable = &SysVarStore[236];
TSysVar* const CallbackURL = &SysVarStore[237];
// The value is sent along with the post as a parameter, so it has to be available as text and
// could not be kept as a hash. The receiving script must hold the same password, and a change here
// has to be made there too.
TSysVar* const CallbackPassword = &SysVarStore[238];
TSysVar* const CallbackFileSave = &SysVarStore[239];
TSysVar* const CallbackFileDays = &SysVarStore[240];
// A number of seconds in which 0 takes the place of No: 300 gives 12 events an hour. It is not a
// Yes/No value and so is not meant to be passed to CallbackOn.
TSysVar* const CallbackTimer = &SysVarStore[241];
// From here on most settings are Yes/No switches for single events, the ones CallbackOn is written
// for. Their default is No, so enabling the callbacks alone posts none of these events; the wanted
// ones must be chosen as well.
TSysVar* const CallbackNewAccount = &SysVarStore[242];
TSysVar* const CallbackBalance = &SysVarStore[243];
TSysVar* const CallbackBalance2 = &SysVarStore[244];
TSysVar* const CallbackLogin = &SysVarStore[245];
TSysVar* const CallbackLogout = &SysVarStore[246];
TSysVar* const CallbackRingGameJoin = &SysVarStore[247];
TSysVar* const CallbackRingGameLeave = &SysVarStore[248];
TSysVar* const CallbackRingGameStart = &SysVarStore[249];
TSysVar* const CallbackRingGameStop = &SysVarStore[250];
TSysVar* const CallbackRingGameWait = &SysVarStore[251];
TSysVar* const CallbackRingGameError = &SysVarStore[252];
TSysVar* const CallbackTourneyRegister = &SysVarStore[253];
TSysVar* const CallbackTourneyUnregister = &SysVarStore[254];
TSysVar* const CallbackTourneyStart = &SysVarStore[255];
TSysVar* const CallbackTourneyCancel = &SysVarStore[256];
TSysVar* const CallbackTourneyFinish = &SysVarStore[257];
TSysVar* const CallbackTourneyTimer = &SysVarStore[258];
TSysVar* const CallbackTourneyKnockout = &SysVarStore[259];
TSysVar* const CallbackTourneyError = &SysVarStore[260];
TSysVar* const CallbackHand = &SysVarStore[261];
// The pause holds the table after a hand has been posted, which gives the receiving script time to
// act before the next hand. It is a number from 0 to 10 and stands between switches, so it must
// not be treated as one.
TSysVar* const CallbackHandPause = &SysVarStore[262];
TSysVar* const CallbackLobbyChat = &SysVarStore[263];
// Narrows CallbackLobbyChat and does nothing while that is No. An empty expression is the case in
// which every message is posted, so it must not be read as one that matches nothing.
TSysVar* const CallbackLobbyChatRegEx = &SysVarStore[264];
// Not meant for editing: its label and help text are empty and its section number is -1, which is
// no valid index into SysVarSections. Code that looks up the section of a row must test for -1
// first. StampSiteNewsDate writes the value as year, month, day, hour and minute, from the largest
// unit to the smallest and with leading zeros, so comparing two stamps as text also orders them by
// time.
TSysVar* const SiteNewsDate = &SysVarStore[265];
// The last slot, although the setting belongs to the server settings: its row carries section
// number 2. Slot number and section are thus independent, and code that gathers a section by
// walking from its first slot to its last would miss this one. An empty list still leaves a proxy
// on the same machine believed.
TSysVar* const ProxyTrusted = &SysVarStore[266];
// Answers whether an event is to be reported: the master switch and the switch of the event must
// both be Yes. With CallbackEnable at No, the result is false whatever the event says, and the
// event is not even read. The argument must not be null, since it is dereferenced once the master
// switch is on; the pointers above meet this. The two values are read one after the other, so a
// change between the reads can mix old and new. Neither CallbackURL nor the state of the game
// server is looked at.
bool CallbackOn(const TSysVar* event) { return CallbackEnable->bValue() && event->bValue(); }

}  // namespace SysVars

// The position in this array is the section number at the end of a row in SysVarDefs: 0 is Site
// Information, 2 Server Settings and 13 Callback Events. Nothing in this file checks that number,
// so a section inserted in the middle would silently move the settings after it under the wrong
// heading unless their numbers are raised too. The first text is the heading, the second its
// explanation.
const TSysVarSection SysVarSections[kSysVarSectionCount] = {
    {"Site Information",
     "These settings are used to identify your Poker Site."},
    {"Manager Settings",
     "These are connection settings that can only be changed from the Service Manager program."},
    {"Server Settings",
     "These are technical settings used by the game server."},
    {"API Settings",
     "These are Remote Administration and API settings."},
    {"Chip Settings",
     "These are chip, balance, and currency settings."},
    {"Account Settings",
     "These are player account settings."},
    {"Client Settings",
     "These are settings related to the player client interface."},
    {"Client Media",
     "These are media settings related to the player client interface. See the help file for instructions on setting custom colors and graphics."},
    {"Player Settings",
     "These are default settings assigned to new players in the player client interface. Individual players can change these settings to their own preference after logging in for the first time."},
    {"SMTP Server",
     "These are Simple Mail Transfer Protocol (outgoing email server) settings, used to send emails to players for account validation, recovery of forgotten passwords, and the EMail List function."},
    {"Database Settings",
     "These are settings related to database files."},
    {"Log Settings",
     "These are settings for the Event and Error Logs."},
    {"Web Settings",
     "These settings are for inserting custom web content into the poker client's HTML wrapper (desktop mode only). If you need to serve custom files, place them in the \"WebRoot\" subfolder of your data folder."},
    {"Callback Events",
     "These settings will allow the poker server to call an external web script when specific events and errors occur. This system is only active when the poker server is online."},
};

// A row gives the setting's identity and edit type, its key, default, label and help text, then
// the address of its pointer and its section number. Defaults are written as text whatever the
// type, such as "No", "80" or "#FFFFFF". The order must follow the slots of SysVarStore: row 17 is
// HTTPPort because the pointer HTTPPort uses slot 17. Too many rows do not compile, but too few
// leave zero-filled rows at the end with a null pointer address. A new setting therefore needs its
// pointer, its row and the count changed together.
const TSysVarDef SysVarDefs[kSysVarCount] = {
    {vtSiteName, etText, "SiteName", "", "Site name",
     "The name of your poker site, shown in the player client and sent to the directory listing. Between 1 and 50 characters.",
     &SysVars::SiteName, 0},
    {vtSiteDescription, etMemo, "SiteDescription", "", "Site description",
     "A short description of your site for the directory listing, at most 500 characters.",
     &SysVars::SiteDescription, 0},
    {vtSitePassword, etText, "SitePassword", "", "Site password",
     "When set, players must enter this password before the player site opens. Leave it empty to keep the site open to everyone. The console shows it masked.",
     &SysVars::SitePassword, 0},
    {vtSitePasswordPOST, etBool, "SitePasswordPOST", "No", "Site password POST",
     "Choose Yes to send the site-password form with the POST method, or No to send it with GET.",
     &SysVars::SitePasswordPOST, 0},
    {vtSiteNews, etMemo, "SiteNews", "", "Site news",
     "News for your players, shown in the client; HTML is allowed. Every change records the time of the change so that players can be told about new news.",
     &SysVars::SiteNews, 0},
    {vtSiteNewsShow, etText, "SiteNewsShow", "New", "Site news show",
     "When players see the site news after logging in: New shows it only when it has changed since their previous login, Yes shows it at every login, and No never shows it.",
     &SysVars::SiteNewsShow, 0},
    {vtSiteFAQ, etMemo, "SiteFAQ", "", "Site FAQ",
     "The text behind the help menu of the player client; HTML is allowed.",
     &SysVars::SiteFAQ, 0},
    {vtSiteEmail, etText, "SiteEmail", "", "Support email",
     "A support e-mail address offered in the help menu of the client. Leave empty to offer none.",
     &SysVars::SiteEmail, 0},
    {vtWebSite, etText, "WebSite", "", "Support web site",
     "A support web address offered in the help menu of the client. It must begin with http. Leave empty to offer none.",
     &SysVars::WebSite, 0},
    {vtDirListing, etBool, "DirListing", "No", "Directory listing",
     "Choose Yes to list your site in the public poker site directory.",
     &SysVars::DirListing, 0},
    {vtInternetURL, etLookup, "InternetURL", "", "Internet URL",
     "The public address (an IP address or a domain name; put an IPv6 address in square brackets) to which the directory listing sends players. The lookup button fills in your public IP address.",
     &SysVars::InternetURL, 0},
    {vtAppendPort, etBool, "AppendPort", "Yes", "Auto append port",
     "When Yes, the listed address gets a colon and the HTTP port appended (the HTTPS port when SSL is on), unless that port is the standard 80 (or 443).",
     &SysVars::AppendPort, 0},
    {vtAutoLookup, etBool, "AutoLookup", "No", "Auto lookup IP",
     "When Yes, the server looks up its public IP address every time the game server starts.",
     &SysVars::AutoLookup, 0},
    {vtAdminHash, etHash, "AdminHash", "", "Administrator password",
     "The administrator password of the console, kept only as a salted hash and never shown.",
     &SysVars::AdminHash, 1},
    {vtAdminPath, etText, "AdminPath", "admin", "Admin path",
     "The path of the administration console below the site root, for example admin.",
     &SysVars::AdminPath, 1},
    {vtAdminTimeout, etText, "AdminTimeout", "0", "Admin timeout",
     "Minutes a console login may stay idle before it ends. 0 keeps console logins open without limit.",
     &SysVars::AdminTimeout, 1},
    {vtAdminWhitelist, etText, "AdminWhitelist", "", "Admin whitelist",
     "Addresses or domain names, one per line, from which the console may be reached; leave empty to allow any address. 127.0.0.1 and 0:0:0:0:0:0:0:1 are always allowed, and an asterisk matches any single octet or hextet.",
     &SysVars::AdminWhitelist, 1},
    {vtHTTPPort, etText, "HTTPPort", "80", "HTTP port",
     "The port on which the plain HTTP web server listens.",
     &SysVars::HTTPPort, 1},
    {vtWSPort, etText, "WSPort", "8080", "WS port",
     "The port on which the plain WebSocket server listens.",
     &SysVars::WSPort, 1},
    {vtSSL, etBool, "SSL", "No", "SSL encryption",
     "Choose Yes to run the encrypted HTTPS and secure WebSocket servers as well.",
     &SysVars::SSL, 1},
    {vtSSLKey, etFile, "SSLKey", "", "SSL key file",
     "The file that holds the private key of your SSL certificate.",
     &SysVars::SSLKey, 1},
    {vtSSLPassword, etText, "SSLPassword", "", "SSL password",
     "The password that protects the private key file; leave empty when the key is not encrypted. It is shown masked.",
     &SysVars::SSLPassword, 1},
    {vtSSLCert, etFile, "SSLCert", "", "SSL certificate file",
     "The file that holds your SSL certificate.",
     &SysVars::SSLCert, 1},
    {vtSSLRoot, etFile, "SSLRoot", "", "SSL root certificate file",
     "The file that holds the root (chain) certificate of your SSL certificate.",
     &SysVars::SSLRoot, 1},
    {vtSSLRedirect, etBool, "SSLRedirect", "No", "SSL redirect",
     "When Yes, plain HTTP requests are redirected to HTTPS. This needs SSL encryption to be on.",
     &SysVars::SSLRedirect, 1},
    {vtHTTPSPort, etText, "HTTPSPort", "443", "HTTPS port",
     "The port on which the HTTPS web server listens.",
     &SysVars::HTTPSPort, 1},
    {vtWSSPort, etText, "WSSPort", "8443", "WSS port",
     "The port on which the secure WebSocket server listens.",
     &SysVars::WSSPort, 1},
    {vtLocalIP, etText, "LocalIP", "All", "Local IP address",
     "All binds the servers to every local address; otherwise list the local addresses to bind, separated by a comma and a blank.",
     &SysVars::LocalIP, 1},
    {vtMaxSessions, etText, "MaxSessions", "500", "Max sessions",
     "The largest number of player sessions allowed at one time. 0 refuses every new session.",
     &SysVars::MaxSessions, 2},
    {vtMaxIdleMinutes, etText, "MaxIdleMinutes", "0", "Max idle minutes",
     "Minutes a player connection may stay idle before the server closes it. 0 never closes idle connections.",
     &SysVars::MaxIdleMinutes, 2},
    {vtMaxDisconMinutes, etText, "MaxDisconMinutes", "2", "Max disconnect minutes",
     "Minutes a disconnected player stays logged in before being logged out, from 1 to 60.",
     &SysVars::MaxDisconMinutes, 2},
    {vtAllowDupeIPs, etBool, "AllowDupeIPs", "No", "Allow duplicate IPs",
     "When No, only one player may be logged in from each IP address, except the addresses in the duplicate IP whitelist.",
     &SysVars::AllowDupeIPs, 2},
    {vtDupeIPWhitelist, etMemo, "DupeIPWhitelist", "", "Duplicate IP whitelist",
     "Addresses or domain names, one per line, that may have several players logged in even when duplicate IPs are not allowed. Loopback addresses are always exempt.",
     &SysVars::DupeIPWhitelist, 2},
    {vtAllowDupePCs, etBool, "AllowDupePCs", "No", "Allow duplicate PCs",
     "When No, only one player may be logged in from each computer.",
     &SysVars::AllowDupePCs, 2},
    {vtAutoStart, etBool, "AutoStart", "No", "Auto start server at bootup",
     "When Yes, the game server starts by itself whenever the service starts, unless the service was started manually from the service manager.",
     &SysVars::AutoStart, 2},
    {vtKeepAlive, etBool, "KeepAlive", "No", "KeepAlive connections",
     "When Yes, the web servers keep HTTP connections open for further requests.",
     &SysVars::KeepAlive, 2},
    {vtConnectionSweep, etText, "ConnectionSweep", "0", "Connection sweep minutes",
     "Minutes, from 2 to 120, that an idle connection may stay open on the HTTP or WebSocket port before it is closed. 0 turns the sweep off.",
     &SysVars::ConnectionSweep, 2},
    {vtMaxHTTPConnections, etText, "MaxHTTPConnections", "0", "Max HTTP connections",
     "The largest number of connections allowed on the HTTP port. 0 means no limit.",
     &SysVars::MaxHTTPConnections, 2},
    {vtMaxHTTPConnectionsIP, etText, "MaxHTTPConnectionsIP", "0", "Max HTTP connections per IP",
     "The largest number of HTTP connections allowed from one address. 0 means no limit.",
     &SysVars::MaxHTTPConnectionsIP, 2},
    {vtMaxWSConnections, etText, "MaxWSConnections", "0", "Max WS connections",
     "The largest number of connections allowed on the WebSocket port. 0 means no limit.",
     &SysVars::MaxWSConnections, 2},
    {vtMaxWSConnectionsIP, etText, "MaxWSConnectionsIP", "0", "Max WS connections per IP",
     "The largest number of WebSocket connections allowed from one address. 0 means no limit.",
     &SysVars::MaxWSConnectionsIP, 2},
    {vtMaxWhitelist, etMemo, "MaxWhitelist", "", "Max connection whitelist",
     "Addresses or domain names, one per line, that are exempt from the four connection limits above.",
     &SysVars::MaxWhitelist, 2},
    {vtMinPassword, etText, "MinPassword", "1", "Min password length",
     "The shortest password a player may choose, from 1 to 20 characters. The player client enforces it.",
     &SysVars::MinPassword, 2},
    {vtBadPasswordMax, etText, "BadPasswordMax", "0", "Bad password max",
     "How many failed passwords one address may send within the bad password window before its logins are refused. 0 turns this protection off.",
     &SysVars::BadPasswordMax, 2},
    {vtBadPasswordWindow, etText, "BadPasswordWindow", "5", "Bad password window",
     "Minutes, from 1 to 60, for which a failed password counts against its address.",
     &SysVars::BadPasswordWindow, 2},
    {vtProxyIPHeader, etText, "ProxyIPHeader", "", "Proxy IP header",
     "When the server runs behind a reverse proxy, the name of the request header that carries the real address of the client. Leave empty when there is no proxy.",
     &SysVars::ProxyIPHeader, 2},
    {vtProxyWSS, etBool, "ProxyWSS", "No", "Proxy WSS",
     "When Yes, the client always connects with the secure WebSocket, for sites where a proxy ends the TLS connection. Loopback hosts are not affected.",
     &SysVars::ProxyWSS, 2},
    {vtSameOriginPolicy, etBool, "SameOriginPolicy", "Yes", "Same-origin policy",
     "When Yes, a WebSocket connection is refused when the host of its Origin differs from the host it asked for.",
     &SysVars::SameOriginPolicy, 2},
    {vtEnableAPI, etBool, "EnableAPI", "No", "Enable API",
     "Choose Yes to let the remote API answer requests.",
     &SysVars::EnableAPI, 3},
    {vtAPIHash, etHash, "APIHash", "", "API password",
     "The password of the remote API, kept only as a salted hash and never shown.",
     &SysVars::APIHash, 3},
    {vtAPIWhitelist, etMemo, "APIWhitelist", "", "API whitelist",
     "Addresses or domain names, one per line, allowed to use the API; leave empty to allow all. Loopback addresses are always allowed.",
     &SysVars::APIWhitelist, 3},
    {vtAPIPath, etText, "APIPath", "api", "API path",
     "The path of the API below the site root, without a slash. Letter case does not matter.",
     &SysVars::APIPath, 3},
    {vtFormatPrimary, etText, "FormatPrimary", "%1%", "Primary currency format",
     "How primary currency amounts are displayed; %1% stands for the number, for example $%1%.",
     &SysVars::FormatPrimary, 4},
    {vtBalanceStarting, etCurrency, "BalanceStarting", "0", "Starting primary balance",
     "The primary currency balance given to every new account.",
     &SysVars::BalanceStarting, 4},
    {vtBalanceNegative, etBool, "BalanceNegative", "No", "Allow negative primary balance",
     "When Yes, primary currency balances may go below zero.",
     &SysVars::BalanceNegative, 4},
    {vtAllowBalanceResets, etBool, "AllowBalanceResets", "No", "Allow primary balance resets",
     "When Yes, a player whose primary balance is below the starting balance may ask for it to be reset.",
     &SysVars::AllowBalanceResets, 4},
    {vtBalanceReset, etText, "BalanceReset", "60", "Primary balance reset minutes",
     "Minutes a player must wait between two resets of the primary balance.",
     &SysVars::BalanceReset, 4},
    {vtAllowTransfers, etBool, "AllowTransfers", "No", "Allow primary chip transfers",
     "When Yes, players may transfer primary chips to each other, provided both accounts allow it.",
     &SysVars::AllowTransfers, 4},
    {vtSecondaryCurrency, etBool, "SecondaryCurrency", "No", "Enable secondary currency",
     "Choose Yes to use a second currency beside the primary one.",
     &SysVars::SecondaryCurrency, 4},
    {vtFormatSecondary, etText, "FormatSecondary", "%1%", "Secondary currency format",
     "How secondary currency amounts are displayed; %1% stands for the number.",
     &SysVars::FormatSecondary, 4},
    {vtBalanceStarting2, etCurrency, "BalanceStarting2", "0", "Starting secondary balance",
     "The secondary currency balance given to every new account.",
     &SysVars::BalanceStarting2, 4},
    {vtBalanceNegative2, etBool, "BalanceNegative2", "No", "Allow negative secondary balance",
     "When Yes, secondary currency balances may go below zero.",
     &SysVars::BalanceNegative2, 4},
    {vtAllowBalanceResets2, etBool, "AllowBalanceResets2", "No", "Allow secondary balance resets",
     "When Yes, a player whose secondary balance is below its starting balance may ask for it to be reset.",
     &SysVars::AllowBalanceResets2, 4},
    {vtBalanceReset2, etText, "BalanceReset2", "60", "Secondary balance reset minutes",
     "Minutes a player must wait between two resets of the secondary balance.",
     &SysVars::BalanceReset2, 4},
    {vtAllowTransfers2, etBool, "AllowTransfers2", "No", "Allow secondary chip transfers",
     "When Yes, players may transfer secondary chips to each other, provided both accounts allow it.",
     &SysVars::AllowTransfers2, 4},
    {vtRequireSessionKeys, etBool, "RequireSessionKeys", "No", "Require session keys",
     "When Yes, players can only log in with a session key created through the API, not with a password.",
     &SysVars::RequireSessionKeys, 5},
    {vtPlayerNameMin, etText, "PlayerNameMin", "3", "Minimum name length",
     "The shortest name a new player may choose, from 1 to 10 characters. Names are at most 12 characters long.",
     &SysVars::PlayerNameMin, 5},
    {vtAllowUnicodeNames, etBool, "AllowUnicodeNames", "Yes", "Allow Unicode names",
     "When No, player names may only use the letters A to Z, digits, the hyphen and the underscore.",
     &SysVars::AllowUnicodeNames, 5},
    {vtAllowNewAccounts, etBool, "AllowNewAccounts", "Yes", "Allow new accounts",
     "When Yes, players may create their own accounts in the client.",
     &SysVars::AllowNewAccounts, 5},
    {vtAllowAccountChanges, etBool, "AllowAccountChanges", "Yes", "Allow account changes",
     "When Yes, players may change their own account settings.",
     &SysVars::AllowAccountChanges, 5},
    {vtAllowPasswordRecovery, etBool, "AllowPasswordRecovery", "No", "Allow password recovery",
     "When Yes, the client offers to reset a forgotten password with a code sent by e-mail. This needs an SMTP host server.",
     &SysVars::AllowPasswordRecovery, 5},
    {vtValidateEmails, etBool, "ValidateEmails", "No", "Validate email addresses",
     "When Yes, a new or changed e-mail address must be confirmed with a code sent to it. This needs an SMTP host server.",
     &SysVars::ValidateEmails, 5},
    {vtAllowDupeEmails, etBool, "AllowDupeEmails", "No", "Allow duplicate email addresses",
     "When No, each e-mail address may belong to one account only.",
     &SysVars::AllowDupeEmails, 5},
    {vtCrashRecovery, etBool, "CrashRecovery", "Yes", "Crash recovery",
     "When Yes, stakes left in games by a crash are refunded to the players when the service starts again.",
     &SysVars::CrashRecovery, 5},
    {vtRealNameEnable, etBool, "RealNameEnable", "Yes", "Enable Real Name field",
     "When Yes, new players are asked for their real name.",
     &SysVars::RealNameEnable, 5},
    {vtLocationEnable, etBool, "LocationEnable", "Yes", "Enable Location field",
     "When Yes, new players are asked for their location.",
     &SysVars::LocationEnable, 5},
    {vtGenderEnable, etBool, "GenderEnable", "Yes", "Enable Gender field",
     "When Yes, new players are asked for their gender.",
     &SysVars::GenderEnable, 5},
    {vtCustomField1, etText, "CustomField1", "", "Custom field #1",
     "The name and description of custom account field 1, separated by a colon. Leave empty to turn the field off.",
     &SysVars::CustomField1, 5},
    {vtCustomField2, etText, "CustomField2", "", "Custom field #2",
     "The name and description of custom account field 2, separated by a colon. Leave empty to turn the field off.",
     &SysVars::CustomField2, 5},
    {vtCustomField3, etText, "CustomField3", "", "Custom field #3",
     "The name and description of custom account field 3, separated by a colon. Leave empty to turn the field off.",
     &SysVars::CustomField3, 5},
    {vtCustomField4, etText, "CustomField4", "", "Custom field #4",
     "The name and description of custom account field 4, separated by a colon. Leave empty to turn the field off.",
     &SysVars::CustomField4, 5},
    {vtCustomField5, etText, "CustomField5", "", "Custom field #5",
     "The name and description of custom account field 5, separated by a colon. Leave empty to turn the field off.",
     &SysVars::CustomField5, 5},
    {vtAllowDupeTickets, etBool, "AllowDupeTickets", "No", "Allow duplicate tickets",
     "When Yes, an account may hold the same tournament ticket more than once.",
     &SysVars::AllowDupeTickets, 5},
    {vtAllowSuspend, etBool, "AllowSuspend", "No", "Allow self-suspension",
     "When Yes, players may suspend their own account for a period of time.",
     &SysVars::AllowSuspend, 5},
    {vtLanguage1, etBool, "Language1", "No", "Enable custom language 1",
     "Choose Yes to offer custom language 1 in the client. The lowest enabled custom language is the default one.",
     &SysVars::Language1, 6},
    {vtLanguage2, etBool, "Language2", "No", "Enable custom language 2",
     "Choose Yes to offer custom language 2 in the client. The lowest enabled custom language is the default one.",
     &SysVars::Language2, 6},
    {vtLanguage3, etBool, "Language3", "No", "Enable custom language 3",
     "Choose Yes to offer custom language 3 in the client. The lowest enabled custom language is the default one.",
     &SysVars::Language3, 6},
    {vtLanguage4, etBool, "Language4", "No", "Enable custom language 4",
     "Choose Yes to offer custom language 4 in the client. The lowest enabled custom language is the default one.",
     &SysVars::Language4, 6},
    {vtLanguage5, etBool, "Language5", "No", "Enable custom language 5",
     "Choose Yes to offer custom language 5 in the client. The lowest enabled custom language is the default one.",
     &SysVars::Language5, 6},
    {vtClientRemoveAbout, etBool, "ClientRemoveAbout", "No", "Remove About dialog",
     "When Yes, the client has no About box.",
     &SysVars::ClientRemoveAbout, 6},
    {vtSitAndGoTab, etBool, "SitAndGoTab", "No", "Sit and Go tab",
     "When Yes, tournaments that start when they are full or on demand are shown on a lobby tab of their own.",
     &SysVars::SitAndGoTab, 6},
    {vtLoginErrorLink, etText, "LoginErrorLink", "", "Login error link",
     "The web page a player is sent to after logging in with an invalid or expired session key.",
     &SysVars::LoginErrorLink, 6},
    {vtLogoutLink, etText, "LogoutLink", "", "Logout link",
     "The web page a player is sent to after logging out.",
     &SysVars::LogoutLink, 6},
    {vtChatTitle, etBool, "ChatTitle", "No", "Show player title in chat",
     "When Yes, a player's title is shown in square brackets before the name in chat.",
     &SysVars::ChatTitle, 6},
    {vtTableChat, etBool, "TableChat", "Yes", "Table chat",
     "When Yes, players may chat at the tables.",
     &SysVars::TableChat, 6},
    {vtLobbyChat, etBool, "LobbyChat", "Yes", "Lobby chat",
     "When Yes, the lobby has a chat box.",
     &SysVars::LobbyChat, 6},
    {vtLobbyChatPermission, etText, "LobbyChatPermission", "", "Lobby chat permission",
     "The permission a player must hold to use the lobby chat. Put a hyphen before it to exclude the holders of that permission instead. Leave empty to let every player chat.",
     &SysVars::LobbyChatPermission, 6},
    {vtChatFilter, etMemo, "ChatFilter", "", "Profanity filter",
     "Words, one per line, that are replaced by asterisks in chat and refused in new player names and locations.",
     &SysVars::ChatFilter, 6},
    {vtChatEmoticons, etMemo, "ChatEmoticons", "2639=:(\r\n1F604=:D\r\n1F609=;)\r\n1F60A=:)\r\n1F60E=8)\r\n1F610=:|\r\n1F616=:?\r\n1F61D=:P\r\n1F620=:x\r\n1F632=:o\r\n", "Emoticons filter",
     "Lines of the form hex code=emoticon. An emoticon typed in chat is replaced by the emoji with that code point.",
     &SysVars::ChatEmoticons, 6},
    {vtChatFloodMax, etText, "ChatFloodMax", "0", "Chat flood max",
     "The most chat lines a player may send within the chat flood period. 0 turns flood control off.",
     &SysVars::ChatFloodMax, 6},
    {vtChatFloodPeriod, etText, "ChatFloodPeriod", "0", "Chat flood period",
     "The length in seconds of the chat flood window. 0 turns flood control off.",
     &SysVars::ChatFloodPeriod, 6},
    {vtChatFloodPenalty, etText, "ChatFloodPenalty", "0", "Chat flood penalty",
     "Minutes a player who floods the chat is muted. 0 turns flood control off.",
     &SysVars::ChatFloodPenalty, 6},
    {vtInviteSeconds, etText, "InviteSeconds", "30", "Table invite seconds",
     "Seconds, from 10 to 120, that a player on a waiting list has to take an offered seat.",
     &SysVars::InviteSeconds, 6},
    {vtTourneyStartSeconds, etText, "TourneyStartSeconds", "30", "Tournament start seconds",
     "Seconds, from 10 to 300, between seating the players of a tournament and its first hand.",
     &SysVars::TourneyStartSeconds, 6},
    {vtAllInPause, etText, "AllInPause", "0", "All-in pause seconds",
     "Seconds, from 0 to 10, of pause before each board card is dealt when players are all in in pot-limit and no-limit hands.",
     &SysVars::AllInPause, 6},
    {vtShowdownSeconds, etText, "ShowdownSeconds", "2", "Showdown seconds",
     "Seconds, from 0 to 15, of pause at the end of a hand that goes to showdown.",
     &SysVars::ShowdownSeconds, 6},
    {vtRebuySeconds, etText, "RebuySeconds", "10", "Rebuy seconds",
     "Seconds, from 0 to 30, that a cash-game player who has lost all chips has to add more.",
     &SysVars::RebuySeconds, 6},
    {vtRunTwiceIcon, etBool, "RunTwiceIcon", "Yes", "Run-it-twice icon",
     "When Yes, a 2x mark is shown over the players who chose to run it twice.",
     &SysVars::RunTwiceIcon, 6},
    {vtRunTwiceSeconds, etText, "RunTwiceSeconds", "15", "Run-it-twice seconds",
     "Seconds, from 5 to 60, that players have to choose between running the board once or twice.",
     &SysVars::RunTwiceSeconds, 6},
    {vtChopSeconds, etText, "ChopSeconds", "30", "Player chop seconds",
     "Seconds, from 10 to 60, that players have to accept a proposed tournament chop.",
     &SysVars::ChopSeconds, 6},
    {vtHandHighlight, etBool, "HandHighlight", "Yes", "Highlight winning hand",
     "When Yes, the cards that do not play are dimmed at showdown so that the winning hand stands out.",
     &SysVars::HandHighlight, 6},
    {vtAllowLurkers, etBool, "AllowLurkers", "Yes", "Allow lurkers",
     "When Yes, visitors may watch the games before logging in, without chatting or playing.",
     &SysVars::AllowLurkers, 6},
    {vtPlayerProfileURL, etText, "PlayerProfileURL", "", "Player profile URL",
     "The web page that shows a player's profile; ?Player= and the player's name are added to it. Leave empty to turn profiles off.",
     &SysVars::PlayerProfileURL, 6},
    {vtPlayerAccountURL, etText, "PlayerAccountURL", "", "Player account URL",
     "The web page opened by the Custom entry of the account menu; the Player and Key parameters are added to it. Leave empty to hide that entry.",
     &SysVars::PlayerAccountURL, 6},
    {vtAutoCheck, etBool, "AutoCheck", "Yes", "Auto check hands",
     "When Yes, a player whose time runs out checks when there is no bet to call.",
     &SysVars::AutoCheck, 6},
    {vtClientRealNames, etBool, "ClientRealNames", "No", "Show real names",
     "When Yes, players' real names are shown on their avatars.",
     &SysVars::ClientRealNames, 6},
    {vtClientGender, etBool, "ClientGender", "Yes", "Show gender",
     "When Yes, players' gender is shown on their avatars.",
     &SysVars::ClientGender, 6},
    {vtClientCustom1, etBool, "ClientCustom1", "No", "Show custom field #1",
     "When Yes, custom account field 1 is shown on the avatars. Custom fields 2 to 5 are never shown.",
     &SysVars::ClientCustom1, 6},
    {vtClientNetChips, etBool, "ClientNetChips", "Yes", "Show net chips",
     "When Yes, the lobby shows the net chips of every player at a cash table.",
     &SysVars::ClientNetChips, 6},
    {vtStrictLimitCap, etBool, "StrictLimitCap", "No", "Strict limit cap",
     "When No, the limit of three raises in fixed-limit games does not apply once only two players are left in the hand.",
     &SysVars::StrictLimitCap, 6},
    {vtTicketsMenu, etBool, "TicketsMenu", "Yes", "Tickets menu",
     "When Yes, the lobby menu lets players see their tournament tickets.",
     &SysVars::TicketsMenu, 6},
    {vtPermissionsMenu, etBool, "PermissionsMenu", "Yes", "Permissions menu",
     "When Yes, the lobby menu lets players see their permissions.",
     &SysVars::PermissionsMenu, 6},
    {vtRabbitHunt, etBool, "RabbitHunt", "Yes", "Rabbit hunt",
     "When Yes, the hand replay can show the cards that would have been dealt.",
     &SysVars::RabbitHunt, 6},
    {vtFontFamily, etText, "FontFamily", "Arial, sans-serif", "Font family",
     "The font of the client in CSS notation. It is used for every language that has no font of its own.",
     &SysVars::FontFamily, 7},
    {vtFontFamily1, etText, "FontFamily1", "", "Font family 1",
     "The font of custom language 1 in CSS notation. Leave empty to use the main font family.",
     &SysVars::FontFamily1, 7},
    {vtFontFamily2, etText, "FontFamily2", "", "Font family 2",
     "The font of custom language 2 in CSS notation. Leave empty to use the main font family.",
     &SysVars::FontFamily2, 7},
    {vtFontFamily3, etText, "FontFamily3", "", "Font family 3",
     "The font of custom language 3 in CSS notation. Leave empty to use the main font family.",
     &SysVars::FontFamily3, 7},
    {vtFontFamily4, etText, "FontFamily4", "", "Font family 4",
     "The font of custom language 4 in CSS notation. Leave empty to use the main font family.",
     &SysVars::FontFamily4, 7},
    {vtFontFamily5, etText, "FontFamily5", "", "Font family 5",
     "The font of custom language 5 in CSS notation. Leave empty to use the main font family.",
     &SysVars::FontFamily5, 7},
    {vtFontSizeSmall, etText, "FontSizeSmall", "0.75em", "Font size small",
     "The CSS font size of the small text choice of the client.",
     &SysVars::FontSizeSmall, 7},
    {vtFontSizeNormal, etText, "FontSizeNormal", "0.9em", "Font size normal",
     "The CSS font size of the normal text choice of the client.",
     &SysVars::FontSizeNormal, 7},
    {vtFontSizeLarge, etText, "FontSizeLarge", "1.05em", "Font size large",
     "The CSS font size of the large text choice of the client.",
     &SysVars::FontSizeLarge, 7},
    {vtButtonRadius, etText, "ButtonRadius", "0px", "Client button radius",
     "The CSS border radius of the client's buttons; 0px gives square corners.",
     &SysVars::ButtonRadius, 7},
    {vtMobileIcon, etGraphic, "MobileIcon", "", "Mobile icon",
     "A 128 x 128 PNG image used as the home-screen icon and the favicon. Leave empty for the built-in icon.",
     &SysVars::MobileIcon, 7},
    {vtLoaderGraphic, etGraphic, "LoaderGraphic", "", "Loader graphic",
     "An animated image shown while the client loads. Leave empty for the built-in one.",
     &SysVars::LoaderGraphic, 7},
    {vtAvatarGraphic, etGraphic, "AvatarGraphic", "", "Avatar graphic",
     "An image holding all avatars side by side in one row. Leave empty for the 64 built-in avatars.",
     &SysVars::AvatarGraphic, 7},
    {vtAvatarCount, etText, "AvatarCount", "", "Avatar count",
     "How many avatars the avatar graphic holds, from 1 to 64.",
     &SysVars::AvatarCount, 7},
    {vtBGLogoFile, etGraphic, "BGLogoFile", "", "Background logo",
     "The logo image shown in the background of the client. Leave empty for the built-in logo, or enter none for no logo.",
     &SysVars::BGLogoFile, 7},
    {vtBGLogoTile, etBool, "BGLogoTile", "No", "Background logo tile",
     "Choose Yes to repeat the background logo over the whole background, or No to show it once in the centre.",
     &SysVars::BGLogoTile, 7},
    {vtBGLogoLink, etText, "BGLogoLink", "", "Background logo link",
     "The web page opened when a player clicks the background logo.",
     &SysVars::BGLogoLink, 7},
    {vtCardGraphic1, etGraphic, "CardGraphic1", "", "Card deck #1",
     "Replacement images of card deck 1, the modern two-colour deck. Leave empty for the built-in deck.",
     &SysVars::CardGraphic1, 7},
    {vtCardGraphic2, etGraphic, "CardGraphic2", "", "Card deck #2",
     "Replacement images of card deck 2, the classic two-colour deck. Leave empty for the built-in deck.",
     &SysVars::CardGraphic2, 7},
    {vtCardGraphic3, etGraphic, "CardGraphic3", "", "Card deck #3",
     "Replacement images of card deck 3, the modern four-colour deck. Leave empty for the built-in deck.",
     &SysVars::CardGraphic3, 7},
    {vtCardGraphic4, etGraphic, "CardGraphic4", "", "Card deck #4",
     "Replacement images of card deck 4, the classic four-colour deck. Leave empty for the built-in deck.",
     &SysVars::CardGraphic4, 7},
    {vtChipGraphic, etGraphic, "ChipGraphic", "", "Chip graphic",
     "An image holding 20 chips side by side in one row. Leave empty for the built-in chips.",
     &SysVars::ChipGraphic, 7},
    {vtTableGraphic, etGraphic, "TableGraphic", "", "Table graphic",
     "The image of the poker table. Leave empty for the built-in table; each game may choose its own.",
     &SysVars::TableGraphic, 7},
    {vtTableGraphicFinal, etGraphic, "TableGraphicFinal", "", "Final table graphic",
     "The table image used for the final table of multi-table tournaments. Leave empty to use the table graphic.",
     &SysVars::TableGraphicFinal, 7},
    {vtSeatEmptyOpacity, etText, "SeatEmptyOpacity", "0.15", "Empty seat opacity",
     "The opacity of an empty seat, from 0.05 to 1.",
     &SysVars::SeatEmptyOpacity, 7},
    {vtSeatOpacity, etText, "SeatOpacity", "0.50", "Seat opacity",
     "The opacity of an occupied seat, from 0.05 to 1.",
     &SysVars::SeatOpacity, 7},
    {vtClientGradients, etBool, "ClientGradients", "Yes", "Client gradients",
     "Choose Yes for the client's gradient look, or No for a flat one.",
     &SysVars::ClientGradients, 7},
    {vtTableBannerOffset, etText, "TableBannerOffset", "0", "Table banner offset",
     "Moves the banners on the tables up or down by this many pixels, from -100 to 100.",
     &SysVars::TableBannerOffset, 7},
    {vtTableTextColorOn, etColor, "TableTextColorOn", "#FFFFFF", "On-table text color",
     "The colour of the amounts shown on the table.",
     &SysVars::TableTextColorOn, 7},
    {vtTableTextColorOff, etColor, "TableTextColorOff", "#FFFFFF", "Off-table text color",
     "The colour of the check boxes around the table.",
     &SysVars::TableTextColorOff, 7},
    {vtClientColorBackground, etColor, "ClientColorBackground", "#C9BBA1", "Background color",
     "The background colour of the client.",
     &SysVars::ClientColorBackground, 7},
    {vtClientColorBackgroundText, etColor, "ClientColorBackgroundText", "#000000", "Background text color",
     "The colour of text written on the client's background.",
     &SysVars::ClientColorBackgroundText, 7},
    {vtClientColorWindow, etColor, "ClientColorWindow", "#302416", "Window frame color",
     "The colour of window frames in the client.",
     &SysVars::ClientColorWindow, 7},
    {vtClientColorWindowText, etColor, "ClientColorWindowText", "#DCCAB4", "Window frame text color",
     "The colour of the text in window frames.",
     &SysVars::ClientColorWindowText, 7},
    {vtClientColorButton, etColor, "ClientColorButton", "#C3BAA7", "Button color",
     "The colour of the client's buttons.",
     &SysVars::ClientColorButton, 7},
    {vtClientColorButtonBorder, etColor, "ClientColorButtonBorder", "#9E8F71", "Button border color",
     "The colour of the borders of the client's buttons.",
     &SysVars::ClientColorButtonBorder, 7},
    {vtClientColorButtonText, etColor, "ClientColorButtonText", "#363025", "Button text color",
     "The colour of the text on the client's buttons.",
     &SysVars::ClientColorButtonText, 7},
    {vtClientColorButtonDisabled, etColor, "ClientColorButtonDisabled", "#6C6049", "Button disabled text color",
     "The colour of the text on buttons that cannot be used.",
     &SysVars::ClientColorButtonDisabled, 7},
    {vtClientColorList, etColor, "ClientColorList", "#E4DED8", "List color",
     "The background colour of the client's lists.",
     &SysVars::ClientColorList, 7},
    {vtClientColorListText, etColor, "ClientColorListText", "#41372D", "List text color",
     "The colour of the text in the client's lists.",
     &SysVars::ClientColorListText, 7},
    {vtClientColorListDisabled, etColor, "ClientColorListDisabled", "#836E5B", "List disabled text color",
     "The colour of list entries that cannot be used.",
     &SysVars::ClientColorListDisabled, 7},
    {vtChatColorAdmin, etColor, "ChatColorAdmin", "#FF0000", "Admin chat color",
     "The colour of chat messages from administrators.",
     &SysVars::ChatColorAdmin, 7},
    {vtChatColorSystem, etColor, "ChatColorSystem", "#C000C0", "System chat color",
     "The colour of system messages in chat.",
     &SysVars::ChatColorSystem, 7},
    {vtChatColorDealer, etColor, "ChatColorDealer", "#000000", "Dealer chat color",
     "The colour of the dealer's messages in chat.",
     &SysVars::ChatColorDealer, 7},
    {vtChatColorPlayer, etColor, "ChatColorPlayer", "#0000FF", "Player chat color",
     "The colour of chat messages from seated players.",
     &SysVars::ChatColorPlayer, 7},
    {vtChatColorObserver, etColor, "ChatColorObserver", "#008000", "Observer chat color",
     "The colour of chat messages from observers.",
     &SysVars::ChatColorObserver, 7},
    {vtPSDecimalUSA, etBool, "PSDecimalUSA", "Yes", "Decimal USA",
     "The starting choice for new players: Yes writes numbers with a point for decimals and commas for thousands, No the other way round.",
     &SysVars::PSDecimalUSA, 8},
    {vtPSLobbyChatTime, etBool, "PSLobbyChatTime", "No", "Lobby chat time",
     "The starting choice for new players of the client's Lobby chat time option.",
     &SysVars::PSLobbyChatTime, 8},
    {vtPSTableChatTime, etBool, "PSTableChatTime", "No", "Table chat time",
     "The starting choice for new players of the client's Table chat time option.",
     &SysVars::PSTableChatTime, 8},
    {vtPSChatBlockAsterisk, etBool, "PSChatBlockAsterisk", "Yes", "Chat block asterisk",
     "The starting choice for new players of the client's Chat block asterisk option.",
     &SysVars::PSChatBlockAsterisk, 8},
    {vtPSTimeFormat12, etBool, "PSTimeFormat12", "Yes", "Time format 12",
     "The starting choice for new players of the client's 12-hour time format option.",
     &SysVars::PSTimeFormat12, 8},
    {vtPSBringToFront, etBool, "PSBringToFront", "Yes", "Bring to front",
     "The starting choice for new players of the client's Bring to front option.",
     &SysVars::PSBringToFront, 8},
    {vtPSHandHelper, etBool, "PSHandHelper", "Yes", "Hand helper",
     "The starting choice for new players of the client's Hand helper option.",
     &SysVars::PSHandHelper, 8},
    {vtPSAutoMuck, etBool, "PSAutoMuck", "Yes", "Auto Muck",
     "The starting choice for new players of the client's Auto muck option.",
     &SysVars::PSAutoMuck, 8},
    {vtPSCardDeck, etText, "PSCardDeck", "1", "Card deck",
     "The card deck, from 1 to 4, that new players start with.",
     &SysVars::PSCardDeck, 8},
    {vtPSDealFaceDown, etBool, "PSDealFaceDown", "No", "Deal face down",
     "The starting choice for new players of the client's Deal face down option.",
     &SysVars::PSDealFaceDown, 8},
    {vtPSMuteDealer, etBool, "PSMuteDealer", "No", "Mute dealer",
     "The starting choice for new players of the client's Mute dealer option.",
     &SysVars::PSMuteDealer, 8},
    {vtPSRules6Holdem, etBool, "PSRules6Holdem", "Yes", "Show 6+Hold'em rules",
     "The starting choice for new players of the client's option that shows the 6+ Hold'em rules.",
     &SysVars::PSRules6Holdem, 8},
    {vtPSPreFlopButton1, etPick, "PSPreFlopButton1", "3bb", "Pre Flop Button 1",
     "The value new players start with on the first of the four pre-flop bet buttons.",
     &SysVars::PSPreFlopButton1, 8},
    {vtPSPreFlopButton2, etPick, "PSPreFlopButton2", "4bb", "Pre Flop Button 2",
     "The value new players start with on the second of the four pre-flop bet buttons.",
     &SysVars::PSPreFlopButton2, 8},
    {vtPSPreFlopButton3, etPick, "PSPreFlopButton3", "5bb", "Pre Flop Button 3",
     "The value new players start with on the third of the four pre-flop bet buttons.",
     &SysVars::PSPreFlopButton3, 8},
    {vtPSPreFlopButton4, etPick, "PSPreFlopButton4", "Pot", "Pre Flop Button 4",
     "The value new players start with on the fourth of the four pre-flop bet buttons.",
     &SysVars::PSPreFlopButton4, 8},
    {vtPSPostFlopButton1, etPick, "PSPostFlopButton1", "33%", "Post flop button 1",
     "The value new players start with on the first of the four post-flop bet buttons.",
     &SysVars::PSPostFlopButton1, 8},
    {vtPSPostFlopButton2, etPick, "PSPostFlopButton2", "50%", "Post flop button 2",
     "The value new players start with on the second of the four post-flop bet buttons.",
     &SysVars::PSPostFlopButton2, 8},
    {vtPSPostFlopButton3, etPick, "PSPostFlopButton3", "67%", "Post flop button 3",
     "The value new players start with on the third of the four post-flop bet buttons.",
     &SysVars::PSPostFlopButton3, 8},
    {vtPSPostFlopButton4, etPick, "PSPostFlopButton4", "Pot", "Post flop button 4",
     "The value new players start with on the fourth of the four post-flop bet buttons.",
     &SysVars::PSPostFlopButton4, 8},
    {vtSMTPHost, etText, "SMTPHost", "", "Host server",
     "The outgoing mail server. Leave empty to send no e-mail at all.",
     &SysVars::SMTPHost, 9},
    {vtSMTPPort, etText, "SMTPPort", "25", "Host port",
     "The port of the outgoing mail server, from 0 to 65535.",
     &SysVars::SMTPPort, 9},
    {vtSMTPUserName, etText, "SMTPUserName", "", "Username",
     "The user name with which the server logs in to the outgoing mail server.",
     &SysVars::SMTPUserName, 9},
    {vtSMTPPassword, etText, "SMTPPassword", "", "Password",
     "The password with which the server logs in to the outgoing mail server. It is shown masked.",
     &SysVars::SMTPPassword, 9},
    {vtSMTPFrom, etText, "SMTPFrom", "", "From address",
     "The sender address of the e-mails the server sends.",
     &SysVars::SMTPFrom, 9},
    {vtSMTPSecure, etBool, "SMTPSecure", "No", "Secure connection",
     "When Yes, the connection to the mail server is encrypted with TLS.",
     &SysVars::SMTPSecure, 9},
    {vtDBTransLog, etBool, "DBTransLog", "Yes", "Log account transactions",
     "When Yes, every change of a balance or of a ticket is recorded as a transaction in PlayerData.db.",
     &SysVars::DBTransLog, 10},
    {vtDBTransAPILog, etBool, "DBTransAPILog", "Yes", "Record API Log parameter",
     "When Yes, the Log parameter of an API call is recorded as the source of the transactions it causes.",
     &SysVars::DBTransAPILog, 10},
    {vtDBTransDays, etText, "DBTransDays", "0", "Account transaction days",
     "How many days account transactions are kept. 0 keeps them for ever.",
     &SysVars::DBTransDays, 10},
    {vtLogSave, etBool, "LogSave", "Yes", "Save Event Log to file",
     "When Yes, the lines of the Event Log are also written to a file for each day.",
     &SysVars::LogSave, 11},
    {vtLogDays, etText, "LogDays", "0", "Maximum log days",
     "How many days the Event and Error Log files are kept. 0 keeps them for ever.",
     &SysVars::LogDays, 11},
    {vtLogErrorDupes, etText, "LogErrorDupes", "60", "Log Error Dupes",
     "Seconds during which an error identical to one already logged is not logged again.",
     &SysVars::LogErrorDupes, 11},
    {vtLogMaxItems, etText, "LogMaxItems", "10000", "Maximum log items",
     "The largest number of log lines kept in memory for the console.",
     &SysVars::LogMaxItems, 11},
    {vtLogFile, etBool, "LogFile", "No", "Log file events",
     "When Yes, file events are written to the Event Log.",
     &SysVars::LogFile, 11},
    {vtLogResource, etBool, "LogResource", "No", "Log resource events",
     "When Yes, resource events are written to the Event Log.",
     &SysVars::LogResource, 11},
    {vtLogSystem, etBool, "LogSystem", "Yes", "Log system events",
     "When Yes, system events are written to the Event Log.",
     &SysVars::LogSystem, 11},
    {vtLogConnect, etBool, "LogConnect", "Yes", "Log connect events",
     "When Yes, connection events are written to the Event Log.",
     &SysVars::LogConnect, 11},
    {vtLogRogue, etBool, "LogRogue", "Yes", "Log rogue connections",
     "When Yes, refused (rogue) connections are written to the Event Log. Connection events must be logged as well.",
     &SysVars::LogRogue, 11},
    {vtLogLogin, etBool, "LogLogin", "Yes", "Log login events",
     "When Yes, player logins are written to the Event Log.",
     &SysVars::LogLogin, 11},
    {vtLogLogout, etBool, "LogLogout", "Yes", "Log logout events",
     "When Yes, player logouts are written to the Event Log.",
     &SysVars::LogLogout, 11},
    {vtLogAccount, etBool, "LogAccount", "Yes", "Log player account events",
     "When Yes, player account events are written to the Event Log.",
     &SysVars::LogAccount, 11},
    {vtLogHouse, etBool, "LogHouse", "Yes", "Log house account events",
     "When Yes, house account events are written to the Event Log.",
     &SysVars::LogHouse, 11},
    {vtLogTable, etBool, "LogTable", "Yes", "Log table events",
     "When Yes, table events are written to the Event Log.",
     &SysVars::LogTable, 11},
    {vtLogListing, etBool, "LogListing", "Yes", "Log listing events",
     "When Yes, directory listing events are written to the Event Log.",
     &SysVars::LogListing, 11},
    {vtLogAdmin, etBool, "LogAdmin", "Yes", "Log administration",
     "When Yes, the actions of administrators are written to the Event Log.",
     &SysVars::LogAdmin, 11},
    {vtLogAPI, etBool, "LogAPI", "Yes", "Log API access",
     "When Yes, calls of the remote API are written to the Event Log.",
     &SysVars::LogAPI, 11},
    {vtLogAPIExempt, etBool, "LogAPIExempt", "No", "API log exemptions",
     "When Yes, an API call that carries the parameter Log=no is not written to the Event Log.",
     &SysVars::LogAPIExempt, 11},
    {vtHistorySave, etBool, "HistorySave", "Yes", "Save history to file",
     "When Yes, hand histories are written to a file for each day.",
     &SysVars::HistorySave, 11},
    {vtHistoryChat, etBool, "HistoryChat", "Yes", "Save player chat",
     "When Yes, player chat is included in the hand histories.",
     &SysVars::HistoryChat, 11},
    {vtHistoryDays, etText, "HistoryDays", "0", "Maximum history days",
     "How many days hand-history files are kept. 0 keeps them for ever.",
     &SysVars::HistoryDays, 11},
    {vtTourneySave, etBool, "TourneySave", "Yes", "Save tournament results",
     "When Yes, the results of every tournament are written to a file.",
     &SysVars::TourneySave, 11},
    {vtTourneyDays, etText, "TourneyDays", "0", "Maximum tournament days",
     "How many days tournament result files are kept. 0 keeps them for ever.",
     &SysVars::TourneyDays, 11},
    {vtLobbyChatSave, etBool, "LobbyChatSave", "Yes", "Save lobby chat to file",
     "When Yes, the lobby chat is written to a file for each day.",
     &SysVars::LobbyChatSave, 11},
    {vtLobbyChatDays, etText, "LobbyChatDays", "0", "Maximum lobby chat days",
     "How many days lobby chat files are kept. 0 keeps them for ever.",
     &SysVars::LobbyChatDays, 11},
    {vtLogAdminChat, etBool, "LogAdminChat", "Yes", "Log admin chat",
     "When Yes, chat messages sent from the console or the API are written to the chat and hand-history logs.",
     &SysVars::LogAdminChat, 11},
    {vtTrafficInterval, etText, "TrafficInterval", "600", "Traffic interval",
     "Seconds between two lines in the Event Log that report the network traffic. 0 turns these lines off.",
     &SysVars::TrafficInterval, 11},
    {vtWebMinWidth, etText, "WebMinWidth", "800", "Minimum client width",
     "The narrowest browser window, in pixels and at least 800, in which the left and right areas are shown.",
     &SysVars::WebMinWidth, 12},
    {vtWebMinHeight, etText, "WebMinHeight", "600", "Minimum client height",
     "The lowest browser window, in pixels and at least 600, in which the top and bottom areas are shown.",
     &SysVars::WebMinHeight, 12},
    {vtWebHeadHTML, etMemo, "WebHeadHTML", "", "Head section HTML",
     "HTML added to the head section of the client page.",
     &SysVars::WebHeadHTML, 12},
    {vtWebTopHTML, etMemo, "WebTopHTML", "", "Top HTML",
     "HTML shown in the area above the game.",
     &SysVars::WebTopHTML, 12},
    {vtWebTopSize, etText, "WebTopSize", "0", "Top size",
     "The height in pixels of the area above the game. 0 turns the area off.",
     &SysVars::WebTopSize, 12},
    {vtWebBottomHTML, etMemo, "WebBottomHTML", "", "Bottom HTML",
     "HTML shown in the area below the game.",
     &SysVars::WebBottomHTML, 12},
    {vtWebBottomSize, etText, "WebBottomSize", "0", "Bottom size",
     "The height in pixels of the area below the game. 0 turns the area off.",
     &SysVars::WebBottomSize, 12},
    {vtWebLeftHTML, etMemo, "WebLeftHTML", "", "Left HTML",
     "HTML shown in the area to the left of the game.",
     &SysVars::WebLeftHTML, 12},
    {vtWebLeftSize, etText, "WebLeftSize", "0", "Left size",
     "The width in pixels of the area to the left of the game. 0 turns the area off.",
     &SysVars::WebLeftSize, 12},
    {vtWebRightHTML, etMemo, "WebRightHTML", "", "Right HTML",
     "HTML shown in the area to the right of the game.",
     &SysVars::WebRightHTML, 12},
    {vtWebRightSize, etText, "WebRightSize", "0", "Right size",
     "The width in pixels of the area to the right of the game. 0 turns the area off.",
     &SysVars::WebRightSize, 12},
    {vtCallbackEnable, etBool, "CallbackEnable", "No", "Enable callbacks",
     "When Yes, the events switched on below are posted to the callback URL while the game server is running.",
     &SysVars::CallbackEnable, 13},
    {vtCallbackURL, etText, "CallbackURL", "", "URL",
     "The web address to which the events are posted.",
     &SysVars::CallbackURL, 13},
    {vtCallbackPassword, etText, "CallbackPassword", "", "Password",
     "A password sent as the Password parameter of every post, so that your script can check where the post comes from.",
     &SysVars::CallbackPassword, 13},
    {vtCallbackFileSave, etBool, "CallbackFileSave", "No", "Save callbacks to file",
     "When Yes, the events are also written to a callback file for each day.",
     &SysVars::CallbackFileSave, 13},
    {vtCallbackFileDays, etText, "CallbackFileDays", "0", "Maximum callback days",
     "How many days callback files are kept. 0 keeps them for ever.",
     &SysVars::CallbackFileDays, 13},
    {vtCallbackTimer, etText, "CallbackTimer", "0", "Timer",
     "Seconds between two Timer events. 0 turns the Timer event off.",
     &SysVars::CallbackTimer, 13},
    {vtCallbackNewAccount, etBool, "CallbackNewAccount", "No", "New account",
     "When Yes, an event is posted when a new account is created.",
     &SysVars::CallbackNewAccount, 13},
    {vtCallbackBalance, etBool, "CallbackBalance", "No", "Balance event",
     "When Yes, an event is posted when a primary balance changes.",
     &SysVars::CallbackBalance, 13},
    {vtCallbackBalance2, etBool, "CallbackBalance2", "No", "Balance2 event",
     "When Yes, an event is posted when a secondary balance changes.",
     &SysVars::CallbackBalance2, 13},
    {vtCallbackLogin, etBool, "CallbackLogin", "No", "Login event",
     "When Yes, an event is posted when a player logs in.",
     &SysVars::CallbackLogin, 13},
    {vtCallbackLogout, etBool, "CallbackLogout", "No", "Logout event",
     "When Yes, an event is posted when a player logs out.",
     &SysVars::CallbackLogout, 13},
    {vtCallbackRingGameJoin, etBool, "CallbackRingGameJoin", "No", "Ring game join",
     "When Yes, an event is posted when a player joins a ring game.",
     &SysVars::CallbackRingGameJoin, 13},
    {vtCallbackRingGameLeave, etBool, "CallbackRingGameLeave", "No", "Ring game leave",
     "When Yes, an event is posted when a player leaves a ring game.",
     &SysVars::CallbackRingGameLeave, 13},
    {vtCallbackRingGameStart, etBool, "CallbackRingGameStart", "No", "Ring game start",
     "When Yes, an event is posted when a ring game starts.",
     &SysVars::CallbackRingGameStart, 13},
    {vtCallbackRingGameStop, etBool, "CallbackRingGameStop", "No", "Ring game stop",
     "When Yes, an event is posted when a ring game stops.",
     &SysVars::CallbackRingGameStop, 13},
    {vtCallbackRingGameWait, etBool, "CallbackRingGameWait", "No", "Ring game wait",
     "When Yes, ring game waiting-list events are posted.",
     &SysVars::CallbackRingGameWait, 13},
    {vtCallbackRingGameError, etBool, "CallbackRingGameError", "No", "Ring game error",
     "When Yes, an event is posted when a ring game reports an error.",
     &SysVars::CallbackRingGameError, 13},
    {vtCallbackTourneyRegister, etBool, "CallbackTourneyRegister", "No", "Tournament register event",
     "When Yes, an event is posted when a player registers for a tournament.",
     &SysVars::CallbackTourneyRegister, 13},
    {vtCallbackTourneyUnregister, etBool, "CallbackTourneyUnregister", "No", "Tournament unregister event",
     "When Yes, an event is posted when a player unregisters from a tournament.",
     &SysVars::CallbackTourneyUnregister, 13},
    {vtCallbackTourneyStart, etBool, "CallbackTourneyStart", "No", "Tournament start event",
     "When Yes, an event is posted when a tournament starts.",
     &SysVars::CallbackTourneyStart, 13},
    {vtCallbackTourneyCancel, etBool, "CallbackTourneyCancel", "No", "Tournament cancel event",
     "When Yes, an event is posted when a tournament is cancelled.",
     &SysVars::CallbackTourneyCancel, 13},
    {vtCallbackTourneyFinish, etBool, "CallbackTourneyFinish", "No", "Tournament finish event",
     "When Yes, an event is posted when a tournament finishes.",
     &SysVars::CallbackTourneyFinish, 13},
    {vtCallbackTourneyTimer, etBool, "CallbackTourneyTimer", "No", "Tournament timer event",
     "When Yes, tournament timer events are posted.",
     &SysVars::CallbackTourneyTimer, 13},
    {vtCallbackTourneyKnockout, etBool, "CallbackTourneyKnockout", "No", "Tournament knockout event",
     "When Yes, an event is posted when a player is knocked out of a tournament.",
     &SysVars::CallbackTourneyKnockout, 13},
    {vtCallbackTourneyError, etBool, "CallbackTourneyError", "No", "Tournament error",
     "When Yes, an event is posted when a tournament reports an error.",
     &SysVars::CallbackTourneyError, 13},
    {vtCallbackHand, etBool, "CallbackHand", "No", "Hand event",
     "When Yes, an event is posted when a hand ends.",
     &SysVars::CallbackHand, 13},
    {vtCallbackHandPause, etText, "CallbackHandPause", "0", "Hand event pause",
     "Seconds, from 0 to 10, that a table pauses after posting a Hand event.",
     &SysVars::CallbackHandPause, 13},
    {vtCallbackLobbyChat, etBool, "CallbackLobbyChat", "No", "Lobby chat event",
     "When Yes, an event is posted for lobby chat messages.",
     &SysVars::CallbackLobbyChat, 13},
    {vtCallbackLobbyChatRegEx, etText, "CallbackLobbyChatRegEx", "", "Lobby chat event regex",
     "A regular expression that a lobby chat message must match to be posted. Leave empty to post every message.",
     &SysVars::CallbackLobbyChatRegEx, 13},
    {vtSiteNewsDate, etText, "SiteNewsDate", "", "", "", &SysVars::SiteNewsDate, -1},
    // Listed with the proxy header: without it a header from anyone would name the client.
    {vtProxyTrusted, etMemo, "ProxyTrusted", "", "Trusted proxies",
     "The addresses of the reverse proxies whose proxy IP header is believed, one per line (\"*\" for an octet). A proxy on this machine (loopback) is always believed; from any other address the header is ignored and the connection's own address counts.",
     &SysVars::ProxyTrusted, 2},
};

namespace {

// Gives each stored object its identity from the table when the program loads (the objects above
// are constructed first, being defined earlier in this file).
struct DefineSysVars {
  // Runs as the constructor of defineSysVars, the last object defined in this file. Objects of one
  // file are initialised from top to bottom, so the store, the pointers and the rows are ready by
  // now; moving the object above them would break that. Between different files the order is not
  // fixed: a constructor of a global object elsewhere may find the pointers set but the settings
  // not yet defined, and must not rely on their values.
  DefineSysVars() {
    // One index runs through both arrays, which is what ties row i to slot i. With the 267 rows
    // above, i goes from 0 for SiteName to 266 for ProxyTrusted.
    for (int i = 0; i < kSysVarCount; ++i) {
      // A reference, so the row is not copied. The rows are const and serve later readers as well,
      // for instance for the section number, which is not handed to the setting here.
      const TSysVarDef& d = SysVarDefs[i];
      // The row holds the address of the named pointer, so one dereference gives the slot that
      // code using the name will reach. If SiteNews and SiteNewsShow exchanged their subscripts,
      // row 4 would lead to slot 5 and the program would end here, normally before main begins,
      // instead of running with two settings confused. The test covers position only: a wrong key,
      // type or section number in a row passes, and so does a pointer that has no row. A
      // zero-filled row has no pointer to follow, so the dereference itself is then undefined.
      if (*d.Global != &SysVarStore[i]) std::abort();  // the table and the store disagree
      // Comes after the test, so a slot is not given the identity of another setting. The key,
      // default, label and help text are passed in this order and look alike to the reader, so two
      // texts exchanged in a row would go unnoticed here: the label of WSPort would become its
      // default.
      SysVarStore[i].Define(d.VarType, d.EditType, d.Key, d.Default, d.Desc, d.Help);
    }
  }
} defineSysVars;

}  // namespace
