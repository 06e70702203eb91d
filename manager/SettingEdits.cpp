/*
 * Converts setting values between their stored, edited and displayed forms, and checks typed
 * values before they are stored. The line editor and the address picker read lists through one
 * helper that splits on a comma and a space, so both work on the same format. Password hashing
 * combines a random salt with two rounds of SHA-256 from OpenSSL. The functions keep no state
 * between calls, and none of them writes to the registry.
 */
#include "manager/SettingEdits.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>

#include <cstdio>
#include <stdexcept>

namespace hallkeeper {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The text as a whole number in [lo, hi], or -1 when it is not one.
long WholeNumber(const std::string& text, long lo, long hi) {
  std::string t = Trim(text);
  // Nine characters, sign and leading zeros included, reach at most 999999999. That fits a 32-bit
  // long, so std::stol below cannot overflow and throw.
  if (t.empty() || t.size() > 9) return -1;
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return -1;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return -1;
  long v = std::stol(t);
  return v < lo || v > hi ? -1 : v;
}

// Only a comma followed by a space separates entries: "a, b" is cut at 1 and resumes at 3, while
// "a,b" stays one entry. Empty pieces are dropped.
std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t at = value.find(", ", start);
    std::string part = value.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!part.empty()) out.push_back(part);
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out;
}

}  // namespace

std::string Sha256Text(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  // Upper case matters beyond looks: AdminHashWithSalt feeds the digits of one hash into the next,
  // so lower case here would change its result.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string AdminHashWithSalt(const std::string& password, const std::string& salt) {
  return salt + "-" + Sha256Text(Sha256Text(password + salt));
}

std::string MakeAdminHash(const std::string& password) {
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("The system random source failed");
  // Two draws of 0 to 65535, the second one's digits first.
  unsigned first = bytes[0] << 8 | bytes[1], second = bytes[2] << 8 | bytes[3];
  // Eight digits and the terminator. Bytes 12 34 AB CD give first 1234 and second ABCD, so the
  // salt reads "ABCD1234".
  char salt[9];
  std::snprintf(salt, sizeof salt, "%04X%04X", second, first);
  return AdminHashWithSalt(password, salt);
}

std::string CheckPromptedValue(const std::string& name, const std::string& typed, std::string& stored) {
  // Filled before any check, so it holds a refused text too; the returned error decides whether it
  // counts.
  stored = typed;
  if (name == "AdminPath") {
    std::string t = Trim(typed);
    if (t.empty() || ::strcasecmp(t.c_str(), "adminimage") == 0 || ::strcasecmp(t.c_str(), "adminsource") == 0 ||
        ::strcasecmp(t.c_str(), "admindownload") == 0)
      return "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)";
    return {};
  }
  if (name == "AdminTimeout") {
    long v = WholeNumber(typed, 0, 10000);
    if (v < 0) return "Timeout must be a number from 0 to 10000";
    // The timeout is stored in plain form: " +015 " becomes "15".
    stored = std::to_string(v);
    return {};
  }
  if (name == "HTTPPort" || name == "WSPort" || name == "HTTPSPort" || name == "WSSPort") {
    if (WholeNumber(typed, 1, 65535) < 0) return "Port must be a number from 1 to 65535";
    return {};
  }
  return {};
}

std::string ListToLines(const std::string& value) {
  std::string out;
  for (const std::string& e : SplitList(value)) out += (out.empty() ? "" : "\n") + e;
  return out;
}

// Blank lines vanish and each line is trimmed, so the lines "a", "" and " b" give "a, b".
std::string LinesToList(const std::string& text) {
  std::string out;
  size_t start = 0;
  std::string t = Trim(text);
  while (start <= t.size()) {
    size_t at = t.find('\n', start);
    std::string line = t.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (!line.empty()) out += (out.empty() ? "" : ", ") + line;
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

std::vector<PickChoice> LocalIPChoices(const std::string& value, const std::vector<std::string>& localAddresses) {
  std::vector<std::string> current = SplitList(value);
  std::vector<PickChoice> choices;
  auto add = [&](const std::string& text) {
    for (const PickChoice& c : choices)
      if (c.Text == text) return;
    bool checked = false;
    for (const std::string& e : current) checked |= e == text;
    choices.push_back({text, checked});
  };
  // This has to be the first choice, because LocalIPFromChoices tests index 0 to recognise it.
  add("All");
  add("127.0.0.1");
  for (const std::string& a : localAddresses) add(a);
  return choices;
}

std::string LocalIPFromChoices(const std::vector<PickChoice>& choices, std::string& error) {
  error.clear();
  if (!choices.empty() && choices[0].Checked) return "All";
  std::string out;
  for (const PickChoice& c : choices)
    if (c.Checked) out += (out.empty() ? "" : ", ") + c.Text;
  if (out.empty()) error = "You must check at least one box";
  return out;
}

std::string DisplayValue(const TPropRec& rec, const std::vector<std::string>& localAddresses) {
  // The mask has a fixed length, so it doesn't show how long the hidden text is. An empty value
  // stays empty, which tells the user that none is set.
  if (rec.isPW && !rec.Value.empty()) return "**********";
  if (rec.Name == "LocalIP" && rec.Value == "All") {
    std::string all = "127.0.0.1";
    for (const std::string& a : localAddresses) all += ", " + a;
    return "All (" + all + ")";
  }
  return rec.Value;
}

bool IsYes(const std::string& value) { return ::strcasecmp(value.c_str(), "yes") == 0; }

bool PortsUnique(const SettingList& list) {
  const char* names[4] = {"HTTPPort", "WSPort", "HTTPSPort", "WSSPort"};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (list.Value(names[i]) == list.Value(names[j])) return false;
  return true;
}

}  // namespace hallkeeper
