/*
 * Judges proposed values of system settings, sorts settings into groups by fixed lists, and
 * prepares or displays their values. A table built on first use maps a setting to its rule;
 * ValidateSysVar looks the rule up and returns an error text, empty when the value passes or no
 * rule exists. Many rules compare the proposed text with the stored values of other settings, so
 * dependent settings have to be changed in an order in which each step passes. Changes that touch
 * the directory listing reach the rest of the program through one replaceable hook.
 */
#include "settings/SysVarEditRules.h"

// Must stand before the include: pcre2.h uses it to map the pcre2_ names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <functional>
#include <unordered_map>

#include "base/DateText.h"
#include "base/NetHelpers.h"
#include "base/TextHelpers.h"
#include "base/UnicodeText.h"
#include "platform/LocalAddresses.h"
#include "settings/ChatFilter.h"
#include "settings/SysVarTable.h"
#include "settings/SysVars.h"
#include "settings/TGlobalVar.h"
#include "settings/TSysVar.h"

namespace {

using namespace SysVars;

// A proposed Yes/No as bValue will read it once stored.
bool IsYes(const std::string& value) { return value.size() == 3 && LowerCase(value) == "yes"; }

// Compares pointers, so a setting is recognised by its object, not by its name or value. The
// settings' global pointers must be set before any list is built from them.
bool OneOf(const TSysVar* setting, std::initializer_list<TSysVar*> list) {
  for (TSysVar* s : list)
    if (s == setting) return true;
  return false;
}

// A path names an existing regular file on this machine.
bool FileExists(const std::string& path) {
  // stat stops at a zero byte and would test a shorter path than the one stored, so such a text is
  // refused.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Optional blanks, an optional sign and decimal digits, nothing else; false beyond 64 bits.
bool ParseDecimal(const std::string& text, int64_t& out) {
  std::string_view v = TrimView(text);
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // A sign with nothing after it is no number.
  if (v.empty()) return false;
  uint64_t magnitude = 0;
  // An unsigned target accepts no sign, so "--5" fails after the first "-" was removed. The ptr
  // test below refuses leftovers as in "5x".
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), magnitude);
  if (ec != std::errc() || ptr != v.data() + v.size()) return false;
  // Keeping the magnitude within INT64_MAX makes the negation below free of overflow; the price is
  // that INT64_MIN itself is refused.
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
  out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The number a port text means, or -1 for a text that is no port.
int64_t PortNumber(const std::string& text) {
  int64_t n = 0;
  // The -1 cannot equal a port that passed its range check, so CheckPortClash finds no clash with
  // an unreadable stored port.
  return ParseDecimal(text, n) && n >= 0 && n <= 65535 ? n : -1;
}

std::string FileRule(const std::string& value, const char* message) {
  // An empty value means that no file is set and passes.
  if (!value.empty() && !FileExists(value)) return message + value;
  return std::string();
}

// Compiles the pattern just to see whether it is accepted and frees it at once. An empty pattern
// passes. The reported offset counts bytes, not characters, since PCRE2 works on 8-bit units here.
std::string RegexError(const std::string& label, const std::string& value) {
  if (value.empty()) return std::string();
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The same options as the callback queue's match, so that what passes here compiles there.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (code) {
    pcre2_code_free(code);
    return std::string();
  }
  PCRE2_UCHAR buffer[256] = {};
  pcre2_get_error_message(error, buffer, sizeof buffer);
  return "Invalid regular expression for " + label + " at offset " + IntText(static_cast<int64_t>(offset)) + ": " +
         reinterpret_cast<const char*>(buffer);
}

// Switching resets on is refused while negative balances are allowed or the starting balance is
// not above zero; any value other than yes passes. BalanceNegativeRule and BalanceStartingRule
// test the same conflicts from the other side, so whichever setting is edited last meets the
// refusal.
std::string BalanceResetsRule(const std::string& value, TSysVar* negative, TSysVar* starting, const char* first,
                              const char* second) {
  if (!IsYes(value)) return std::string();
  if (negative->bValue()) return first;
  if (starting->cValue() <= TMoney()) return second;
  return std::string();
}

