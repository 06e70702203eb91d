// The firewall rule through nftables and the router's port mappings through UPnP, each inside a
// network namespace of its own that the test makes (its rules and its SSDP port 1900 touch nothing
// of the machine). Each runs in a child process of this program, which enters the namespace and
// reports its steps on its standard output: "FAIL ..." lines, or "SKIP reason" when the system
// refuses namespaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

#include "TestGateway.h"
#include "manager/FirewallRules.h"
#include "manager/RunProgram.h"
#include "manager/UpnpRouter.h"
#include "support/ChildMode.h"

using namespace hallkeeper;

namespace {

// Counts the failed checks of this process. The child adds to its own copy, so the parent's stays
// 0 and learns the result from the exit code and the printed lines.
int failures = 0;

// A failed check does not stop the steps, so one run can report several faults. The word FAIL is
// what RunInNamespace searches for, and std::endl flushes each line so that it gets out even if a
// later step crashes.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::cout << "FAIL " << what << std::endl;
    ++failures;
  }
}

void CheckEq(const std::string& got, const std::string& want, const std::string& what) {
  Check(got == want, what + ": got \"" + got + "\", want \"" + want + "\"");
}

// Asks nft directly instead of going through FirewallRules, so the checks on the listing do not
// rest on the class they test.
std::string Ruleset() { return RunProgram({"nft", "list", "ruleset"}).Output; }

// The stages share one ruleset and run in order: a table of the program's own, then an existing
// inet filter table, then an odd path. Each stage removes its rule again, because a rule left
// under the same name would make the next add fail.
int FirewallSteps(const std::vector<std::string>&) {
  std::string why;
  // This has to come before the first nft call, or the steps would change the machine's own
  // firewall. A refusal returns 0, since the SKIP line carries the result.
  if (!EnterOwnNetworkNamespace(why)) {
    std::cout << "SKIP the system refuses a network namespace: " << why << std::endl;
    return 0;
  }
  FirewallRules rules;
  if (!rules.Available()) {
    std::cout << "FAIL nft is not installed" << std::endl;
    return 1;
  }
  const std::string name = "Drovix 7", app = "/opt/cardhall/bin/cardhall";
  std::string path;
  Check(!rules.FindFirewallRule(name, path), "no rule at first");
  // Add and remove return an empty string on success and a message otherwise, so a missing rule is
  // told by its text.
  CheckEq(rules.RemoveFirewallRule(name), "No firewall rule found for Drovix 7", "removing a missing rule");

  // An empty ruleset: the rule goes into a table of its own.
  CheckEq(rules.AddFirewallRule(name, app, {8000, 8080, 4443, 8443, 8080}), "", "add");
  Check(rules.FindFirewallRule(name, path), "the rule is found");
  CheckEq(path, app, "the rule names the program");
  std::string listing = Ruleset();
  Check(listing.find("table inet cardhall") != std::string::npos, "own table made:\n" + listing);
  // The ports were given as 8000, 8080, 4443, 8443, 8080. The listing has them in rising order
  // with the double 8080 once, which leaves four. The comment joins name and path with a colon, so
  // both can be read back from the rule.
  Check(listing.find("tcp dport { 4443, 8000, 8080, 8443 } accept comment \"Drovix 7: /opt/cardhall/bin/cardhall\"") !=
            std::string::npos,
        "the rule accepts the four ports:\n" + listing);
  // The name alone decides that a rule exists: this call asks for other ports than the first and
  // is still refused.
  CheckEq(rules.AddFirewallRule(name, app, {8000}), "Firewall rule already exists for Drovix 7", "adding twice");
  CheckEq(rules.RemoveFirewallRule(name), "", "remove");
  Check(!rules.FindFirewallRule(name, path), "gone after removal");
  Check(Ruleset().find("table inet cardhall") == std::string::npos, "own table removed with its last rule");

  // The usual set-up with a filter table: the rule joins its input chain, and leaves it alone after.
  ProgramResult made = RunProgram({"nft", "-f", "-"},
                                  "add table inet filter\n"
                                  "add chain inet filter input { type filter hook input priority filter; policy drop; }\n"
                                  "add rule inet filter input iif lo accept\n");
  // Without this table the next add would make the program's own table again, and the stage would
  // test the wrong case.
  CheckEq(std::to_string(made.ExitCode), "0", "filter table made: " + made.Output);
  CheckEq(rules.AddFirewallRule(name, app, {8000, 8080}), "", "add into inet filter");
  listing = Ruleset();
  Check(listing.find("table inet cardhall") == std::string::npos, "no own table beside inet filter:\n" + listing);
  Check(listing.find("tcp dport { 8000, 8080 } accept comment \"Drovix 7: ") != std::string::npos,
        "rule in inet filter:\n" + listing);
  // The && matters: path is compared after the lookup has had its chance to fill it.
  Check(rules.FindFirewallRule(name, path) && path == app, "found in inet filter");
  CheckEq(rules.RemoveFirewallRule(name), "", "remove from inet filter");
  listing = Ruleset();
  // The rule was entered with a bare lo, but nft lists the interface name in quotes, so the search
  // uses the quoted form.
  Check(listing.find("Drovix 7") == std::string::npos && listing.find("iif \"lo\" accept") != std::string::npos,
        "only our rule removed:\n" + listing);

  // A path that cannot stand in a comment: the rule is named alone.
  CheckEq(rules.AddFirewallRule(name, "/odd\"path", {8000}), "", "add with an odd path");
  // The path variable still holds the program's path from the lookup in inet filter, so finding it
  // empty shows that the lookup clears it.
  Check(rules.FindFirewallRule(name, path) && path.empty(), "found without a path");
  CheckEq(rules.RemoveFirewallRule(name), "", "remove it");
  return failures == 0 ? 0 : 1;
}

