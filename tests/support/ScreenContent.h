#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace krw {

// One flat-coloured picture of a content folder for the real-screen tests; its play-log text is
// "screen test: NAME".
struct ScreenPicture {
  std::string name;
  uint32_t rgb;  // 0xRRGGBB
};

// The pictures as "NAME.png" in dir, and a main playlist showing them in order, each for
// `length` seconds, with the auto-monitor on.
bool writePictureContent(const std::string& dir, const std::vector<ScreenPicture>& pictures, int length = 60);

// The play-log text of a picture.
std::string playText(const std::string& name);

// The device code in a pairing line of the content server: the text between "(device " and ")".
std::string deviceOf(const std::string& line);

// The form fields of the requests to one endpoint ("xml", "getonlinecommand2", ...) the content
// server on the port received so far, in order; "" as endpoint gives every request, with its path
// under "path" beside its fields.
std::vector<nlohmann::json> receivedAt(int port, const std::string& endpoint);

// Waits until the endpoint has received more than `count` requests; the time that took.
std::optional<std::chrono::steady_clock::duration> waitForMore(int port, const std::string& endpoint, size_t count,
                                                               std::chrono::seconds limit);

// The colour at the centre of a picture file as 0xRRGGBB; none when it does not decode.
std::optional<uint32_t> centreColour(const std::string& path);

// Each channel of a within tolerance of b's.
bool nearColour(uint32_t a, uint32_t b, int tolerance = 24);

}  // namespace krw
