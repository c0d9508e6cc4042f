// The runtime video's rules apart from any slot: the volume by the audio mode, the buffer, the
// end timer and the stage rate.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ItemText.h"
#include "players/RuntimeVideoRules.h"
#include "shell/SettingConstants.h"

namespace krw {
namespace {

TEST(RuntimeVideoRules, VolumeFollowsTheItemAndTheAudioMode) {
  const struct {
    int mode;
    double itemVolume;
    double expected;
  } cases[] = {
      {Global_audioHabilitado_status_SEMPREATIVO, 0, 0.4},  // always on: even a muted item
      {Global_audioHabilitado_status_SEMPREATIVO, 1, 0.4}, {Global_audioHabilitado_status_DESABILITADO, 1, 0},
      {Global_audioHabilitado_status_DESABILITADO, 0, 0},  {Global_audioHabilitado_status_HABILITADO, 1, 0.4},
      {Global_audioHabilitado_status_HABILITADO, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(videoVolume(0.4, c.itemVolume, c.mode), c.expected) << c.mode << " " << c.itemVolume;
}

TEST(RuntimeVideoRules, BufferEndTimerAndStageRate) {
  EXPECT_EQ(videoBufferSeconds(numberValue("50")), 5);
  EXPECT_EQ(videoBufferSeconds(numberValue("40")), 10);
  EXPECT_EQ(videoBufferSeconds(numberValue("30")), 10);
  EXPECT_EQ(videoBufferSeconds(numberValue("")), 10);
  EXPECT_EQ(videoBufferSeconds(numberValue("fast")), 10);

  EXPECT_EQ(videoEndTimerSeconds(30), 29);
  EXPECT_EQ(videoEndTimerSeconds(1), 1) << "a length of 1 s or less gives 1 s";
  EXPECT_EQ(videoEndTimerSeconds(0.5), 1);
  EXPECT_EQ(videoEndTimerSeconds(std::nullopt), 1);

  EXPECT_EQ(videoStageRate(29.97, 60), 30) << "rounded up";
  EXPECT_EQ(videoStageRate(25, 60), 25);
  EXPECT_EQ(videoStageRate(0, 60), 60);
}

}  // namespace
}  // namespace krw