// The counterpart of BalanceResetsRule and of the transfer rules: negative balances exclude both
// transfers and resets. When both are on, the transfer message comes first.
std::string BalanceNegativeRule(const std::string& value, TSysVar* transfers, TSysVar* resets, const char* first,
                                const char* second) {
  if (!IsYes(value)) return std::string();
  if (transfers->bValue()) return first;
  if (resets->bValue()) return second;
  return std::string();
}

// The limits of one billion either way apply in every case, while a balance of zero or less is
// refused only when resets are on. The range check has to come first: it turns unreadable texts
// away, so the fallback in the second test is not reached.
std::string BalanceStartingRule(const TSysVar* setting, const std::string& value, TSysVar* resets,
                                const char* text) {
  std::string error = CheckMoneyRange(setting->Desc(), value, TMoney::FromUnits(-1000000000),
                                      TMoney::FromUnits(1000000000));
  if (!error.empty()) return error;
  if (TextToMoney(value, TMoney()) <= TMoney() && resets->bValue()) return text;
  return std::string();
}

std::string ApiPathRule(const std::string& value) {
  if (value.empty()) return "API path cannot be blank";
  // "admin" is refused as a prefix, the other words only as a whole and in any case: "Admin2"
  // fails, "images" passes.
  const std::string lower = LowerCase(value);
  // The router hands every path that begins "/admin" and the console's own path to the console,
  // so an API path like those could never be reached.
  if (lower.rfind("admin", 0) == 0 || lower == "avatar" || lower == "image" || lower == "sound" || lower == "source")
    return "API path cannot use reserved string";
  if (SameText(value, AdminPath->sValue())) return "API path cannot be the same as the admin path";
  return std::string();
}

using Rule = std::function<std::string(const TSysVar*, const std::string&)>;

std::string Range(const TSysVar* s, const std::string& v, int min, int max) {
  return CheckIntRange(s->Desc(), v, min, max);
}

