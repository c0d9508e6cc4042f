/*
 * Checks the table that maps each group key to a rotating list of host entries, and three small
 * operations beside it. A rig builds the built-in table and gives the tests control over the flags
 * that choose between http and https. Overrides enter either as a configuration with a hash, which
 * is skipped when the hash is empty or already stored, or directly as a paths element. The edge
 * cases run as scripts, each on a fresh rig, because rotation and overrides change the table in
 * place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "shell/HostGroups.h"
#include "shell/SmallOperations.h"

namespace krw {
namespace {

// The host groups with the three flags of the scheme rule under the test's control.
struct HostRig {
  // The flags are declared before the groups, which call context() while being constructed. The
  // lambdas keep a pointer to this rig and read the flags at each call, so a test can change a
  // flag between two requests. A copied rig would still read the flags of the original.
  int ssl = 0;
  bool clockOk = false;
  bool online = false;
  HostGroups groups{context()};

  HostRig() { groups.buildBuiltIn("5_2"); }

  ShellContext context() {
    ShellContext ctx;
    ctx.connectViaSSL = [this] { return ssl; };
    ctx.isTimeUpdated = [this] { return clockOk; };
    ctx.isOnline = [this] { return online; };
    return ctx;
  }

  // What the playlist synchronisation hands over from each main playlist.
  void applyConfig(const std::string& configXml) {
    // The document lives only for this call, so the groups must not keep nodes of it. Text that
    // does not parse fails the test here instead of looking like a playlist without paths.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(configXml.c_str()));
    groups.applyConfigPaths(doc.child("config"));
  }

  // Uses at, so a mistyped key throws; indexing with brackets would insert an empty group and
  // change the table under test.
  const HostGroup& group(const std::string& key) { return groups.Global_URLPaths.at(key); }
};

// An entry without a slash is a bare host: find then gives npos and substr returns the whole
// string.
std::string hostOf(const std::string& entry) { return entry.substr(0, entry.find('/')); }

// Repeated hosts collapse in the set: the seven entries of "xml" give six hosts, since its first
// and fourth are the same.
std::set<std::string> hostsOf(const HostGroup& g) {
  std::set<std::string> hosts;
  for (const auto& e : g.urls) hosts.insert(hostOf(e));
  return hosts;
}

TEST(HostGroups, BuiltInTableHasTheLayoutsPathsAndOrder) {
  // In a layout each character stands for the host at that position of the list. Equal characters
  // mean equal hosts and different ones different hosts, within that row only: the 1 of one row
  // says nothing about the 1 of another.
  struct Row {
    const char* key;
    const char* path;
    const char* layout;
  };
  const Row rows[] = {
      {"xml", "/player5_2/xml", "123145O"},
      {"subxml", "/player5_2/subxml", "123145O"},
      {"getplayeronlinecommand", "/player5_2/getonlinecommand2", "12314O"},
      {"putplayeronlinecommand", "/player5_2/putonlinecommand2", "123145O"},
      {"putplayeronlinelog", "/player5_2/putonlinelog", "1254O"},
      {"putscreenshot", "/player5_2/putscreenshot", "123145O"},
      {"generatecode", "/player5_2/generatecode", "123145O"},
      {"ping", "/ping.html", "132145O"},
      {"error", "/player5_2/error", "123145O"},
      {"files.atena", "", "32O13O43O6"},
      {"files.maria", "", "32O13O43O6"},
      {"files.ivone", "", "32O13O43O6"},
      {"files.clara", "", "32O13O43O6"},
      {"files.velmoor", "", "14"},
      {"taurus.download", "", "126"},
      {"gemini.assets", "", "3436O"},
      {"libra.assets", "", "3436O"},
      {"capricorn.assets", "", "3436O"},
      {"capricorn.dynamic.assets", "", "312346O"},
  };
  const auto built = builtInHostGroups("5_2");
  // An ASSERT, because the loop indexes both tables with the same r and would read past the end of
  // a shorter one.
  ASSERT_EQ(built.size(), std::size(rows));
  for (size_t r = 0; r < std::size(rows); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.key);
    EXPECT_EQ(built[r].first, row.key);
    const auto& urls = built[r].second.urls;
    const std::string layout = row.layout;
    ASSERT_EQ(urls.size(), layout.size());
    for (size_t i = 0; i < urls.size(); ++i) {
      // An entry is its host followed directly by the row's path; with an empty path the entry is
      // the bare host.
      EXPECT_EQ(urls[i], hostOf(urls[i]) + row.path);
      EXPECT_TRUE(hostOf(urls[i]).ends_with(".kerrowan.example")) << urls[i];
      // Compares each pair of entries. For "1254O" all five hosts must differ, while in "123145O"
      // only entries 0 and 3 may be equal.
      for (size_t j = 0; j < urls.size(); ++j)
        EXPECT_EQ(hostOf(urls[i]) == hostOf(urls[j]), layout[i] == layout[j]) << i << " vs " << j;
    }
  }
}

TEST(HostGroups, SharedHostsFollowTheServers) {
  HostRig rig;
  // The host set of "xml" serves as the reference for the control server; the order of the entries
  // plays no part in a set comparison.
  const auto control = hostsOf(rig.group("xml"));
  for (const char* key : {"putplayeronlinecommand", "putscreenshot", "generatecode", "ping", "error"})
    EXPECT_EQ(hostsOf(rig.group(key)), control) << key;
  // The ping group swaps its second and third entries.
  EXPECT_EQ(hostOf(rig.group("ping").urls[1]), hostOf(rig.group("xml").urls[2]));

  // In the layout "123145O" index 5 is the host marked 5, which "12314O" lacks. Taking it out of
  // the control set must give exactly the hosts of the other group.
  auto withoutNet5 = control;
  withoutNet5.erase(hostOf(rig.group("xml").urls[5]));
  EXPECT_EQ(hostsOf(rig.group("getplayeronlinecommand")), withoutNet5);

  // The sub-playlists share only the network-5 host with the control server.
  std::set<std::string> common;
  // set_intersection needs sorted input, which std::set provides.
  const auto subxml = hostsOf(rig.group("subxml"));
  std::set_intersection(subxml.begin(), subxml.end(), control.begin(), control.end(),
                        std::inserter(common, common.end()));
  EXPECT_EQ(common, std::set<std::string>{hostOf(rig.group("xml").urls[5])});

  // Every other group has hosts of its own.
  for (const auto& [key, g] : rig.groups.Global_URLPaths)
    for (const auto& [otherKey, other] : rig.groups.Global_URLPaths) {
      // Keys with a dot and "putplayeronlinelog" must share no host with any other group. The
      // remaining groups are left out as the first of a pair, since they share hosts among
      // themselves, but they still appear as the second.
      const bool ownHosts = key != otherKey && (key.find('.') != std::string::npos || key == "putplayeronlinelog");
      if (!ownHosts) continue;
      for (const auto& h : hostsOf(g)) EXPECT_FALSE(hostsOf(other).count(h)) << key << " and " << otherKey;
    }
}

// A script gets the rig by reference and may leave it in any state, as the next case starts from a
// new one.
struct HostCase {
  const char* name;
  std::function<void(HostRig&)> script;  // drives the table and checks as it goes
};

const char* kOverrideAtenaAdd2 =
    "<config><paths><hash>h1</hash><hosts><files.atena addreplace=\"add\"><url>a1.test</url><url>a2.test</url>"
    "</files.atena></hosts></paths></config>";
// The hash differs from that of the other atena override; with the same hash the second one would
// be skipped as already applied.
const char* kOverrideAtenaAdd1 =
    "<config><paths><hash>h2</hash><hosts><files.atena addreplace=\"add\"><url>a3.test</url></files.atena>"
    "</hosts></paths></config>";
// Without an addreplace attribute the url replaces the list, as the edge cases below show.
const char* kOverrideXml =
    "<config><paths><hash>x1</hash><hosts><xml><url>x.test/player5_2/xml</url></xml></hosts></paths></config>";
const char* kOverrideError =
    "<config><paths><hash>e1</hash><hosts><error><url>e.test/player5_2/error</url></error></hosts></paths></config>";

TEST(HostGroups, EdgeCases) {
  const HostCase cases[] = {
      {"seven rotations visit 1..6 and then 0; the 3rd equals the 7th",
       [](HostRig& r) {
         // The list is copied so that the expected addresses do not depend on the group the
         // rotation is changing.
         const auto urls = r.group("xml").urls;
         std::vector<std::string> got;
         for (int i = 0; i < 7; ++i) got.push_back(r.groups.getURLPath("xml", true));
         // The position moves first and the entry is read afterwards, so call 0 gives entry 1 and
         // call 6 wraps to entry 0. Calls 2 and 6 return entries 3 and 0, which hold the same
         // host.
         for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], "http://" + urls[(i + 1) % 7] + "/");
         EXPECT_EQ(got[2], got[6]);
         EXPECT_EQ(r.group("xml").index, 0);
       }},
      {"the ping page has no trailing slash, a control URL has one",
       [](HostRig& r) {
         EXPECT_EQ(r.groups.getURLPath("ping", false, false), "http://control.cdn1.kerrowan.example/ping.html");
         EXPECT_EQ(r.groups.getURLPath("xml"), "http://control.cdn1.kerrowan.example/player5_2/xml/");
       }},
      {"scheme rule of connect_via_ssl",
       [](HostRig& r) {
         struct S {
           int ssl;
           bool clock, online;
           const char* scheme;
         };
         // With 1, https needs both an updated clock and an online state; 2 gives https regardless
         // of them; 0 and 3 give http even when both hold.
         const S rows[] = {{0, true, true, "http://"},  {1, true, false, "http://"},   {1, false, true, "http://"},
                           {1, true, true, "https://"}, {2, false, false, "https://"}, {3, true, true, "http://"}};
         for (const auto& s : rows) {
           r.ssl = s.ssl, r.clockOk = s.clock, r.online = s.online;
           EXPECT_TRUE(r.groups.getURLPath("error").starts_with(s.scheme)) << s.ssl << s.clock << s.online;
         }
       }},
      {"a key without group gives \"false\" and moves nothing",
       [](HostRig& r) {
         // The snapshot is compared as a whole, so an added empty group or a moved position would
         // both be noticed.
         const auto before = r.groups.Global_URLPaths;
         EXPECT_EQ(r.groups.getURLPath("nope", true), "false");
         EXPECT_EQ(r.groups.Global_URLPaths, before);
       }},
      {"\"add\" appends behind the current entries and keeps the position",
       [](HostRig& r) {
         // Three rotations put the position at 3. The ten built-in entries grow to 12 and then to
         // 13: a group that the next override names again keeps what the first one added,
         // otherwise 11 would be left.
         for (int i = 0; i < 3; ++i) r.groups.getURLPath("files.atena", true);
         r.applyConfig(kOverrideAtenaAdd2);
         EXPECT_EQ(r.group("files.atena").urls.size(), 12u);
         EXPECT_EQ(r.group("files.atena").urls[11], "a2.test");
         EXPECT_EQ(r.group("files.atena").index, 3);
         r.applyConfig(kOverrideAtenaAdd1);
         EXPECT_EQ(r.group("files.atena").urls.size(), 13u);
         EXPECT_EQ(r.group("files.atena").index, 3);
       }},
      {"a replace that the next override leaves out goes back to the built-in list",
       [](HostRig& r) {
         r.applyConfig(kOverrideXml);
         EXPECT_EQ(r.group("xml").urls, std::vector<std::string>{"x.test/player5_2/xml"});
         // The new override does not name "xml", so that group returns to its default, and the
         // list of changed groups then holds only what the latest override touched.
         r.applyConfig(kOverrideError);
         EXPECT_EQ(r.group("error").urls, std::vector<std::string>{"e.test/player5_2/error"});
         EXPECT_EQ(r.group("xml"), r.groups.Global_URLPaths_Defaults.at("xml"));
         EXPECT_EQ(r.groups.Global_URLPaths_Modifields, std::vector<std::string>{"error"});
       }},
      {"a playlist without paths resets every override and forgets the hash",
       [](HostRig& r) {
         r.applyConfig(kOverrideXml);
         // A configuration without a paths element is an instruction to reset, unlike an empty
         // hash, which leaves the table alone. Clearing the stored hash allows the same override
         // to be applied again later.
         r.applyConfig("<config><debug>0</debug></config>");
         EXPECT_EQ(r.groups.Global_URLPaths, r.groups.Global_URLPaths_Defaults);
         EXPECT_EQ(r.groups.Global_parseXML_to_Global_URLPaths_Hash, "");
         EXPECT_TRUE(r.groups.Global_URLPaths_Modifields.empty());
       }},
      {"the hash already stored changes nothing, positions stay",
       [](HostRig& r) {
         r.applyConfig(kOverrideXml);
         // The override left "xml" with a single entry, so its rotation wraps to 0. The rotation
         // of "files.clara" is the one that moves, and it would be lost if the second application
         // reset the table.
         r.groups.getURLPath("xml", true);  // one entry: back to 0
         r.groups.getURLPath("files.clara", true);
         const auto before = r.groups.Global_URLPaths;
         r.applyConfig(kOverrideXml);
         EXPECT_EQ(r.groups.Global_URLPaths, before);
       }},
      {"an empty hash changes nothing",
       [](HostRig& r) {
         r.applyConfig("<config><paths><hash></hash><hosts><xml><url>y.test</url></xml></hosts></paths></config>");
         EXPECT_EQ(r.groups.Global_URLPaths, r.groups.Global_URLPaths_Defaults);
       }},
      {"a group element without url is neither changed nor listed",
       [](HostRig& r) {
         // Calls the parser directly, so no hash is involved. An empty group with "replace" must
         // not wipe the built-in list, and the parse still counts as successful.
         EXPECT_TRUE(r.groups.parseXML_to_Global_URLPaths(
             "<paths><hosts><files.maria addreplace=\"replace\"/><xml><url>x.test</url></xml></hosts></paths>"));
         EXPECT_EQ(r.group("files.maria"), r.groups.Global_URLPaths_Defaults.at("files.maria"));
         EXPECT_EQ(r.groups.Global_URLPaths_Modifields, std::vector<std::string>{"xml"});
       }},
      {"an override may create a group; its reset removes it",
       [](HostRig& r) {
         // The new group has no default to return to, so a reset has to erase it and not merely
         // empty it.
         EXPECT_TRUE(r.groups.parseXML_to_Global_URLPaths(
             "<paths><hosts><files.nova addreplace=\"add\"><url>n.test</url></files.nova></hosts></paths>"));
         EXPECT_EQ(r.group("files.nova").urls, std::vector<std::string>{"n.test"});
         EXPECT_EQ(r.groups.getURLPath("files.nova"), "http://n.test/");
         r.groups.resetAllURLPath();
         EXPECT_FALSE(r.groups.Global_URLPaths.count("files.nova"));
       }},
      {"unreadable overrides give false; groups changed before the fault stay changed",
       [](HostRig& r) {
         EXPECT_FALSE(r.groups.parseXML_to_Global_URLPaths(""));
         EXPECT_FALSE(r.groups.parseXML_to_Global_URLPaths("not xml at all"));
         EXPECT_FALSE(r.groups.parseXML_to_Global_URLPaths("<paths/>"));
         r.applyConfig(kOverrideError);
         // "xml" is read before the stray text stops the parse, so its change stays. The list of
         // changed groups is not updated by a failed parse, and "error" keeps its override,
         // because the reset of groups left out does not happen either.
         EXPECT_FALSE(r.groups.parseXML_to_Global_URLPaths(
             "<paths><hosts><xml><url>x.test</url></xml>stray text</hosts></paths>"));
         EXPECT_EQ(r.group("xml").urls, std::vector<std::string>{"x.test"});
         EXPECT_EQ(r.groups.Global_URLPaths_Modifields, std::vector<std::string>{"error"});
         EXPECT_EQ(r.group("error").urls.size(), 1u);
       }},
      {"a server override points every entry at one host and keeps the paths, also after a reset",
       [](HostRig& r) {
         const auto before = r.groups.Global_URLPaths;
         // The override has to reach the defaults as well as the current table; otherwise the
         // reset further down would bring the built-in hosts back.
         EXPECT_TRUE(r.groups.overrideAllHosts("127.0.0.1:8080"));
         for (const auto& [key, g] : r.groups.Global_URLPaths)
           for (size_t i = 0; i < g.urls.size(); ++i) {
             // Cutting the old host off the entry leaves its path, which must follow the new host
             // unchanged; an entry without a path becomes just the new host.
             const auto& old = before.at(key).urls[i];
             EXPECT_EQ(g.urls[i], "127.0.0.1:8080" + old.substr(hostOf(old).size()));
           }
         r.applyConfig(kOverrideXml);
         r.groups.resetAllURLPath();
         EXPECT_EQ(r.groups.getURLPath("xml"), "http://127.0.0.1:8080/player5_2/xml/");
         EXPECT_EQ(r.groups.getURLPath("ping", false, false), "http://127.0.0.1:8080/ping.html");
       }},
      {"a malformed server override changes nothing",
       [](HostRig& r) {
         // What is accepted is a host with an optional port. Refused are an empty text, a path, a
         // user part, a port above 65535, a colon without a port and a blank.
         for (const char* bad : {"", "a.test/x", "user@a.test", "a.test:99999", "a.test:", "a test"})
           EXPECT_FALSE(r.groups.overrideAllHosts(bad)) << bad;
         EXPECT_EQ(r.groups.Global_URLPaths, r.groups.Global_URLPaths_Defaults);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostRig rig;
    c.script(rig);
  }
}

// The sign is the reverse of the usual comparison: -1 when the first version is higher, 1 when the
// second is. Parts are compared as numbers, so 10.0 is above 9.9, and 12 against 12.5 counts as
// equal. A missing value on either side gives 0, but an empty second version gives -1.
TEST(VersionComparer, ReversedSignCases) {
  struct V {
    std::optional<std::string> a, b;
    int expected;
  };
  const V cases[] = {
      {"12.0", "12", 0}, {"4.4.3", "4.4.2", -1}, {"12.0", "13", 1}, {"12.0", "", -1},       {"4.4.0", "4.4", 0},
      {"12", "12.5", 0}, {"10.0", "9.9", -1},    {"4.x", "4.1", 1}, {std::nullopt, "1", 0}, {"1", std::nullopt, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(versionComparer(c.a, c.b), c.expected) << c.a.value_or("null") << " vs " << c.b.value_or("null");
}

TEST(SmallOperations, OSVersionRandomAndKeepAlive) {
  // "0" means that no version has been stored yet. An absent or empty value returns "" and leaves
  // it so. The first real value is stored and returned from then on, which is why 14 still gives
  // 13.
  std::string osVersion = "0";
  EXPECT_EQ(getOSVersion(osVersion, std::nullopt), "");
  EXPECT_EQ(getOSVersion(osVersion, ""), "");
  EXPECT_EQ(osVersion, "0");
  EXPECT_EQ(getOSVersion(osVersion, "13"), "13");
  EXPECT_EQ(getOSVersion(osVersion, "14"), "13");

  struct R {
    double min, max, r;
    int expected;
  };
  // The draw r replaces the random source, so each result is fixed. Both bounds can be reached,
  // and fractional bounds are rounded inwards: 0.5 to 3.7 gives whole numbers from 1 to 3.
  const R draws[] = {{3, 3, 0.0, 3},    {3, 3, 0.5, 3},     {3, 3, 0.9999, 3},    {0, 4, 0.0, 0},
                     {0, 4, 0.9999, 4}, {0.5, 3.7, 0.0, 1}, {0.5, 3.7, 0.9999, 3}};
  for (const auto& d : draws)
    EXPECT_EQ(generateRandonNumber(d.min, d.max, [&] { return d.r; }), d.expected) << d.min << ".." << d.max;

  std::vector<std::string> lines;
  imAlive([&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(lines, std::vector<std::string>{"Im Alive! :)"});
}

}  // namespace
}  // namespace krw
