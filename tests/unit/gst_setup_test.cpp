// The shared GStreamer set-up: what a bus message means for one load of one file.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/linux/GstSetup.h"

namespace krw {
namespace {

using gst::PlaybackGuard;
using Verdict = PlaybackGuard::Verdict;

// An ERROR message as an element posts it.
struct ErrorMessage {
  // Owned by this struct: the constructor creates it with one reference and the destructor gives
  // that reference back.
  GstMessage* message;
  ErrorMessage(GQuark domain, int code, const char* text) {
    // The message keeps its own copy of the error, so this one is freed as soon as the message
    // exists.
    GError* error = g_error_new_literal(domain, code, text);
    message = gst_message_new_error(nullptr, error, "debug details");
    g_error_free(error);
  }
  ~ErrorMessage() { gst_message_unref(message); }
  // A copy would hold the same pointer and drop the single reference a second time.
  ErrorMessage(const ErrorMessage&) = delete;
  ErrorMessage& operator=(const ErrorMessage&) = delete;
};

class GstSetupTest : public ::testing::Test {
 protected:
  // Runs before each test, so initialising again in the same process has to succeed. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(gst::initialise(&why)) << why;
  }
};

TEST_F(GstSetupTest, ErrorsTellDamagedFilesFromOtherFailures) {
  // The domain has to be looked at together with the code, because the numbering starts anew in
  // each domain: the same number means different things for a stream and for a resource. Opening
  // for reading points to the file, opening for writing to an output device.
  const struct {
    GQuark domain;
    int code;
    VideoErrorKind kind;
  } cases[] = {
      {GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, VideoErrorKind::UnknownType},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, VideoErrorKind::UnknownType},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND, VideoErrorKind::NoSupportedTrack},
      {GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, VideoErrorKind::NoSupportedTrack},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, VideoErrorKind::InvalidStructure},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, VideoErrorKind::InvalidStructure},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, VideoErrorKind::InvalidStructure},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, VideoErrorKind::StreamNotFound},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, VideoErrorKind::StreamNotFound},
      // Not the file's fault: a sink that cannot open its device, a stalled pipeline.
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_WRITE, VideoErrorKind::Other},
      {GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, VideoErrorKind::Other},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, VideoErrorKind::Other},
  };
  for (const auto& c : cases) {
    ErrorMessage m(c.domain, c.code, "what went wrong");
    const gst::Failure f = gst::failureOf(m.message);
    EXPECT_EQ(f.kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.text, "what went wrong");
  }
}

// The guard keeps the first failure until reset. Whatever comes after it, a further error, an end
// of stream or a failure raised by the caller, is ignored and does not replace the stored reason.
TEST_F(GstSetupTest, OneFailureCountsOnceUntilTheNextLoad) {
  PlaybackGuard guard;
  ErrorMessage first(GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, "Could not demultiplex stream.");
  ErrorMessage second(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "Internal data stream error.");
  EXPECT_EQ(guard.onError(first.message), Verdict::Failed);
  EXPECT_EQ(guard.onError(second.message), Verdict::Ignore) << "the second message of the same failure";
  EXPECT_EQ(guard.onEndOfStream(), Verdict::Ignore);
  EXPECT_EQ(guard.fail({VideoErrorKind::Other, 0, "stalled"}), Verdict::Ignore);
  EXPECT_EQ(guard.failure().text, "Could not demultiplex stream.") << "the first message is the one reported";
  EXPECT_EQ(guard.failure().kind, VideoErrorKind::InvalidStructure);

  guard.reset();  // the same file loaded again
  EXPECT_FALSE(guard.failed());
  // The same message that was ignored before now counts, so the guard judges by its state since
  // the reset and not by the message.
  EXPECT_EQ(guard.onError(second.message), Verdict::Failed);
}

// One decoded frame decides whether the end of the stream is a failure or a completion. The
// failure is reported once, while completion is reported each time the end is reached.
TEST_F(GstSetupTest, EndOfStreamIsAFailureUntilAFrameWasDecoded) {
  PlaybackGuard guard;
  EXPECT_EQ(guard.onEndOfStream(), Verdict::Failed);
  EXPECT_EQ(guard.failure().text, "ended without a first frame");
  EXPECT_EQ(guard.failure().kind, VideoErrorKind::InvalidStructure) << "a truncated file counts as damaged";
  EXPECT_EQ(guard.onEndOfStream(), Verdict::Ignore);

  guard.reset();
  // reset also forgets decoded frames, so this has to be called after it for the new load.
  guard.frameDecoded();
  EXPECT_EQ(guard.onEndOfStream(), Verdict::Complete);
  EXPECT_EQ(guard.onEndOfStream(), Verdict::Complete) << "played to its end again after a seek back";
  EXPECT_FALSE(guard.failed());
}

}  // namespace
}  // namespace krw