// Built once by the first caller and only read afterwards. The keys are the setting pointers as
// they stand at that moment, so all settings must exist before the first validation and keep their
// addresses.
const std::unordered_map<const TSysVar*, Rule>& Rules() {
  static const std::unordered_map<const TSysVar*, Rule> rules = [] {
    std::unordered_map<const TSysVar*, Rule> r;
    // The limits are captured by value because the stored rules outlive this call. Assigning
    // through r[s] means that a setting entered twice keeps the later rule.
    auto range = [&r](std::initializer_list<TSysVar*> settings, int min, int max) {
      for (TSysVar* s : settings)
        r[s] = [min, max](const TSysVar* setting, const std::string& v) { return Range(setting, v, min, max); };
    };
    // Both limits are allowed values: 10 passes and 11 fails. An empty text fails every range, as
    // it is no number.
    range({AllInPause, CallbackHandPause}, 0, 10);
    range({BadPasswordMax}, 0, 1000);
    range({BadPasswordWindow}, 1, 60);
    range({BalanceReset, BalanceReset2}, 0, 999999);
    range({CallbackFileDays, DBTransDays, HistoryDays, LogDays, LogMaxItems, MaxHTTPConnections, MaxIdleMinutes,
           MaxSessions, MaxWSConnections, TourneyDays, TrafficInterval, WebBottomSize, WebLeftSize, WebRightSize,
           WebTopSize},
          0, 1000000);
    range({CallbackTimer}, 0, 99999999);
    range({ChatFloodMax, ChatFloodPenalty, ChatFloodPeriod}, 0, 999999);
    range({ChopSeconds}, 10, 60);
    range({InviteSeconds}, 10, 120);
    range({LogErrorDupes}, 0, 3600);
    range({MaxDisconMinutes}, 1, 60);
    range({MinPassword}, 1, 20);
    range({PlayerNameMin}, 1, 10);
    range({PSCardDeck}, 1, 4);
    range({RebuySeconds}, 0, 30);
    range({RunTwiceSeconds}, 5, 60);
    range({ShowdownSeconds}, 0, 15);
    range({SMTPPort}, 0, 65535);
    range({TableBannerOffset}, -100, 100);
    range({TourneyStartSeconds}, 10, 300);
    range({WebMinHeight}, 600, 1000000);
    range({WebMinWidth}, 800, 1000000);

    // The settings named inside a rule are looked up when the rule runs, so it sees the values
    // stored at that time and not those from when the table was built.
    r[AllowBalanceResets] = [](const TSysVar*, const std::string& v) {
      return BalanceResetsRule(
          v, BalanceNegative, BalanceStarting,
          "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" is enabled.",
          "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary balance resets\" "
          "feature.");
    };
    r[AllowBalanceResets2] = [](const TSysVar*, const std::string& v) {
      return BalanceResetsRule(
          v, BalanceNegative2, BalanceStarting2,
          "Cannot enable \"Allow secondary balance resets\" when \"Allow negative secondary balance\" is enabled.",
          "\"Starting secondary balance\" value must be greater than 0 to enable the \"Allow secondary balance "
          "resets\" feature.");
    };
    // Only switching the option on needs a mail host; SMTPHost is the one SMTP setting looked at.
    r[AllowPasswordRecovery] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v) && SMTPHost->sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Allow password recovery\" option";
      return {};
    };
    r[AllowTransfers] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v) && BalanceNegative->bValue())
        return "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary balance\" is "
               "enabled.";
      return {};
    };
    r[AllowTransfers2] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v) && BalanceNegative2->bValue())
        return "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative secondary balance\" is "
               "enabled.";
      return {};
    };
    // Works with the EnableAPI rule below: the password must be stored before the API is switched
    // on, and the API switched off before the password is cleared.
    r[APIHash] = [](const TSysVar*, const std::string& v) -> std::string {
      if (EnableAPI->bValue() && v.empty()) return "You must specify an API Password if you want to enable the API feature";
      return {};
    };
    r[APIPath] = [](const TSysVar*, const std::string& v) { return ApiPathRule(v); };
    // The empty text is handled apart because Range would refuse it; it is allowed as long as no
    // avatar graphic is set.
    r[AvatarCount] = [](const TSysVar* s, const std::string& v) -> std::string {
      if (!v.empty()) return Range(s, v, 1, 64);
      if (!AvatarGraphic->sValue().empty()) return "You must specify an Avatar Count value when Avatar Graphic is set";
      return {};
    };
    r[AvatarGraphic] = [](const TSysVar*, const std::string& v) { return FileRule(v, "Avatar graphic file not found: "); };
    r[BalanceNegative] = [](const TSysVar*, const std::string& v) {
      return BalanceNegativeRule(
          v, AllowTransfers, AllowBalanceResets,
          "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency transfers\" is enabled.",
          "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" is enabled.");
    };
    r[BalanceNegative2] = [](const TSysVar*, const std::string& v) {
      return BalanceNegativeRule(
          v, AllowTransfers2, AllowBalanceResets2,
          "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency transfers\" is enabled.",
          "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary balance resets\" is enabled.");
    };
    r[BalanceStarting] = [](const TSysVar* s, const std::string& v) {
      return BalanceStartingRule(
          s, v, AllowBalanceResets,
          "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" is enabled.");
    };
    r[BalanceStarting2] = [](const TSysVar* s, const std::string& v) {
      return BalanceStartingRule(
          s, v, AllowBalanceResets2,
          "Starting secondary balance must be greater than 0 when \"Allow secondary balance resets\" is enabled.");
    };
    r[CallbackLobbyChatRegEx] = [](const TSysVar* s, const std::string& v) { return RegexError(s->Desc(), v); };
    // A blank URL is accepted while callbacks are off or are saved to a file.
    r[CallbackURL] = [](const TSysVar*, const std::string& v) -> std::string {
      if (CallbackEnable->bValue() && Trim(v).empty() && !CallbackFileSave->bValue())
        return "Must specify a URL or enable logging when Callback Events are enabled";
      return {};
    };
    r[ChipGraphic] = [](const TSysVar*, const std::string& v) { return FileRule(v, "Chip graphic file not found: "); };
    // "0" is let through as an exact text outside the range, so "1" fails, and so does "00", which
    // goes on to the range check.
    r[ConnectionSweep] = [](const TSysVar* s, const std::string& v) -> std::string {
      if (v == "0") return {};
      return Range(s, v, 2, 120);
    };
    // The listing needs a usable stored address; the InternetURL rule makes the same test when the
    // address is edited while the listing is on.
    r[DirListing] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v)) return CheckInternetIP(InternetURL->sValue(), true);
      return {};
    };
    r[EnableAPI] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v) && APIHash->sValue().empty()) return "You must specify an API Password when the API feature is enabled";
      return {};
    };
    for (TSysVar* font : {FontFamily, FontSizeLarge, FontSizeNormal, FontSizeSmall})
      r[font] = [](const TSysVar*, const std::string& v) -> std::string {
        if (Trim(v).empty()) return "Default font settings cannot be blank";
        return {};
      };
    for (TSysVar* format : {FormatPrimary, FormatSecondary})
      r[format] = [](const TSysVar* s, const std::string& v) -> std::string {
        // The place holder may stand anywhere: "$%1%" passes, "$1" does not.
        if (v.find("%1%") == std::string::npos) return "Missing %1% place holder in " + s->Desc();
        return {};
      };
    // Every listener port, so that no two listeners are ever given the same port.
    for (TSysVar* port : {HTTPPort, WSPort, HTTPSPort, WSSPort})
      r[port] = [](const TSysVar* s, const std::string& v) { return CheckPortClash(s->Desc(), v); };
    r[InternetURL] = [](const TSysVar*, const std::string& v) { return CheckInternetIP(v, DirListing->bValue()); };
    r[LoaderGraphic] = [](const TSysVar*, const std::string& v) { return FileRule(v, "Loader graphic file not found: "); };
    r[LobbyChatPermission] = [](const TSysVar*, const std::string& v) -> std::string {
      if (!IsTokenText(v, true)) return "Invalid Lobby Chat Permission token";
      return {};
    };
    r[LocalIP] = [](const TSysVar*, const std::string& v) -> std::string {
      if (Trim(v).empty()) return "No Local IP address specified";
      return {};
    };
    // 500 raw units are 0.05, so the opacity runs from 0.05 to 1.
    for (TSysVar* opacity : {SeatEmptyOpacity, SeatOpacity})
      r[opacity] = [](const TSysVar* s, const std::string& v) {
        return CheckMoneyRange(s->Desc(), v, TMoney::FromRaw(500), TMoney::FromUnits(1));
      };
    r[SiteName] = [](const TSysVar*, const std::string& v) -> std::string {
      // Blanks alone do not count as a name, but blanks around a name do count towards the 50
      // characters.
      if (Trim(v).empty() || Utf8Length(v) > 50) return "Site name must be from 1 to 50 characters";
      return {};
    };
    r[SiteNewsShow] = [](const TSysVar*, const std::string& v) -> std::string {
      // Unlike the Yes/No settings tested with IsYes, the case matters: "yes" is refused.
      if (v != "New" && v != "Yes" && v != "No") return "Site News Show must be set to New, Yes, or No";
      return {};
    };
    r[TableGraphic] = [](const TSysVar*, const std::string& v) { return FileRule(v, "Table graphic file not found: "); };
    r[TableGraphicFinal] = [](const TSysVar*, const std::string& v) {
      return FileRule(v, "Final table graphic file not found: ");
    };
    for (TSysVar* color : {TableTextColorOff, TableTextColorOn})
      r[color] = [](const TSysVar*, const std::string& v) -> std::string {
        if (v.empty()) return {};
        // Six hexadecimal digits: the value goes into the client's style as it is.
        bool ok = v.size() == 7 && v[0] == '#';
        // The size test comes first, so the loop sees exactly six characters after the "#":
        // "#12AB9F" passes, "#FFF" fails.
        for (size_t i = 1; ok && i < v.size(); ++i) ok = HexDigitValue(v[i]) >= 0;
        if (!ok) return "Table text color values must in HTML color format: #RRGGBB";
        return {};
      };
    r[ValidateEmails] = [](const TSysVar*, const std::string& v) -> std::string {
      if (IsYes(v) && SMTPHost->sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Validate email addresses\" option";
      return {};
    };
    r[WebSite] = [](const TSysVar*, const std::string& v) -> std::string {
      // The test is for the four letters at the very start in lower case, so an https address
      // passes as well.
      if (!v.empty() && v.rfind("http", 0) != 0) return "http prefix missing from Support web site address";
      return {};
    };
    return r;
  }();
  return rules;
}