// The router object and the gateway it talks to live in this one process and meet inside the
// namespace. The mappings build on each other: two are added, one is removed, one is left.
int UpnpSteps(const std::vector<std::string>&) {
  std::string why;
  if (!EnterOwnNetworkNamespace(why)) {
    std::cout << "SKIP the system refuses a network namespace: " << why << std::endl;
    return 0;
  }
  // The library waits at least a second for answers to each search.
  UpnpRouter router("127.0.0.1", 1000);
  std::vector<TEntry> entries;
  // A missing gateway gives false, while a gateway with no mappings gives true and an empty list,
  // as checked below. The same router object must find the gateway later, so this failure may not
  // stick.
  Check(!router.LoadPortMappings(entries), "no gateway before the test's own starts");

  TestGateway gateway;
  if (!gateway.Start()) {
    std::cout << "FAIL test gateway: " << gateway.Error() << std::endl;
    return 1;
  }
  Check(router.LoadPortMappings(entries), "an empty list loads");
  CheckEq(std::to_string(entries.size()), "0", "no mapping at first");
  Check(router.AddPortMapping(8000, 8000, true, "127.0.0.1", "TCP", "Drovix HTTP"), "add HTTP");
  // Differs from the first mapping in protocol, address and state, and its two ports differ from
  // each other, so swapped or fixed values would show in the second entry.
  Check(router.AddPortMapping(18080, 8080, false, "127.0.0.2", "UDP", "manual"), "add a disabled one");
  Check(router.LoadPortMappings(entries), "the list loads");
  // Guards the indexing below; a wrong count becomes a FAIL line instead of a read past the end.
  if (entries.size() == 2) {
    const TEntry& a = entries[0];
    CheckEq(a.Desc, "Drovix HTTP", "desc");
    // The external address was not passed to AddPortMapping, so it has to come from the gateway.
    CheckEq(std::to_string(a.ExtPort) + "/" + std::to_string(a.IntPort) + " " + a.Protocol + " " + a.IntIP + " " +
                a.ExtIP + " " + (a.Enabled ? "on" : "off"),
            "8000/8000 TCP 127.0.0.1 198.51.100.20 on", "first entry");
    const TEntry& b = entries[1];
    CheckEq(std::to_string(b.ExtPort) + "/" + std::to_string(b.IntPort) + " " + b.Protocol + " " + b.IntIP + " " +
                (b.Enabled ? "on" : "off"),
            "18080/8080 UDP 127.0.0.2 off", "second entry");
  } else {
    Check(false, "two entries, got " + std::to_string(entries.size()));
  }
  Check(router.RemovePortMapping(8000, "TCP"), "remove");
  Check(!router.RemovePortMapping(8000, "TCP"), "removing a missing mapping fails");
  // The vector held two entries before this call, so a size of 1 also shows that loading replaces
  // the old content.
  Check(router.LoadPortMappings(entries) && entries.size() == 1 && entries[0].Desc == "manual", "one left");
  // Looks into the gateway itself, which proves that the removal reached it.
  CheckEq(std::to_string(gateway.Mappings().size()), "1", "the gateway's table");
  return failures == 0 ? 0 : 1;
}

// These globals register the modes during start-up, before main runs. The names must match the
// strings the tests pass to RunInNamespace.
ChildModeRegistration firewallMode("manager-firewall-netns", &FirewallSteps);
ChildModeRegistration upnpMode("manager-upnp-netns", &UpnpSteps);

// Runs a mode and turns its report into the test's result.
void RunInNamespace(const std::string& mode) {
  ChildProcess child = StartChildMode(mode, {});
  std::string line, report, skip;
  // The output is read to its end before waiting for the exit, because a child blocked on a full
  // pipe would not finish.
  while (ReadChildLine(child, line, 120000)) {
    // rfind with position 0 tests for a prefix, and substr(5) drops "SKIP " to leave the reason.
    if (line.rfind("SKIP ", 0) == 0) skip = line.substr(5);
    report += line + "\n";
  }
  int code = WaitChild(child, 120000);
  // GTEST_SKIP returns from this function, so a skipped run is not judged by its exit code or
  // report.
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(code, 0) << report;
  // The exit code catches a child that died without a FAIL line; this search catches a printed
  // failure whatever the code was.
  EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
}

}  // namespace

