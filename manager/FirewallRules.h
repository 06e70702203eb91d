#pragma once
// The server's firewall rule through nftables: one inbound rule that accepts TCP to the server's
// ports, named by its comment ("Drovix 7: " + the server program's path).
//
// The rule goes into the chain "input" of the table "inet filter" when the machine has one (the
// usual nftables set-up, where a rule elsewhere would not override its drops); otherwise into a
// table "inet cardhall" of its own with an accepting input chain, which a later removal deletes
// again once it holds no rule.
#include <string>
#include <vector>

namespace hallkeeper {

class FirewallRules {
 public:
  // The command that runs nft (a test may put its own in front of it).
  explicit FirewallRules(std::vector<std::string> nftCommand = {"nft"}) : nft_(std::move(nftCommand)) {}

  // Whether nft can be run at all.
  bool Available() const;

  // What a look for the rule found: the rule, no rule, or that the rules could not be read (for
  // lack of rights, without nft, or for another reason that nft gives).
  enum class Lookup { Found, NotFound, NoRights, NotAvailable, Failed };
  Lookup CheckFirewallRule(const std::string& name, std::string& applicationPath, std::string* reason = nullptr) const;
  // True when a rule of that name exists; `applicationPath` then holds the program it names.
  bool FindFirewallRule(const std::string& name, std::string& applicationPath) const;
  // Whether nft's words say that the rules need rights the caller has not got.
  static bool LacksRights(const std::string& nftOutput);
  // Each returns the message to show on failure, empty on success.
  std::string AddFirewallRule(const std::string& name, const std::string& applicationPath,
                              const std::vector<int>& ports) const;
  std::string RemoveFirewallRule(const std::string& name) const;

  // A rule of the listing: where it is and what its comment says.
  struct Rule {
    std::string Family, Table, Chain, Handle, Comment;
  };
  // The rules of `nft -a list ruleset` output that carry a comment.
  static std::vector<Rule> ParseRules(const std::string& listing);
  // Whether the listing has the base chain "input" of the table "inet filter".
  static bool HasInetFilterInput(const std::string& listing);

 private:
  // Runs nft with these arguments (and a script on its input); false with `output` the reason.
  bool Nft(const std::vector<std::string>& args, const std::string& script, std::string& output) const;
  bool List(std::string& listing) const;

  std::vector<std::string> nft_;
};

}  // namespace hallkeeper
