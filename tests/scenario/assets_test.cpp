/*
 * Drives the store's asset download against a simulated HTTP server and checks both the files left
 * in the cache and the requests sent. The tests serve or break files through MediaWorld, write the
 * asset list straight into the playlist's XML with listAssets, call carregarAssets and let the
 * world run before looking. State carries over between calls on the same world: a stored asset is
 * not requested again, and a URL that failed three times is next asked for at its following host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaWorld.h"
#include "platform/codec/Md5.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::MediaWorld;
using Fault = SimHttpTransport::Fault;

// An empty cachename or path leaves its element out of the XML instead of writing an empty one.
// The resource is either a plain URL or a JSON text with host and path.
struct AssetLine {
  std::string resource, cachename, path;
};

// The main playlist in use lists these assets.
void listAssets(MediaWorld& m, const std::vector<AssetLine>& assets) {
  auto& doc = m.app().playlist.Global_XMLPrincipal;
  doc.reset();
  auto list = doc.append_child("xml").append_child("config").append_child("assets");
  for (const auto& a : assets) {
    auto asset = list.append_child("asset");
    asset.append_child("resource").text().set(a.resource.c_str());
    if (!a.cachename.empty()) asset.append_child("cachename").text().set(a.cachename.c_str());
    if (!a.path.empty()) asset.append_child("path").text().set(a.path.c_str());
  }
}

// Four elements carry three URLs, hence three requests in all, even after the second call.
TEST(Assets, EachAssetIsStoredWhereThePlaylistSaysOncePerRun) {
  MediaWorld m;
  const std::string logo = m.serve("assets/logo.png", "logo bytes");
  const std::string font = m.serve("assets/font.ttf", "font bytes");
  const std::string css = m.serve("assets/site.css", "css bytes");
  // A file already on disk does not count as stored; only a fetch in this run does.
  m.w.writeFile("cache/assets/app/logo.png", "last run's logo");
  listAssets(
      m, {{logo, "logo.png", "assets/app"}, {font, "", "fonts"}, {css, "site.css", ""}, {logo, "copy.png", "other"}});
  m.app().store.carregarAssets();
  m.runFor(2);

  EXPECT_EQ(m.w.readFile("cache/assets/app/logo.png"), "logo bytes") << "overwritten";
  EXPECT_EQ(m.w.readFile("cache/fonts/" + md5Hex(font)), "font bytes") << "named by the MD5 of its URL";
  EXPECT_EQ(m.w.readFile("cache/site.css"), "css bytes") << "no path: directly in cache/";
  EXPECT_FALSE(m.w.fileExists("cache/other/copy.png")) << "a second element of the same URL is passed over";
  EXPECT_EQ(m.requestsTo("assets/logo.png"), 1u);
  EXPECT_TRUE(m.record(logo).cached && m.record(logo).caching);
  EXPECT_FALSE(m.app().store.cacheAccess.Global_AcessControl.find("assets/app/logo.png"))
      << "no access entry of its own";

  m.app().store.carregarAssets();
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("assets/"), 3u) << "stored assets are not fetched again in the run";
}

// Three attempts 30 s apart on one URL; the third failure moves that asset's own resource to
// its next host, and the next call fetches it again there.
TEST(Assets, AFailingAssetIsTriedThreeTimesAndThenMovesToItsNextHost) {
  struct Case {
    const char* name;
    std::function<void(MediaWorld&)> arrange;
  };
  const Case cases[] = {
      {"404", [](MediaWorld&) {}},
      {"refused", [](MediaWorld& m) { m.http().addFault("assets/bad.png", Fault::refused()); }},
      {"announced more than sent", [](MediaWorld& m) { m.http().addFault("assets/bad.png", Fault::truncated(3)); }},
      {"empty answer", [](MediaWorld& m) { m.http().addFault("assets/bad.png", Fault::withStatus(200, "")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWorld m;
    // The 404 case depends on the file not being served; the others serve it, so only the arranged
    // fault can stop it.
    if (std::string(c.name) != "404") m.serve("assets/bad.png", "bad bytes");
    const std::string good = m.serve("assets/good.png", "good");
    c.arrange(m);
    const std::string bad = R"({"host":"files.atena","path":"/files/assets/bad.png"})";
    listAssets(m, {{bad, "bad.png", "assets/app"}, {good, "good.png", "assets/app"}});
    m.app().store.carregarAssets();
    // The attempts fall at about 0, 30 and 60 s, so 65 s takes in the third with some margin.
    m.runFor(65);

    const auto sent = m.w.sentTo("assets/bad.png");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NEAR((sent[2].atUs - sent[0].atUs) / 1e6, 60, 1);
    EXPECT_FALSE(m.w.fileExists("cache/assets/app/bad.png"));
    const auto& urls = m.app().shell.resourceUrls.Global_URLs;
    EXPECT_EQ(urls.at(bad).group.index, 1) << "reported against its own resource";
    EXPECT_EQ(urls.at(good).status.error, 0);
    EXPECT_EQ(m.w.readFile("cache/assets/app/good.png"), "good");

    m.http().clearFaults();
    m.serve("assets/bad.png", "bad bytes");
    // With the log emptied, the single request counted below is the one made by the new call.
    m.http().clearSent();
    m.app().store.carregarAssets();
    m.runFor(2);
    ASSERT_EQ(m.w.sentTo("assets/bad.png").size(), 1u);
    EXPECT_EQ(m.w.sentTo("assets/bad.png")[0].request.url, urls.at(bad).urls_formated.at(1));
    EXPECT_EQ(m.w.readFile("cache/assets/app/bad.png"), "bad bytes");
  }
}

TEST(Assets, NothingIsFetchedOfflineOrWhileClosing) {
  MediaWorld m;
  const std::string logo = m.serve("assets/logo.png", "logo");
  // The ?x makes the second URL differ, so it is not dropped as a repeat; its target
  // cache/assets/../../config.xml would lie beside the cache folder.
  listAssets(m, {{logo, "logo.png", "assets/app"}, {logo + "?x", "../../config.xml", "assets"}});
  m.app().upkeep.Global_isOnline = false;
  m.app().store.carregarAssets();
  // Back online before the next call, so that closing alone has to hold it back.
  m.app().upkeep.Global_isOnline = true;
  m.app().shell.Global_appIraFechar = true;
  m.app().store.carregarAssets();
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("assets/"), 0u);
  m.app().shell.Global_appIraFechar = false;
  m.app().store.carregarAssets();
  m.runFor(2);
  EXPECT_EQ(m.requestsTo("assets/"), 1u) << "a cache name that leads out of the cache is never fetched";
  EXPECT_EQ(m.w.readFile("cache/assets/app/logo.png"), "logo");
}

}  // namespace
}  // namespace krw
