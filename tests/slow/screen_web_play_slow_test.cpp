// Ten minutes of a picture, a remote web page, a remote web video, an entertainment page and
// another picture on the private X screen: the items keep their order round after round, and
// the server receives one proof of play per play, in the order shown.
#include <gtest/gtest.h>

#include "WebScreenShow.h"

namespace krw {
namespace {

using test::WebScreenShow;
using Seen = WebScreenShow::Seen;

constexpr double kRunSeconds = 600;

TEST(ScreenWebPlaySlow, TenMinutesOfWebItemsKeepTheirOrderAndTheirProofs) {
  std::string why;
  if (!WebScreenShow::screenReady(&why)) GTEST_SKIP() << why;
  TempDir folder;
  WebScreenShow show(folder);
  ASSERT_TRUE(show.start(&why)) << why;
  show.watch(kRunSeconds, [] { return false; });

  EXPECT_TRUE(show.playerRunning()) << "the player ended by itself\n" << show.story();
  const auto& round = show.round();
  const auto plays = show.plays();
  ASSERT_GE(plays.size(), 6 * round.size()) << "fewer than six rounds in ten minutes\n" << show.story();
  for (size_t i = 0; i < plays.size(); ++i)
    ASSERT_EQ(plays[i].seen, round[i % round.size()]) << "play " << i << " out of turn\n" << show.story();
  const auto proofs = show.proofs();
  // The item on screen at the end may not have reported yet.
  EXPECT_LE(plays.size() - proofs.size(), 1u) << show.story();
  for (size_t i = 0; i < proofs.size() && i < plays.size(); ++i)
    ASSERT_EQ(proofs[i], plays[i].seen) << "proof " << i << " out of turn\n" << show.story();
  EXPECT_TRUE(show.stop()) << "the player did not end cleanly on SIGTERM";
}

}  // namespace
}  // namespace krw
