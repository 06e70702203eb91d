/*
 * Gives the rest of the program typed access to the system settings by name instead of by key
 * lookup. Each global is a constant pointer to an object in SysVarStore, and the row in SysVarDefs
 * with the same key supplies its default, types, texts and section. The pointers stay put while
 * the values behind them change, so a caller may keep a pointer but should reread the value.
 * CreateSysVars has to run before saved values can be seen, and after FreeSysVars the same
 * pointers lead to defaults again. CallbackOn combines two of these settings into one answer.
 */
#pragma once
// Every system setting as a global named exactly as its key, never null: the objects exist from
// program load with their defaults; CreateSysVars (settings/SystemSettings.h) fills their values
// from System.db and FreeSysVars puts the defaults back.

class TSysVar;

namespace SysVars {

// Site Information
extern TSysVar* const SiteName;
// The extern matters beyond declaring: a const variable at namespace scope is private to its
// source file by default in C++. The defining file must see these declarations, or repeat extern,
// or other files fail to link.
extern TSysVar* const SiteDescription;
extern TSysVar* const SitePassword;
extern TSysVar* const SitePasswordPOST;
// SiteNewsDate is kept out of this group despite its name, because its row has Section -1 and a
// row placed here would need a real section index.
extern TSysVar* const SiteNews;
extern TSysVar* const SiteNewsShow;
extern TSysVar* const SiteFAQ;
extern TSysVar* const SiteEmail;
extern TSysVar* const WebSite;
extern TSysVar* const DirListing;
extern TSysVar* const InternetURL;
extern TSysVar* const AppendPort;
extern TSysVar* const AutoLookup;

// Manager Settings
extern TSysVar* const AdminHash;
extern TSysVar* const AdminPath;
extern TSysVar* const AdminTimeout;
extern TSysVar* const AdminWhitelist;
// Code that opens a port from this value has to run after CreateSysVars. Before that the read
// succeeds but gives the default from SysVarDefs, and since the pointer is never null, a null
// check cannot tell the two states apart.
extern TSysVar* const HTTPPort;
extern TSysVar* const WSPort;
// Keep the SysVars:: prefix here. OpenSSL declares a global type with this same name, so a file
// that includes it and also says "using namespace SysVars" would find the bare name ambiguous.
extern TSysVar* const SSL;
extern TSysVar* const SSLKey;
extern TSysVar* const SSLPassword;
extern TSysVar* const SSLCert;
extern TSysVar* const SSLRoot;
extern TSysVar* const SSLRedirect;
extern TSysVar* const HTTPSPort;
extern TSysVar* const WSSPort;
extern TSysVar* const LocalIP;

// Server Settings
extern TSysVar* const MaxSessions;
extern TSysVar* const MaxIdleMinutes;
extern TSysVar* const MaxDisconMinutes;
// Testing the pointer itself, as in if (SysVars::AllowDupeIPs), is true whatever the setting
// holds, because the pointer is never null. Read the value through the TSysVar object, which needs
// settings/TSysVar.h, as this header only forward-declares the class.
extern TSysVar* const AllowDupeIPs;
extern TSysVar* const DupeIPWhitelist;
extern TSysVar* const AllowDupePCs;
extern TSysVar* const AutoStart;
extern TSysVar* const KeepAlive;
extern TSysVar* const ConnectionSweep;
extern TSysVar* const MaxHTTPConnections;
extern TSysVar* const MaxHTTPConnectionsIP;
extern TSysVar* const MaxWSConnections;
extern TSysVar* const MaxWSConnectionsIP;
extern TSysVar* const MaxWhitelist;
extern TSysVar* const MinPassword;
extern TSysVar* const BadPasswordMax;
extern TSysVar* const BadPasswordWindow;
// Setting this alone affects only connections from loopback. A proxy on another host must also
// match a line of ProxyTrusted before its header counts.
extern TSysVar* const ProxyIPHeader;
// Addresses (one a line, "*" wildcards) whose ProxyIPHeader is believed besides loopback.
extern TSysVar* const ProxyTrusted;
extern TSysVar* const ProxyWSS;
extern TSysVar* const SameOriginPolicy;

// API Settings
extern TSysVar* const EnableAPI;
extern TSysVar* const APIHash;
extern TSysVar* const APIWhitelist;
extern TSysVar* const APIPath;

// Chip Settings
extern TSysVar* const FormatPrimary;
extern TSysVar* const BalanceStarting;
extern TSysVar* const BalanceNegative;
extern TSysVar* const AllowBalanceResets;
extern TSysVar* const BalanceReset;
extern TSysVar* const AllowTransfers;
extern TSysVar* const SecondaryCurrency;
extern TSysVar* const FormatSecondary;
// The five names ending in 2 from here on mirror BalanceStarting to AllowTransfers above, and
// FormatSecondary mirrors FormatPrimary. They are separate objects, so a change to one set leaves
// the other as it was.
extern TSysVar* const BalanceStarting2;
extern TSysVar* const BalanceNegative2;
extern TSysVar* const AllowBalanceResets2;
extern TSysVar* const BalanceReset2;
extern TSysVar* const AllowTransfers2;

// Account Settings
extern TSysVar* const RequireSessionKeys;
extern TSysVar* const PlayerNameMin;
extern TSysVar* const AllowUnicodeNames;
extern TSysVar* const AllowNewAccounts;
extern TSysVar* const AllowAccountChanges;
extern TSysVar* const AllowPasswordRecovery;
extern TSysVar* const ValidateEmails;
extern TSysVar* const AllowDupeEmails;
extern TSysVar* const CrashRecovery;
extern TSysVar* const RealNameEnable;
extern TSysVar* const LocationEnable;
extern TSysVar* const GenderEnable;
extern TSysVar* const CustomField1;
extern TSysVar* const CustomField2;
extern TSysVar* const CustomField3;
extern TSysVar* const CustomField4;
extern TSysVar* const CustomField5;
extern TSysVar* const AllowDupeTickets;
extern TSysVar* const AllowSuspend;

// Client Settings
extern TSysVar* const Language1;
// Numbered settings are separate pointers, not an array. Stepping from Language1 to Language2 by
// pointer arithmetic is undefined, so a loop over them needs its own list of the five names.
extern TSysVar* const Language2;
extern TSysVar* const Language3;
extern TSysVar* const Language4;
extern TSysVar* const Language5;
extern TSysVar* const ClientRemoveAbout;
extern TSysVar* const SitAndGoTab;
extern TSysVar* const LoginErrorLink;
extern TSysVar* const LogoutLink;
extern TSysVar* const ChatTitle;
extern TSysVar* const TableChat;
extern TSysVar* const LobbyChat;
extern TSysVar* const LobbyChatPermission;
extern TSysVar* const ChatFilter;
extern TSysVar* const ChatEmoticons;
extern TSysVar* const ChatFloodMax;
extern TSysVar* const ChatFloodPeriod;
extern TSysVar* const ChatFloodPenalty;
extern TSysVar* const InviteSeconds;
extern TSysVar* const TourneyStartSeconds;
extern TSysVar* const AllInPause;
extern TSysVar* const ShowdownSeconds;
extern TSysVar* const RebuySeconds;
extern TSysVar* const RunTwiceIcon;
extern TSysVar* const RunTwiceSeconds;
extern TSysVar* const ChopSeconds;
extern TSysVar* const HandHighlight;
extern TSysVar* const AllowLurkers;
extern TSysVar* const PlayerProfileURL;
extern TSysVar* const PlayerAccountURL;
extern TSysVar* const AutoCheck;
extern TSysVar* const ClientRealNames;
extern TSysVar* const ClientGender;
extern TSysVar* const ClientCustom1;
extern TSysVar* const ClientNetChips;
extern TSysVar* const StrictLimitCap;
extern TSysVar* const TicketsMenu;
extern TSysVar* const PermissionsMenu;
extern TSysVar* const RabbitHunt;

// Client Media
extern TSysVar* const FontFamily;
// FontFamily, without a number, is a setting of its own beside these five, so code that covers the
// whole family handles six objects.
extern TSysVar* const FontFamily1;
extern TSysVar* const FontFamily2;
extern TSysVar* const FontFamily3;
extern TSysVar* const FontFamily4;
extern TSysVar* const FontFamily5;
extern TSysVar* const FontSizeSmall;
extern TSysVar* const FontSizeNormal;
extern TSysVar* const FontSizeLarge;
extern TSysVar* const ButtonRadius;
extern TSysVar* const MobileIcon;
extern TSysVar* const LoaderGraphic;
extern TSysVar* const AvatarGraphic;
extern TSysVar* const AvatarCount;
extern TSysVar* const BGLogoFile;
extern TSysVar* const BGLogoTile;
extern TSysVar* const BGLogoLink;
extern TSysVar* const CardGraphic1;
extern TSysVar* const CardGraphic2;
extern TSysVar* const CardGraphic3;
extern TSysVar* const CardGraphic4;
extern TSysVar* const ChipGraphic;
extern TSysVar* const TableGraphic;
extern TSysVar* const TableGraphicFinal;
extern TSysVar* const SeatEmptyOpacity;
extern TSysVar* const SeatOpacity;
extern TSysVar* const ClientGradients;
extern TSysVar* const TableBannerOffset;
extern TSysVar* const TableTextColorOn;
extern TSysVar* const TableTextColorOff;
// The group headings in this header are for readers only. Moving a declaration under another
// heading changes nothing at run time, since the console section comes from the Section field of
// the row in SysVarDefs.
extern TSysVar* const ClientColorBackground;
extern TSysVar* const ClientColorBackgroundText;
extern TSysVar* const ClientColorWindow;
extern TSysVar* const ClientColorWindowText;
extern TSysVar* const ClientColorButton;
extern TSysVar* const ClientColorButtonBorder;
extern TSysVar* const ClientColorButtonText;
extern TSysVar* const ClientColorButtonDisabled;
extern TSysVar* const ClientColorList;
extern TSysVar* const ClientColorListText;
extern TSysVar* const ClientColorListDisabled;
extern TSysVar* const ChatColorAdmin;
extern TSysVar* const ChatColorSystem;
extern TSysVar* const ChatColorDealer;
extern TSysVar* const ChatColorPlayer;
extern TSysVar* const ChatColorObserver;

// Player Settings
extern TSysVar* const PSDecimalUSA;
extern TSysVar* const PSLobbyChatTime;
extern TSysVar* const PSTableChatTime;
extern TSysVar* const PSChatBlockAsterisk;
extern TSysVar* const PSTimeFormat12;
extern TSysVar* const PSBringToFront;
extern TSysVar* const PSHandHelper;
extern TSysVar* const PSAutoMuck;
extern TSysVar* const PSCardDeck;
extern TSysVar* const PSDealFaceDown;
extern TSysVar* const PSMuteDealer;
extern TSysVar* const PSRules6Holdem;
extern TSysVar* const PSPreFlopButton1;
extern TSysVar* const PSPreFlopButton2;
extern TSysVar* const PSPreFlopButton3;
extern TSysVar* const PSPreFlopButton4;
extern TSysVar* const PSPostFlopButton1;
extern TSysVar* const PSPostFlopButton2;
extern TSysVar* const PSPostFlopButton3;
extern TSysVar* const PSPostFlopButton4;

// SMTP Server
extern TSysVar* const SMTPHost;
// Numbers, switches and texts are all declared as TSysVar*, so the declaration does not tell how
// to read a value; VarType in the setting's row does. Defaults are const char* there, so even a
// port's default is written as text.
extern TSysVar* const SMTPPort;
extern TSysVar* const SMTPUserName;
extern TSysVar* const SMTPPassword;
extern TSysVar* const SMTPFrom;
extern TSysVar* const SMTPSecure;

// Database Settings
extern TSysVar* const DBTransLog;
extern TSysVar* const DBTransAPILog;
extern TSysVar* const DBTransDays;

// Log Settings
extern TSysVar* const LogSave;
extern TSysVar* const LogDays;
extern TSysVar* const LogErrorDupes;
extern TSysVar* const LogMaxItems;
extern TSysVar* const LogFile;
extern TSysVar* const LogResource;
extern TSysVar* const LogSystem;
extern TSysVar* const LogConnect;
extern TSysVar* const LogRogue;
extern TSysVar* const LogLogin;
extern TSysVar* const LogLogout;
extern TSysVar* const LogAccount;
extern TSysVar* const LogHouse;
extern TSysVar* const LogTable;
extern TSysVar* const LogListing;
extern TSysVar* const LogAdmin;
extern TSysVar* const LogAPI;
extern TSysVar* const LogAPIExempt;
extern TSysVar* const HistorySave;
extern TSysVar* const HistoryChat;
// Independent of LogDays, TourneyDays and LobbyChatDays: each is its own object, and changing one
// does not carry over to the others.
extern TSysVar* const HistoryDays;
extern TSysVar* const TourneySave;
extern TSysVar* const TourneyDays;
extern TSysVar* const LobbyChatSave;
extern TSysVar* const LobbyChatDays;
extern TSysVar* const LogAdminChat;
extern TSysVar* const TrafficInterval;

// Web Settings
extern TSysVar* const WebMinWidth;
extern TSysVar* const WebMinHeight;
// The Global field in SysVarDefs holds the address of a pointer such as this one, not of the
// object, so reaching the object from a row takes two dereferences.
extern TSysVar* const WebHeadHTML;
extern TSysVar* const WebTopHTML;
extern TSysVar* const WebTopSize;
extern TSysVar* const WebBottomHTML;
extern TSysVar* const WebBottomSize;
extern TSysVar* const WebLeftHTML;
extern TSysVar* const WebLeftSize;
extern TSysVar* const WebRightHTML;
extern TSysVar* const WebRightSize;

// Callback Events
extern TSysVar* const CallbackEnable;
extern TSysVar* const CallbackURL;
extern TSysVar* const CallbackPassword;
extern TSysVar* const CallbackFileSave;
extern TSysVar* const CallbackFileDays;
extern TSysVar* const CallbackTimer;
// Pass the pointer itself to CallbackOn, not its value. CallbackOn(SysVars::CallbackNewAccount) is
// false while CallbackEnable is off, even if this switch is on, so a caller that reads only this
// switch would miss the master one.
extern TSysVar* const CallbackNewAccount;
extern TSysVar* const CallbackBalance;
extern TSysVar* const CallbackBalance2;
extern TSysVar* const CallbackLogin;
extern TSysVar* const CallbackLogout;
extern TSysVar* const CallbackRingGameJoin;
extern TSysVar* const CallbackRingGameLeave;
extern TSysVar* const CallbackRingGameStart;
extern TSysVar* const CallbackRingGameStop;
extern TSysVar* const CallbackRingGameWait;
extern TSysVar* const CallbackRingGameError;
extern TSysVar* const CallbackTourneyRegister;
extern TSysVar* const CallbackTourneyUnregister;
extern TSysVar* const CallbackTourneyStart;
extern TSysVar* const CallbackTourneyCancel;
extern TSysVar* const CallbackTourneyFinish;
extern TSysVar* const CallbackTourneyTimer;
extern TSysVar* const CallbackTourneyKnockout;
extern TSysVar* const CallbackTourneyError;
extern TSysVar* const CallbackHand;
extern TSysVar* const CallbackHandPause;
extern TSysVar* const CallbackLobbyChat;
// Last of the settings with a section: the groups hold 13+15+21+4+13+19+39+46+20+6+3+27+11+29 =
// 266, and SiteNewsDate makes 267. A new setting needs a declaration, a definition, a row in
// SysVarDefs and a higher kSysVarCount; kSysVarListCount then follows by itself, 268 - 1 + 14 =
// 281. SiteNewsDate must remain the last row.
extern TSysVar* const CallbackLobbyChatRegEx;

// Set by the server alone; in no section, so the console and the API never see it.
extern TSysVar* const SiteNewsDate;

// True when callbacks are on (CallbackEnable) and so is the event's own switch (a Callback...
// setting).
bool CallbackOn(const TSysVar* event);

}  // namespace SysVars
