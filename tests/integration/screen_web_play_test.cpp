// A picture, a remote web page, a remote web video, an entertainment page of the package and
// another picture on the private X screen, one round: each shows in turn in the screen's samples,
// the web video that says "stop" gives way long before its 60 s, and the server receives one
// proof of play per item in the order shown.
#include <gtest/gtest.h>

#include "WebScreenShow.h"

namespace krw {
namespace {

using test::WebScreenShow;
using Seen = WebScreenShow::Seen;

bool startsWithRound(const std::vector<WebScreenShow::Sighting>& plays) {
  const auto& round = WebScreenShow::round();
  if (plays.size() < round.size()) return false;
  for (size_t i = 0; i < round.size(); ++i)
    if (plays[i].seen != round[i]) return false;
  return true;
}

TEST(ScreenWebPlay, EachWebItemShowsInTurnWithItsProofOfPlay) {
  std::string why;
  if (!WebScreenShow::screenReady(&why)) GTEST_SKIP() << why;
  TempFolder folder;
  WebScreenShow show(folder);
  ASSERT_TRUE(show.start(&why)) << why;
  const size_t items = WebScreenShow::round().size();
  // One round and the first picture of the next, so that the last item has ended.
  show.watch(180, [&] { return show.plays().size() > items && show.proofs().size() >= items; });

  const auto plays = show.plays();
  EXPECT_TRUE(show.playerRunning()) << "the player ended by itself";
  ASSERT_TRUE(startsWithRound(plays)) << "not each item in turn\n" << show.story();
  const auto proofs = show.proofs();
  ASSERT_GE(proofs.size(), items) << show.story();
  EXPECT_EQ(std::vector<Seen>(proofs.begin(), proofs.begin() + static_cast<long>(items)), WebScreenShow::round())
      << "one proof of play per item, in the order shown\n" << show.story();
  const double videoStood = plays[3].at - plays[2].at;
  EXPECT_LT(videoStood, 15) << "the web video's stop ends its 60 s item early\n" << show.story();
  EXPECT_TRUE(show.stop()) << "the player did not end cleanly on SIGTERM";
}

}  // namespace
}  // namespace krw
