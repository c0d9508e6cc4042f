// kerrowan-demo-tool: the helpers of "./dev demo".
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "SampleContent.h"
#include "ScreenCapture.h"

namespace {

const char* const kUsage =
    "usage: kerrowan-demo-tool content DIR [--still | --cross-fades | --large-photos | --screen-photos]\n"
    "                                               draws a sample content folder into DIR; --still: one\n"
    "                                               picture for an hour, --cross-fades: two pictures, 5 s each,\n"
    "                                               --large-photos: five 6000x4000 JPEGs and a 4000x4000 PNG,\n"
    "                                               5 s each, --screen-photos: the same at 1920x1080\n"
    "       kerrowan-demo-tool capture DIR SECONDS  saves the X screen into DIR every SECONDS\n"
    "       kerrowan-demo-tool --help               this text\n";

// Gives a form only for argc 3 or a known option at argc 4, so main may use argv[2] whenever a
// form comes back. Other counts leave option empty, which matches no name and ends in nullopt.
std::optional<krw::demo::SampleForm> sampleForm(int argc, char** argv) {
  const std::string option = argc == 4 ? argv[3] : "";
  if (argc == 3) return krw::demo::SampleForm::Demo;
  if (option == "--still") return krw::demo::SampleForm::Still;
  if (option == "--cross-fades") return krw::demo::SampleForm::CrossFades;
  if (option == "--large-photos") return krw::demo::SampleForm::LargePhotos;
  if (option == "--screen-photos") return krw::demo::SampleForm::ScreenPhotos;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  // No form means another command or a malformed "content" line. Both go on to the checks below,
  // where a malformed line ends at the usage text with status 2.
  const auto form = command == "content" ? sampleForm(argc, argv) : std::nullopt;
  if (form) {
    std::string error;
    if (krw::demo::writeSampleContent(argv[2], *form, &error)) return 0;
    std::cerr << "kerrowan-demo-tool: " << error << "\n";
    return 1;
  }
  // atoi gives 0 for text that is no number, so "capture DIR abc" gets the usage text just as a
  // missing SECONDS does. A positive value also proves that argv[2] is there.
  const int seconds = argc == 4 ? std::atoi(argv[3]) : 0;
  if (command == "capture" && seconds > 0) return krw::demo::captureScreens(argv[2], seconds);
  std::cerr << kUsage;
  return 2;
}
