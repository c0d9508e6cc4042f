// A picture, a remote web page, a remote web video, an entertainment page of the package and
// another picture on the private X screen, one round: each shows in turn in the screen's samples,
// the web video that says "stop" gives way long before its 60 s, and the server receives one
// proof of play per item in the order shown. Remote pages that fail to load are passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "WebScreenShow.h"

namespace krw {
namespace {

using test::WebScreenShow;
using Seen = WebScreenShow::Seen;

bool startsWithRound(const std::vector<WebScreenShow::Sighting>& plays, const std::vector<Seen>& round) {
  if (plays.size() < round.size()) return false;
  for (size_t i = 0; i < round.size(); ++i)
    if (plays[i].seen != round[i]) return false;
  return true;
}

TEST(ScreenWebPlay, EachWebItemShowsInTurnWithItsProofOfPlay) {
  std::string why;
  if (!WebScreenShow::screenReady(&why)) GTEST_SKIP() << why;
  TempDir folder;
  WebScreenShow show(folder);
  ASSERT_TRUE(show.start(&why)) << why;
  const size_t items = show.round().size();
  // One round and the first picture of the next, so that the last item has ended.
  show.watch(180, [&] { return show.plays().size() > items && show.proofs().size() >= items; });

  const auto plays = show.plays();
  EXPECT_TRUE(show.playerRunning()) << "the player ended by itself";
  ASSERT_TRUE(startsWithRound(plays, show.round())) << "not each item in turn\n" << show.story();
  const auto proofs = show.proofs();
  ASSERT_GE(proofs.size(), items) << show.story();
  EXPECT_EQ(std::vector<Seen>(proofs.begin(), proofs.begin() + static_cast<long>(items)), show.round())
      << "one proof of play per item, in the order shown\n"
      << show.story();
  const double videoStood = plays[3].at - plays[2].at;
  EXPECT_LT(videoStood, 15) << "the web video's stop ends its 60 s item early\n" << show.story();
  EXPECT_TRUE(show.stop()) << "the player did not end cleanly on SIGTERM";
}

// A refused connection, an unknown host and a port the web engine will not use each reach the
// player as a connection failure of the page it loaded: each 60 s item is passed over within
// seconds, nothing of it is counted as shown, and the show goes on with the next picture.
TEST(ScreenWebPlay, RemotePagesThatFailToLoadArePassedOverWithoutProof) {
  std::string why;
  if (!WebScreenShow::screenReady(&why)) GTEST_SKIP() << why;
  TempDir folder;
  WebScreenShow show(folder, WebScreenShow::Playlist::FailingPages);
  ASSERT_TRUE(show.start(&why)) << why;
  // Both pictures and the first again.
  show.watch(120, [&] { return show.plays().size() >= 3 && show.proofs().size() >= 2; });

  const auto plays = show.plays();
  EXPECT_TRUE(show.playerRunning()) << "the player ended by itself";
  ASSERT_TRUE(startsWithRound(plays, show.round())) << "not the two pictures in turn\n" << show.story();
  // Picture A's 6 s and, for each failing page, the few seconds it is given.
  EXPECT_LT(plays[1].at - plays[0].at, 6 + 3 * 5) << "a failing page held the screen\n" << show.story();
  const auto proofs = show.proofs();
  ASSERT_GE(proofs.size(), 2u) << show.story();
  EXPECT_EQ(std::vector<Seen>(proofs.begin(), proofs.begin() + 2), show.round()) << show.story();
  EXPECT_EQ(std::count(proofs.begin(), proofs.end(), Seen::FailingPage), 0) << show.story();
  // The failure the player acted on, for each page: the view's code for a connection failure.
  std::istringstream log(show.playerLog());
  std::vector<std::string> failures;
  for (std::string line; std::getline(log, line);)
    if (line.find("webview_url_failed_to_load") != std::string::npos) failures.push_back(line);
  for (const auto& page : WebScreenShow::failingPages()) {
    const bool reported = std::any_of(failures.begin(), failures.end(), [&](const std::string& line) {
      return line.find(page + " -106 ") != std::string::npos;
    });
    EXPECT_TRUE(reported) << page << "\n" << show.story();
  }
  EXPECT_TRUE(show.stop()) << "the player did not end cleanly on SIGTERM";
}

}  // namespace
}  // namespace krw
