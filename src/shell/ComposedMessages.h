#pragma once
#include <optional>
#include <string>

#include "shell/MessageTable.h"

namespace krw {

// The status-line texts built from several messages and fixed pieces, numbered as the boot
// screen, pairing, package and connectivity code refer to them. Every other message is shown
// alone with get_Locale_String.
struct ComposedMessages {
  const MessageTable& table;

  std::string loadingLine(int percent) const;                           // 1
  std::string downloadLine(std::optional<double> videoProgress) const;  // 2: progress only while a video downloads
  std::string connectionProblem() const;                                // 3
  std::string connectionProblemShort() const;                           // 4
  std::string serverProblem() const;                                    // 5
  std::string networkBlocked() const;                                   // 6
  std::string autoStartRequest() const;                                 // 7
  std::string packageDownloadStart(bool afterFailure) const;            // 8
  std::string packageProgress(int percent) const;                       // 9
  std::string withDots(const std::string& key) const;                   // 10
};

}  // namespace krw
