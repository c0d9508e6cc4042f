#include <gtest/gtest.h>
#include <cstring>

#include "shell/ResourceUrls.h"

namespace krw {
namespace {

// Resource locators resolved against the built-in host groups, with every trace line kept.
struct LocatorRig {
  std::vector<std::string> traces;
  int ssl = 2;  // control requests over https: resources must not follow
  HostGroups groups{context()};
  ResourceUrls resources{groups, context()};

  LocatorRig() { groups.buildBuiltIn("5_2"); }

  ShellContext context() {
    ShellContext ctx;
    ctx.connectViaSSL = [this] { return ssl; };
    ctx.trace.wanted = [](int) { return true; };
    ctx.trace.write = [this](int, const std::string& line) { traces.push_back(line); };
    return ctx;
  }

  std::string entry(const std::string& key, size_t i) { return groups.Global_URLPaths.at(key).urls.at(i); }
};

TEST(ResourceLocator, Resolution) {
  struct Case {
    const char* name;
    std::string locator;
    std::string expected;  // with {atena0} / {subxml0} standing for the group's first entry
  };
  const Case cases[] = {
      {"plain URL as written", "http://media.test/a b.mp4?x=1", "http://media.test/a b.mp4?x=1"},
      {"white space around does not count", " \t\nhttp://media.test/a.mp4\r\f", "http://media.test/a.mp4"},
      {"group key", R"({"host":"files.atena","path":"/m/1.mp4"})", "http://{atena0}/m/1.mp4"},
      {"group entry keeps its own path", R"({"host":"subxml","path":"/77/v","query":"a=1"})",
       "http://{subxml0}/77/v?a=1"},
      {"literal host", R"({"host":"cdn.other.test","path":"/x.png"})", "http://cdn.other.test/x.png"},
      {"scheme AUTO is http", R"({"host":"files.atena","scheme":"AUTO","path":"/p"})", "http://{atena0}/p"},
      {"empty scheme is http", R"({"host":"h.test","scheme":"","path":"/p"})", "http://h.test/p"},
      {"explicit https", R"({"host":"h.test","scheme":"https","path":"/p"})", "https://h.test/p"},
      {"port", R"({"host":"h.test","port":8080,"path":"/p"})", "http://h.test:8080/p"},
      {"port as text", R"({"host":"h.test","port":"8081","path":"/p"})", "http://h.test:8081/p"},
      {"port 0 is left out", R"({"host":"h.test","port":0,"path":"/p"})", "http://h.test/p"},
      {"user without pass", R"({"host":"h.test","user":"bob","path":"/p"})", "http://bob@h.test/p"},
      {"user and pass", R"({"host":"h.test","user":"bob","pass":"s3","path":"/p"})", "http://bob:s3@h.test/p"},
      {"fragment", R"({"host":"h.test","path":"/p","fragment":"t=3"})", "http://h.test/p#t=3"},
      {"no host member", R"({"path":"/p"})", ""},
      {"empty host", R"({"host":"","path":"/p"})", ""},
      {"a number is no locator", "42", ""},
      {"a quoted string is no locator", R"("files.atena")", ""},
      {"JSON null is a plain text", "null", "null"},
      // Text from the playlist must not change the host or add path segments.
      {"credentials cannot bring a host", R"({"host":"h.test","user":"x@evil.test/","pass":"a:b@c","path":"/p"})",
       "http://x%40evil.test%2F:a%3Ab%40c@h.test/p"},
      {"path cannot bring a query or fragment", R"({"host":"h.test","path":"/a?b#c@d e"})",
       "http://h.test/a%3Fb%23c%40d%20e"},
      {"a path without leading slash cannot extend the host", R"({"host":"h.test","path":".evil.test/x"})",
       "http://h.test/.evil.test/x"},
      {"escapes already in the path stay, stray percent is escaped", R"({"host":"h.test","path":"/a%20b%zz"})",
       "http://h.test/a%20b%25zz"},
      {"query keeps its separators but not a fragment", R"({"host":"h.test","path":"/p","query":"a=1&b=/x?#y"})",
       "http://h.test/p?a=1&b=/x?%23y"},
      {"backslash and control characters are escaped", "{\"host\":\"h.test\",\"path\":\"/a\\\\b\\u0001\"}",
       "http://h.test/a%5Cb%01"},
      {"a literal host with a path is refused", R"({"host":"evil.test/x","path":"/p"})", ""},
      {"a literal host with credentials is refused", R"({"host":"u@h.test","path":"/p"})", ""},
      {"a scheme that carries a host is refused", R"({"host":"h.test","scheme":"http://evil.test/","path":"/p"})", ""},
      {"a port that is no number is refused", R"({"host":"h.test","port":"80/evil","path":"/p"})", ""},
      {"dot segments are refused", R"({"host":"subxml","path":"/../xml"})", ""},
      {"encoded dot segments are refused", R"({"host":"subxml","path":"/%2E%2e/xml"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocatorRig rig;
    std::string expected = c.expected;
    for (auto [mark, key] : {std::pair{"{atena0}", "files.atena"}, std::pair{"{subxml0}", "subxml"}})
      if (auto at = expected.find(mark); at != std::string::npos) expected.replace(at, strlen(mark), rig.entry(key, 0));
    EXPECT_EQ(rig.resources.getURL(c.locator), expected);
  }
}

TEST(ResourceLocator, RecordParts) {
  LocatorRig rig;
  const std::string locator = R"({"host":"subxml","path":"/9/h","query":"q=1"})";
  rig.resources.getURL(locator);
  const ResolvedUrl& r = rig.resources.Global_URLs.at(locator);
  EXPECT_EQ(r.url.scheme, "http");
  EXPECT_EQ(r.url.host, rig.entry("subxml", 0));
  EXPECT_EQ(r.url.path, "/9/h");
  EXPECT_EQ(r.url.query, "q=1");
  EXPECT_EQ(r.group.name, "subxml");
  ASSERT_EQ(r.urls_formated.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(r.urls_formated[i], "http://" + rig.entry("subxml", i) + "/9/h?q=1");

  const std::string plain = "http://media.test/x.mp4";
  rig.resources.getURL(plain);
  const ResolvedUrl& p = rig.resources.Global_URLs.at(plain);
  EXPECT_EQ(p.url.host, "");
  EXPECT_EQ(p.group.name, "");
  EXPECT_TRUE(p.urls_formated.empty());
}

TEST(ResourceLocator, PerResourceFailover) {
  LocatorRig rig;
  const std::string a = R"({"host":"files.atena","path":"/a.mp4"})";
  const std::string b = R"({"host":"files.atena","path":"/b.mp4"})";
  const std::string plain = "http://media.test/c.mp4";
  const std::string noHost = R"({"path":"/d.mp4"})";

  // A failure moves only that resource; the text with white space around is the same resource.
  std::vector<std::string> seen{rig.resources.getURL(a)};
  rig.resources.getURL(b);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(rig.resources.updateURLStatus(i % 2 ? "  " + a + "\n" : a, false));
    seen.push_back(rig.resources.getURL(a));
  }
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(seen[i], "http://" + rig.entry("files.atena", i % 10) + "/a.mp4") << i;
  EXPECT_EQ(seen[0], seen[4]);
  EXPECT_EQ(seen[4], seen[7]);
  EXPECT_EQ(seen[2], seen[5]);
  EXPECT_EQ(seen[5], seen[8]);
  EXPECT_EQ(rig.resources.Global_URLs.at(a).status.error, 10);
  EXPECT_EQ(rig.resources.getURL(b), "http://" + rig.entry("files.atena", 0) + "/b.mp4");
  EXPECT_EQ(rig.groups.Global_URLPaths.at("files.atena").index, 0);

  // A success never moves; a rotation without the rotate flag only counts.
  rig.resources.updateURLStatus(b, true);
  rig.resources.updateURLStatus(b, false, false);
  EXPECT_EQ(rig.resources.getURL(b), "http://" + rig.entry("files.atena", 0) + "/b.mp4");
  EXPECT_EQ(rig.resources.Global_URLs.at(b).status.success, 1);
  EXPECT_EQ(rig.resources.Global_URLs.at(b).status.error, 1);
  EXPECT_FALSE(rig.resources.Global_URLs.at(b).status.last);

  // A plain URL keeps its URL; a locator without host is counted but stays unusable.
  rig.resources.getURL(plain);
  rig.resources.getURL(noHost);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(rig.resources.updateURLStatus(plain, false));
    EXPECT_TRUE(rig.resources.updateURLStatus(noHost, false));
  }
  EXPECT_EQ(rig.resources.getURL(plain), plain);
  EXPECT_EQ(rig.resources.Global_URLs.at(plain).status.error, 3);
  EXPECT_EQ(rig.resources.getURL(noHost), "");

  // Reports about texts never resolved, or empty ones, are refused.
  EXPECT_FALSE(rig.resources.updateURLStatus("http://never.test/x", false));
  EXPECT_FALSE(rig.resources.updateURLStatus(" \t", true));
  EXPECT_FALSE(rig.resources.Global_URLs.count("http://never.test/x"));
}

TEST(ResourceLocator, ResolvedOnceAgainstTheTableOfThatMoment) {
  LocatorRig rig;
  rig.groups.getURLPath("files.maria", true);
  rig.groups.getURLPath("files.maria", true);
  const std::string m = R"({"host":"files.maria","path":"/m"})";
  EXPECT_EQ(rig.resources.getURL(m), "http://" + rig.entry("files.maria", 2) + "/m");
  EXPECT_EQ(rig.resources.Global_URLs.at(m).group.index, 2);

  // A group created later does not reach a text already resolved as a literal host.
  const std::string n = R"({"host":"files.nova","path":"/n"})";
  EXPECT_EQ(rig.resources.getURL(n), "http://files.nova/n");
  rig.groups.parseXML_to_Global_URLPaths("<paths><hosts><files.nova><url>n1.test</url></files.nova></hosts></paths>");
  rig.groups.getURLPath("files.maria", true);
  EXPECT_EQ(rig.resources.getURL(n), "http://files.nova/n");
  EXPECT_EQ(rig.resources.getURL(m), "http://" + rig.entry("files.maria", 2) + "/m");
  EXPECT_EQ(rig.resources.getURL(R"({"host":"files.nova","path":"/o"})"), "http://n1.test/o");
}

TEST(ResourceLocator, CredentialsNeverReachTheTrace) {
  LocatorRig rig;
  const std::string locators[] = {
      R"({"host":"files.atena","user":"alice-user","pass":"hunter2-pass","path":"/a"})",
      R"({"host":"h.test/evil","user":"alice-user","pass":"hunter2-pass"})",
      R"({"host":"h.test","user":"alice-user","pass":"hunter2-pass","path":"/a"})",
      "http://alice-user:hunter2-pass@media.test/x.mp4",
      R"({"host":"h.test","user":"alice-user","pass":"hunter2-pass")",  // unreadable JSON: a plain text
  };
  for (const auto& l : locators) {
    rig.resources.getURL(l);
    rig.resources.updateURLStatus(l, false);
  }
  EXPECT_EQ(rig.resources.getURL(locators[2]), "http://alice-user:hunter2-pass@h.test/a");
  ASSERT_FALSE(rig.traces.empty());
  for (const auto& line : rig.traces) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("alice"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace krw
