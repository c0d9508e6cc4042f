// kerrowan-demo-tool: the helpers of "./dev demo".
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "SampleContent.h"
#include "ScreenCapture.h"

namespace {

const char* const kUsage =
    "usage: kerrowan-demo-tool content DIR          draws a sample content folder into DIR\n"
    "       kerrowan-demo-tool capture DIR SECONDS  saves the X screen into DIR every SECONDS\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "content" && argc == 3) {
    std::string error;
    if (krw::demo::writeSampleContent(argv[2], &error)) return 0;
    std::cerr << "kerrowan-demo-tool: " << error << "\n";
    return 1;
  }
  const int seconds = argc == 4 ? std::atoi(argv[3]) : 0;
  if (command == "capture" && seconds > 0) return krw::demo::captureScreens(argv[2], seconds);
  std::cerr << kUsage;
  return 2;
}