// Atomic because the hook may be set on one thread while another reports a change; null means that
// nobody is told.
std::atomic<ListingRefreshHook> g_listingHook{nullptr};

}  // namespace

// The list names the exceptions, so a newly added setting gives true here until it is entered.
// SysVarLiveEdit and SysVarAPIEdit work the same way.
bool SysVarSMEdit(const TSysVar* setting) {
  return !OneOf(setting, {AdminHash, AdminPath, AdminTimeout, AdminWhitelist, HTTPPort, HTTPSPort, LocalIP, SSL,
                          SSLCert, SSLKey, SSLPassword, SSLRedirect, SSLRoot, WSPort, WSSPort});
}

bool SysVarLiveEdit(const TSysVar* setting) {
  return !OneOf(setting, {APIPath, AvatarCount, AvatarGraphic, BGLogoFile, CardGraphic1, CardGraphic2, CardGraphic3,
                          CardGraphic4, ChipGraphic, FormatPrimary, FormatSecondary, Language1, Language2, Language3,
                          Language4, Language5, LoaderGraphic, MobileIcon, SecondaryCurrency, SitAndGoTab, TableGraphic,
                          TableGraphicFinal});
}

bool SysVarAPIEdit(const TSysVar* setting) { return !OneOf(setting, {LogAPI, LogAPIExempt}); }

