#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "TempDir.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/BodyWriter.h"

namespace krw {
namespace {

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Many chunks, more than the writer queues at once: every byte lands in order and the digest
// is that of the whole body.
TEST(BodyWriter, WritesAndHashesEverythingHandedOver) {
  TempDir dir;
  const std::string path = dir / "body";
  const std::string body = pattern(40 << 20);
  BodyWriter writer(std::fopen(path.c_str(), "wb"), true);
  size_t at = 0;
  int fullSeen = 0;
  while (at < body.size()) {
    const size_t n = std::min<size_t>(256 << 10, body.size() - at);
    const auto handed = writer.write(body.data() + at, n);
    ASSERT_NE(handed, BodyWriter::Handed::Failed);
    if (handed == BodyWriter::Handed::Full) {
      ++fullSeen;
      while (!writer.hasRoom()) std::this_thread::yield();
      continue;  // the same bytes again
    }
    at += n;
  }
  writer.close();
  EXPECT_TRUE(writer.finish());
  EXPECT_TRUE(writer.done());
  EXPECT_EQ(writer.digestHex(), md5Hex(body));
  EXPECT_EQ(FileSystem::readBytes(path).value.value_or(""), body);
}

TEST(BodyWriter, AFailedWriteIsReported) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  BodyWriter writer(full, true);
  const std::string chunk = pattern(1 << 20);
  for (int i = 0; i < 64 && writer.write(chunk.data(), chunk.size()) != BodyWriter::Handed::Failed; ++i) {
  }
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(writer.digestHex(), "") << "no digest of a body that was not stored";
}

TEST(BodyWriter, DroppingAWriterStopsIt) {
  TempDir dir;
  const std::string path = dir / "body";
  const std::string chunk = pattern(1 << 20);
  {
    BodyWriter writer(std::fopen(path.c_str(), "wb"), false);
    for (int i = 0; i < 8; ++i) writer.write(chunk.data(), chunk.size());
  }
  EXPECT_LE(FileSystem::readBytes(path).value.value_or("").size(), 8u << 20) << "the file is closed and nothing hangs";
}

}  // namespace
}  // namespace krw
