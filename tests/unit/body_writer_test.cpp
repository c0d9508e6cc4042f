#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/BodyWriter.h"

namespace krw {
namespace {

std::string pattern(size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251 + seed);
  return s;
}

int create(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

// Hands the body over in pieces of the given size, as curl would, waiting out a Full.
void handOver(BodyWriter& writer, const std::string& body, size_t step) {
  for (size_t at = 0; at < body.size();) {
    const size_t n = std::min(step, body.size() - at);
    const auto handed = writer.write(body.data() + at, n);
    ASSERT_NE(handed, BodyWriter::Handed::Failed);
    if (handed == BodyWriter::Handed::Full) {
      while (!writer.hasRoom()) std::this_thread::yield();
      continue;  // the same bytes again
    }
    at += n;
  }
}

// Bodies of different sizes (none, less than a piece, pieces and a remainder, more than the
// writer queues at once) written at the same time through the one thread, their hand-overs
// interleaved: every file holds its own bytes in order, every digest is its own body's.
TEST(BodyWriter, BodiesWrittenTogetherEachGetTheirOwnBytesAndDigest) {
  TempDir dir;
  const std::vector<std::string> bodies = {"", pattern(1000, 1), pattern(3 * BodyWriters::kPieceBytes + 17, 2),
                                           pattern(40 << 20, 3)};
  BodyWriters writers;
  std::vector<std::unique_ptr<BodyWriter>> open;
  for (size_t i = 0; i < bodies.size(); ++i) open.push_back(writers.open(create(dir / std::to_string(i)), true));
  constexpr size_t kStep = 100 * 1024 + 3;  // not a divisor of a piece
  for (size_t at = 0; at < bodies.back().size(); at += kStep) {
    for (size_t i = 0; i < bodies.size(); ++i) {
      if (at >= bodies[i].size()) continue;
      handOver(*open[i], bodies[i].substr(at, kStep), kStep);
    }
  }
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    open[i]->close();
    EXPECT_TRUE(open[i]->finish());
    EXPECT_TRUE(open[i]->done());
    EXPECT_EQ(open[i]->digestHex(), md5Hex(bodies[i]));
    EXPECT_EQ(FileSystem::readBytes(dir / std::to_string(i)).value.value_or("?"), bodies[i]);
  }
}

// The loop learns from the wake-up alone when a body is done: it never has to poll.
TEST(BodyWriter, TheWakeUpSaysWhenABodyIsDone) {
  TempDir dir;
  std::atomic<int> wakes{0};
  BodyWriters writers([&] { ++wakes; });
  auto writer = writers.open(create(dir / "body"), false);
  const std::string body = pattern(BodyWriters::kPieceBytes + 5);
  handOver(*writer, body, body.size());
  writer->close();
  while (wakes == 0) std::this_thread::yield();
  EXPECT_TRUE(writer->done());
  EXPECT_EQ(FileSystem::readBytes(dir / "body").value.value_or(""), body);
}

TEST(BodyWriter, AFailedWriteIsReported) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  BodyWriters writers;
  auto writer = writers.open(full, true);
  const std::string chunk = pattern(1 << 20);
  for (int i = 0; i < 64 && writer->write(chunk.data(), chunk.size()) != BodyWriter::Handed::Failed; ++i) {
    while (!writer->hasRoom()) std::this_thread::yield();
  }
  EXPECT_FALSE(writer->finish());
  EXPECT_EQ(writer->digestHex(), "") << "no digest of a body that was not stored";
}

// A transfer cancelled midway drops its body, whether or not its hashing still lags behind
// its writing; the threads go on with the others.
TEST(BodyWriter, DroppingABodyLeavesTheOthersWhole) {
  for (const bool digest : {false, true}) {
    SCOPED_TRACE(digest);
    TempDir dir;
    const std::string chunk = pattern(1 << 20);
    const std::string kept = pattern(5 << 20, 9);
    BodyWriters writers;
    auto other = writers.open(create(dir / "kept"), true);
    {
      auto dropped = writers.open(create(dir / "dropped"), digest);
      for (int i = 0; i < 8; ++i) handOver(*dropped, chunk, chunk.size());
      handOver(*other, kept, 64 * 1024);
    }
    EXPECT_LE(FileSystem::readBytes(dir / "dropped").value.value_or("").size(), 8u << 20);
    other->close();
    EXPECT_TRUE(other->finish());
    EXPECT_EQ(other->digestHex(), md5Hex(kept));
    EXPECT_EQ(FileSystem::readBytes(dir / "kept").value.value_or(""), kept);
  }
}

// Each piece is hashed from memory once the file has taken it: a file open for writing only
// gets its digest, and the digest is that of the file's bytes.
TEST(BodyWriter, ABodyIsHashedAsWrittenWithoutReadingTheFileBack) {
  TempDir dir;
  const std::string path = dir / "body";
  BodyWriters writers;
  auto writer = writers.open(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), true);
  const std::string body = pattern(3 * BodyWriters::kPieceBytes + 5);
  handOver(*writer, body, 16 * 1024 + 1);
  EXPECT_TRUE(writer->finish());
  const std::string digest = writer->digestHex();
  EXPECT_EQ(digest, md5Hex(body));
  EXPECT_EQ(digest, md5Hex(FileSystem::readBytes(path).value.value_or("?")));
}

}  // namespace
}  // namespace krw