// While the server runs, DirListing itself counts in both directions, so that switching it off is
// reported too. The settings named below matter only while the listing is on.
bool SysVarListingChange(const TSysVar* setting) {
  if (!GlobalVar->Running()) return false;
  if (setting == DirListing) return true;
  if (!DirListing->bValue()) return false;
  return OneOf(setting, {AllowNewAccounts, AppendPort, InternetURL, MaxSessions, SiteDescription, SiteName, SitePassword});
}

std::string ValidateSysVar(const TSysVar* setting, const std::string& value) {
  if (!setting) return std::string();
  auto it = Rules().find(setting);
  return it == Rules().end() ? std::string() : it->second(setting, value);
}

std::string ValidateAllSysVars() {
  // Entries with a negative section are passed over. The first error in table order ends the run,
  // so later faults show up once the earlier ones are corrected.
  for (const TSysVarDef& d : SysVarDefs) {
    if (d.Section < 0) continue;
    const TSysVar* setting = *d.Global;
    // The stored value is put forward as if it were proposed, so rules between settings compare
    // stored values with each other.
    std::string error = ValidateSysVar(setting, setting->sValue());
    if (!error.empty()) return error;
  }
  return std::string();
}

std::string CheckIntRange(const std::string& label, const std::string& value, int min, int max) {
  int64_t n = 0;
  // Parsed in 64 bits, so "4294967297" is out of range and not cut down to 1.
  if (ParseDecimal(value, n) && n >= min && n <= max) return std::string();
  return "Value for " + label + " must be from " + IntText(min) + " to " + IntText(max);
}

std::string CheckMoneyRange(const std::string& label, const std::string& value, TMoney min, TMoney max) {
  // An amount the parser refuses reads as one below any range.
  const TMoney invalid = TMoney::FromRaw(INT64_MIN);
  const TMoney amount = TextToMoney(value, invalid);
  if (amount != invalid && amount >= min && amount <= max) return std::string();
  return "Value for " + label + " must be from " + MoneyText(min) + " to " + MoneyText(max);
}

// With SSL off, the two TLS ports pass unseen, not even their range is tested. The setting is
// recognised by its description, so the four descriptions must differ from one another.
std::string CheckPortClash(const std::string& label, const std::string& value) {
  const bool ssl = SSL->bValue();
  if (!ssl && (label == HTTPSPort->Desc() || label == WSSPort->Desc())) return std::string();
  std::string error = CheckIntRange(label, value, 0, 65535);
  if (!error.empty()) return error;
  const int64_t port = PortNumber(value);
  // The plain pair is checked against each other; each TLS port against all three others, so every
  // pair of listeners is compared once, and a clash with a TLS port names the TLS port first.
  const bool plain = label == HTTPPort->Desc() || label == WSPort->Desc();
  struct Other {
    TSysVar* Setting;
    bool Checked;
  };
  // With SSL on, a new HTTPPort equal to the stored HTTPSPort passes here; the clash is reported
  // when HTTPSPort is checked, as ValidateAllSysVars does.
  const Other others[] = {{HTTPPort, true}, {WSPort, true}, {HTTPSPort, ssl && !plain}, {WSSPort, ssl && !plain}};
  for (const Other& o : others) {
    if (!o.Checked || o.Setting->Desc() == label) continue;
    // As numbers: 443 and 0443 are the same port to the listener.
    if (PortNumber(o.Setting->sValue()) == port) return label + " must be different than " + o.Setting->Desc();
  }
  return std::string();
}