TEST(ManagerFirewall, RuleAddedListedAndRemovedInANamespace) { RunInNamespace("manager-firewall-netns"); }

TEST(ManagerRouter, MappingsThroughATestGatewayInANamespace) { RunInNamespace("manager-upnp-netns"); }

TEST(ManagerFirewall, ParsesTheRulesetListing) {
  const char* listing =
      "table inet filter { # handle 4\n"
      "\tchain input { # handle 1\n"
      "\t\ttype filter hook input priority filter; policy accept;\n"
      "\t\ttcp dport { 80, 8080 } accept comment \"Drovix 7: /a b/c\" # handle 3\n"
      "\t\tiif \"lo\" accept # handle 5\n"
      "\t}\n"
      "}\n"
      "table ip nat { # handle 6\n"
      "\tchain post { # handle 1\n"
      "\t\tmasquerade comment \"other\" # handle 2\n"
      "\t}\n"
      "}\n";
  auto rules = FirewallRules::ParseRules(listing);
  // Three rules stand in the listing, but the loopback one has no comment and is left out. The
  // chain's type line is no rule either.
  ASSERT_EQ(rules.size(), 2u);
  // The handle must be the rule's own 3, not the table's 4 or the chain's 1. nft needs family,
  // table, chain and handle together to delete a rule.
  EXPECT_EQ(rules[0].Family + " " + rules[0].Table + " " + rules[0].Chain + " " + rules[0].Handle, "inet filter input 3");
  EXPECT_EQ(rules[0].Comment, "Drovix 7: /a b/c");
  EXPECT_EQ(rules[1].Family + " " + rules[1].Table + " " + rules[1].Chain + " " + rules[1].Handle, "ip nat post 2");
  EXPECT_TRUE(FirewallRules::HasInetFilterInput(listing));
  // The names fit, but without a hook line the chain sees no packets, so a rule put there would
  // have no effect.
  EXPECT_FALSE(FirewallRules::HasInetFilterInput("table inet filter { # handle 4\n\tchain input { # handle 1\n\t}\n}\n"));
  EXPECT_FALSE(FirewallRules::HasInetFilterInput(""));
}

// nft as a user without rights: the test's own user when that is not root, else "nobody".
std::vector<std::string> NftWithoutRights() {
  if (::getuid() != 0) return {"nft"};
  // setpriv drops user, group and extra groups before it starts nft, so the words form one command
  // to which FirewallRules adds its arguments.
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "nft"};
}

TEST(ManagerFirewall, WithoutRightsTheRulesAreUnreadableNotMissing) {
  FirewallRules rules(NftWithoutRights());
  // Without nft the lookup would give a different answer, so its absence stops the test here.
  ASSERT_FALSE(FindProgram("nft").empty()) << "nft (nftables) is not installed";
  std::string path, reason;
  EXPECT_EQ(rules.CheckFirewallRule("Drovix 7", path, &reason), FirewallRules::Lookup::NoRights) << reason;
  EXPECT_TRUE(FirewallRules::LacksRights(reason)) << reason;
  // The bool form cannot tell unreadable from missing, and gives false for both; CheckFirewallRule
  // keeps them apart.
  EXPECT_FALSE(rules.FindFirewallRule("Drovix 7", path));
  // A change says what is missing in plain words.
  const std::string error = rules.AddFirewallRule("Drovix 7", "/x", {8000});
  EXPECT_EQ(error, "Error adding firewall rule for Drovix 7\nChanging the firewall needs administrator rights: run "
                   "Hallkeeper as root (with sudo).");
  EXPECT_EQ(rules.RemoveFirewallRule("Drovix 7").rfind("Error removing firewall rule for Drovix 7\nChanging", 0), 0u);
}

TEST(ManagerFirewall, WithoutNftTheRuleIsReportedNotAvailable) {
  FirewallRules rules({"/nonexistent/nft"});
  EXPECT_FALSE(rules.Available());
  std::string path;
  EXPECT_FALSE(rules.FindFirewallRule("Drovix 7", path));
  EXPECT_EQ(rules.CheckFirewallRule("Drovix 7", path), FirewallRules::Lookup::NotAvailable);
  std::string error = rules.AddFirewallRule("Drovix 7", "/x", {8000});
  // The first line of the message is fixed; of the rest, just the words "not found" are required.
  EXPECT_EQ(error.rfind("Error adding firewall rule for Drovix 7\n", 0), 0u) << error;
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
}
