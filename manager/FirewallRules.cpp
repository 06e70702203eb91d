/*
 * Looks up, adds and removes one named firewall rule by running nft and reading its text output.
 * No rule state is held between calls: every lookup or change first takes a fresh listing with
 * handles, turns its commented lines into rules and matches them by comment. Adding then feeds nft
 * a script on its standard input, while removing deletes by the handles just read. The comment is
 * thus the only link between a name and its rule, so the code that writes it and the code that
 * matches it must change together.
 */
#include "manager/FirewallRules.h"

#include <sstream>

#include "manager/RunProgram.h"

namespace hallkeeper {

namespace {

const char* const kOwnTable = "cardhall";
const size_t kCommentLimit = 128;  // nft's longest comment

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The text is put between double quotes in an nft script, so a path with a quote, a backslash or a
// control character, or one that makes the comment longer than 128 bytes, is left out and the name
// stands alone. The cast keeps UTF-8 bytes from 0x80 up from counting as negative and so as
// control characters.
std::string RuleComment(const std::string& name, const std::string& applicationPath) {
  std::string comment = name + ": " + applicationPath;
  bool plain = comment.size() <= kCommentLimit;
  for (char c : comment) plain = plain && c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
  return plain ? comment : name;
}

// A change that failed: the heading, then why (in plain words when rights were missing).
std::string Refusal(const std::string& heading, const std::string& nftOutput) {
  if (FirewallRules::LacksRights(nftOutput))
    return heading + "\nChanging the firewall needs administrator rights: run Hallkeeper as root (with sudo).";
  return heading + "\n" + nftOutput;
}

// Accepts both forms that RuleComment writes. For the name "Drovix 7" the first 10 characters must
// be "Drovix 7: ", so "Drovix 7: /opt/x" gives "/opt/x" while "Drovix 70: /opt/x" does not match.
// The bare name gives an empty path, and without a match the path is left as it was.
bool CommentNames(const std::string& comment, const std::string& name, std::string& applicationPath) {
  if (comment == name) {
    applicationPath.clear();
    return true;
  }
  if (comment.compare(0, name.size() + 2, name + ": ") == 0) {
    applicationPath = comment.substr(name.size() + 2);
    return true;
  }
  return false;
}

}  // namespace

// Goes line by line and remembers the last table and chain header, since a rule line does not say
// where it belongs.
std::vector<FirewallRules::Rule> FirewallRules::ParseRules(const std::string& listing) {
  std::vector<Rule> rules;
  std::istringstream in(listing);
  std::string line, family, table, chain;
  while (std::getline(in, line)) {
    std::string t = TrimBlanks(line);
    std::istringstream words(t);
    std::string first;
    words >> first;
    if (first == "table") {
      words >> family >> table;
      // Without this, a commented line ahead of the new table's first chain would be credited to a
      // chain of the previous table.
      chain.clear();
    } else if (first == "chain") {
      words >> chain;
    } else if (first == "}") {
      continue;
    } else {
      size_t c = t.find(" comment \"");
      // The handle ends the line, so it is searched from the back.
      size_t h = t.rfind(" # handle ");
      if (c == std::string::npos || h == std::string::npos || chain.empty()) continue;
      // The marker with its opening quote is 10 characters long, as is the handle marker below. A
      // line ending in: accept comment "A: /x" # handle 5 gives the comment A: /x and the handle
      // 5.
      size_t start = c + 10;
      size_t end = t.find('"', start);
      if (end == std::string::npos) continue;
      rules.push_back({family, table, chain, TrimBlanks(t.substr(h + 10)), t.substr(start, end - start)});
    }
  }
  return rules;
}

bool FirewallRules::HasInetFilterInput(const std::string& listing) {
  std::istringstream in(listing);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    std::string t = TrimBlanks(line);
    // Each table line sets the flag anew, so a chain "input" in a later table, such as "ip
    // filter", does not count.
    if (t.rfind("table ", 0) == 0) inTable = t.rfind("table inet filter ", 0) == 0 || t == "table inet filter {";
    if (inTable && t.rfind("chain input ", 0) == 0) {
      // Its next line says whether it is a base chain on the input hook.
      std::string next;
      if (std::getline(in, next) && next.find("hook input") != std::string::npos) return true;
    }
  }
  return false;
}

// True only for exit code 0. The output is filled either way: it is the listing on success and the
// message for the operator on failure.
bool FirewallRules::Nft(const std::vector<std::string>& args, const std::string& script, std::string& output) const {
  std::vector<std::string> argv = nft_;
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult r = RunProgram(argv, script);
  // A negative code with an error text means nft never started, so there is no output of its own
  // to show.
  output = r.ExitCode < 0 ? r.Error : r.Output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return r.ExitCode == 0;
}

