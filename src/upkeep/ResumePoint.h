#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// The file "breakpoint": where the walker resumes after a restart, for as long as the first
// playlist it sees has the same list identity.
struct ResumePoint {
  std::string uidList;
  int savedIndex = 0;
  int savedIndexSubItem = 0;
};

inline constexpr const char* kResumePointFile = "breakpoint";

// "L::4::2" gives L, 4 and 2. A missing, non-numeric or negative position reads as 0; an empty
// text is no resume point at all.
std::optional<ResumePoint> parseResumePoint(std::string_view text);
// The file's whole text: "L::4::2", with no line ending.
std::string resumePointText(const ResumePoint& point);

}  // namespace krw