std::string CheckInternetIP(const std::string& address, bool listingWanted) {
  const std::string ip = Trim(address);
  // An empty text and the word "Error" both count as no address, which matters only when the
  // listing is wanted.
  if (ip.empty() || ip == "Error") {
    if (listingWanted) return "You must specify a valid Internet IP address to use the Directory Listing option";
    return std::string();
  }
  if (ip == "127.0.0.1") return "Cannot use a 127.0.0.1 localhost address for Internet IP";
  // Four numbers at the first three dots, 0 for a part that is no number (so a domain name passes).
  int64_t parts[4] = {0, 0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth part takes all that is left, so a text with more than three dots leaves a rest
    // such as "4.5" that reads as 0. With fewer dots the loop ends early and the remaining parts
    // keep their 0.
    size_t dot = i < 3 ? ip.find('.', start) : std::string::npos;
    std::string part = ip.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int64_t n = 0;
    parts[i] = ParseDecimal(part, n) ? n : 0;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // These are the private IPv4 ranges. For the 172 block the second number decides: 20 lies within
  // 16 to 31 and is refused, 32 passes.
  if (parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) || (parts[0] == 192 && parts[1] == 168))
    return "Cannot use a local area network address for Internet IP";
  return std::string();
}

std::string SysVarDisplayValue(const TSysVar* setting) {
  if (!setting || setting->Key().empty()) return std::string();
  const std::string value = setting->sValue();
  // Comes before the masking, so an unset password shows as empty and a set one as asterisks.
  // Their number is fixed and says nothing about the length.
  if (value.empty()) return std::string();
  if (OneOf(setting, {AdminHash, APIHash, SitePassword, SMTPPassword, SSLPassword, CallbackPassword})) return "**********";
  // Long texts are shown by their length in characters instead of their content.
  if (OneOf(setting, {ChatEmoticons, ChatFilter, SiteDescription, SiteFAQ, SiteNews, WebBottomHTML, WebHeadHTML,
                      WebLeftHTML, WebRightHTML, WebTopHTML}))
    return "Chars: " + IntText(static_cast<int64_t>(Utf8Length(value)));
  // "All" is matched exactly and expanded for display with the machine's current IPv4 addresses;
  // the stored value stays "All".
  if (setting == LocalIP && value == "All") {
    std::string shown = "All (127.0.0.1";
    for (const std::string& address : platform::LocalIPv4Addresses()) shown += ", " + address;
    return shown + ")";
  }
  return value;
}

void StampSiteNewsDate() { SiteNewsDate->SetsValue(DateTimeText(16, Now())); }

// Rewrites value in place where the setting calls for it and returns an error text when it cannot.
// A caller must not store the value after an error.
std::string PrepareSysVarValue(const TSysVar* setting, std::string& value, bool console) {
  if (setting == ChatFilter) {
    value = NormalizeFilterList(value);
  } else if (setting == SiteDescription && console) {
    // The cut to 500 characters is made for the console only; from elsewhere a longer description
    // goes through unchanged. Utf8Left counts characters, so none is split.
    if (Utf8Length(value) > 500) value = Utf8Left(value, 500);
  } else if (setting == InternetURL && value == "*Lookup*") {
    // A failed lookup must not be stored as if it were the address.
    TPublicIPResult lookup = LookupPublicIPResult();
    // value still holds "*Lookup*" at this point.
    if (!lookup.Ok) return "Internet IP lookup failed: " + lookup.Error;
    value = lookup.Address;
  }
  return std::string();
}

// There is one hook at a time: a new one replaces the old, and null switches the notice off.
void SetListingRefreshHook(ListingRefreshHook hook) { g_listingHook.store(hook); }

// The hook is given the stored state of DirListing, so a change must be stored before this call
// for the hook to get the new state.
void SysVarListingNotify(const TSysVar* setting) {
  if (!SysVarListingChange(setting)) return;
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // replaces the hook in between.
  if (ListingRefreshHook hook = g_listingHook.load()) hook(DirListing->bValue());
}