// The -a option makes nft print the handles. ParseRules skips lines without one, and a rule can
// only be deleted by its handle.
bool FirewallRules::List(std::string& listing) const { return Nft({"-a", "list", "ruleset"}, "", listing); }

bool FirewallRules::Available() const { return !FindProgram(nft_.empty() ? "nft" : nft_[0]).empty(); }

// Matches nft's English wording, case included; any other text counts as an ordinary failure.
bool FirewallRules::LacksRights(const std::string& nftOutput) {
  for (const char* words : {"Operation not permitted", "Permission denied", "you must be root"})
    if (nftOutput.find(words) != std::string::npos) return true;
  return false;
}

// The reason is written only when the listing fails. With several matching rules the first in
// listing order supplies the path.
FirewallRules::Lookup FirewallRules::CheckFirewallRule(const std::string& name, std::string& applicationPath,
                                                       std::string* reason) const {
  std::string listing;
  if (!List(listing)) {
    if (reason) *reason = listing;
    // A missing program is ruled out first, so that the rights check only judges words that nft
    // itself could have said.
    if (!Available()) return Lookup::NotAvailable;
    return LacksRights(listing) ? Lookup::NoRights : Lookup::Failed;
  }
  for (const Rule& r : ParseRules(listing))
    if (CommentNames(r.Comment, name, applicationPath)) return Lookup::Found;
  return Lookup::NotFound;
}

bool FirewallRules::FindFirewallRule(const std::string& name, std::string& applicationPath) const {
  return CheckFirewallRule(name, applicationPath) == Lookup::Found;
}

std::string FirewallRules::AddFirewallRule(const std::string& name, const std::string& applicationPath,
                                           const std::vector<int>& ports) const {
  const std::string failed = "Error adding firewall rule for " + name;
  std::string listing;
  if (!List(listing)) return Refusal(failed, listing);
  std::string ignored;
  for (const Rule& r : ParseRules(listing))
    if (CommentNames(r.Comment, name, ignored)) return "Firewall rule already exists for " + name;
  std::string portSet;
  for (int p : ports) {
    if (p < 1 || p > 65535) continue;
    std::string text = std::to_string(p);
    // The commas around both sides make it compare whole numbers: 80 is not found in ",8087,".
    // Ports 80, 8087, 80 and 0 thus become "80,8087".
    if (("," + portSet + ",").find("," + text + ",") == std::string::npos) portSet += (portSet.empty() ? "" : ",") + text;
  }
  if (portSet.empty()) return failed + "\nNo port to open";

  std::string script;
  std::string where = "inet filter input";
  // The same listing that served the duplicate check decides the place. Table and chain must come
  // before the rule in the script, and adding a table that already exists is no error to nft.
  if (!HasInetFilterInput(listing)) {
    where = std::string("inet ") + kOwnTable + " input";
    script += std::string("add table inet ") + kOwnTable + "\n";
    script += std::string("add chain inet ") + kOwnTable +
              " input { type filter hook input priority filter; policy accept; }\n";
  }
  script += "add rule " + where + " tcp dport { " + portSet + " } accept comment \"" +
            RuleComment(name, applicationPath) + "\"\n";
  std::string output;
  // nft applies a script read with -f as one transaction, so a refused rule leaves no new empty
  // table behind.
  if (!Nft({"-f", "-"}, script, output)) return Refusal(failed, output);
  return {};
}

// Deletes every rule that matches, not just the first. A failure ends the loop at once, and the
// rules deleted before it stay deleted.
std::string FirewallRules::RemoveFirewallRule(const std::string& name) const {
  const std::string failed = "Error removing firewall rule for " + name;
  std::string listing;
  if (!List(listing)) return Refusal(failed, listing);
  std::string ignored, output;
  bool found = false;
  for (const Rule& r : ParseRules(listing)) {
    if (!CommentNames(r.Comment, name, ignored)) continue;
    found = true;
    // Handles do not shift when other rules go, so those from the one listing stay usable through
    // the loop.
    if (!Nft({"delete", "rule", r.Family, r.Table, r.Chain, "handle", r.Handle}, "", output))
      return Refusal(failed, output);
  }
  if (!found) return "No firewall rule found for " + name;
  // The table of our own goes when its last rule has.
  if (List(listing)) {
    // Searches the second listing, as the first still shows the deleted rules. The space after the
    // name keeps a longer table name from matching.
    bool ownTable = listing.find(std::string("table inet ") + kOwnTable + " ") != std::string::npos;
    bool ownRules = false;
    for (const Rule& r : ParseRules(listing)) ownRules |= r.Family == "inet" && r.Table == kOwnTable;
    // The result is not looked at: the rule is already gone, so a table that stays behind does not
    // turn the removal into a failure.
    if (ownTable && !ownRules) Nft({"delete", "table", "inet", kOwnTable}, "", output);
  }
  return {};
}

}  // namespace hallkeeper
