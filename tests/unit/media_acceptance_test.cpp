#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codec/Md5.h"
#include "store/MediaCache.h"

namespace krw {
namespace {

// Every finished media download goes through this one decision: the digest (when asked for),
// then the status and the size the reply announced.
TEST(MediaAcceptance, TheDecisionOnAFinishedDownload) {
  const std::string body(1000, 'b');
  const std::string md5 = md5Hex(body);
  std::string upperMd5 = md5;
  for (auto& c : upperMd5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  using V = DownloadVerdict;
  struct Case {
    size_t received;
    std::optional<int64_t> announced;
    int status;
    std::string md5;
    bool check;
    V verdict;
  };
  const Case cases[] = {
      // size announced: received must match and the status be one of five
      {1000, 1000, 200, "", true, V::Accepted},
      {1000, 1000, 302, "", true, V::Accepted},
      {1000, 1000, 304, "", true, V::Accepted},
      {1000, 1000, 307, "", true, V::Accepted},
      {1000, 1000, 308, "", true, V::Accepted},
      {1000, 1000, 201, "", true, V::Rejected},
      {1000, 1000, 206, "", true, V::Rejected},
      {1000, 1000, 301, "", true, V::Rejected},
      {1000, 1000, 404, "", true, V::Rejected},
      {1000, 1000, 500, "", true, V::Rejected},
      {999, 1000, 200, "", true, V::Rejected},
      {1000, 999, 200, "", true, V::Rejected},
      // no size announced (none, or 0): only 200, whatever arrived
      {1000, std::nullopt, 200, "", true, V::Accepted},
      {0, std::nullopt, 200, "", true, V::Accepted},
      {1000, 0, 200, "", true, V::Accepted},
      {1000, std::nullopt, 302, "", true, V::Rejected},
      {1000, std::nullopt, 304, "", true, V::Rejected},
      {1000, std::nullopt, 307, "", true, V::Rejected},
      {1000, std::nullopt, 308, "", true, V::Rejected},
      {1000, std::nullopt, 404, "", true, V::Rejected},
      // the digest, in either letter case, and only with the check on
      {1000, 1000, 200, md5, true, V::Accepted},
      {1000, 1000, 200, upperMd5, true, V::Accepted},
      {1000, 1000, 200, std::string(32, '0'), true, V::WrongDigest},
      {1000, 1000, 200, std::string(32, '0'), false, V::Accepted},
      {999, 1000, 200, md5, true, V::WrongDigest},
      {1000, 1000, 404, md5, true, V::Rejected},
  };
  for (const auto& c : cases) {
    const auto digest = [&] { return md5Hex(std::string_view(body).substr(0, c.received)); };
    EXPECT_EQ(judgeDownload(c.received, c.announced, c.status, c.md5, c.check, digest), c.verdict)
        << c.received << " of " << (c.announced ? std::to_string(*c.announced) : "none") << ", status " << c.status
        << ", md5 '" << c.md5 << "', check " << c.check;
  }
}

}  // namespace
}  // namespace krw
