// What a page sends through the host function: any argument array, from any page address, for
// any slot, to a player whose slots hold items of every web kind. Input: NUL-separated fields;
// the first is the page address, the others the arguments (a number, true/false, or a text).
// The last field also goes into a page call as a slot's `jsobj`.
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "platform/sim/SimBackend.h"
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"
#include "web/PageUrl.h"

using namespace krw;

namespace {

struct Player {
  Player() {
    char base[] = "/tmp/krw-pagefuzz-XXXXXX";
    SimOptions options;
    options.storageBase = mkdtemp(base);
    backend = std::make_unique<SimBackend>(options);
    app = std::make_unique<PlayerApp>(backend->platform());
    backend->runFor(1);
    const char* kinds[] = {"webview", "video", "gif", "entretenimentowebview", "imagem"};
    auto& slots = app->engine.Global_arrayChildrens;
    for (size_t i = 0; i < slots.size(); ++i) {
      ItemSlot& s = slots[i];
      s.tipo = kinds[i % 5];
      s.webvideo = "1";
      s.videoinwebview = s.gifinwebview = true;
      s.pageAddress = "page" + std::to_string(i);
      s.playing = i == 0 ? 1 : 0;
    }
  }
  std::unique_ptr<SimBackend> backend;
  std::unique_ptr<PlayerApp> app;
};

PageValue valueOf(const std::string& field) {
  if (field == "true") return true;
  if (field == "false") return false;
  char* end = nullptr;
  const double number = std::strtod(field.c_str(), &end);
  if (!field.empty() && end && *end == '\0') return number;
  return field;
}

// A page call carries the object as its own serialisation, or no argument at all.
void checkPageCall(const std::string& jsobj) {
  const std::string call = pageCallWithObject("init", jsobj);
  fuzz::require(call.starts_with("init(") && call.ends_with(");"));
  const std::string inner = call.substr(5, call.size() - 7);
  if (inner.empty()) return;
  const auto parsed = nlohmann::json::parse(inner, nullptr, false);
  fuzz::require(parsed.is_object());
  for (unsigned char c : inner) fuzz::require(c >= 0x20 && c < 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Player player;
  const auto fields = fuzz::fields(data, size);
  HostCall call;
  call.functionName = "js_to_as";
  call.pageAddress = fields[0];
  for (size_t i = 1; i < fields.size() && i < 8; ++i) call.arguments.push_back(valueOf(fields[i]));
  player.app->web.jsToAsCallback(call);
  player.backend->runFor(0.2);
  checkPageCall(fields.back());
  return 0;
}
