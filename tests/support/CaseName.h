#pragma once
#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace krw::test {

// A case's readable name as a test name: its letters and digits only.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

}  // namespace krw::test
