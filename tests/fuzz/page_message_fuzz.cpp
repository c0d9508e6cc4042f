// What a page sends through the host function: any JSON text, from any page address, for any
// slot, to a player whose slots hold items of every web kind. It goes through the view's own
// decoding and on to the bridge, refused or not. Input: NUL-separated fields; the first is the
// page address, the second the text the page posted. The last field also goes into a page call
// as a slot's `jsobj`.
#include <unistd.h>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "engine/Engine.h"
#include "platform/sim/SimBackend.h"
#include "platform/web/PageArguments.h"
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"
#include "web/PageUrl.h"
#include "web/Web.h"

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
      s.webvideo = true;
      s.videoinwebview = s.gifinwebview = true;
      s.pageAddress = "page" + std::to_string(i);
      s.playing = i == 0 ? 1 : 0;
    }
  }
  std::unique_ptr<SimBackend> backend;
  std::unique_ptr<PlayerApp> app;
};

// The view's decoding: nothing too long or nested too deep gets through.
HostCall decoded(const std::string& pageAddress, const std::string& text) {
  HostCall call{{}, "js_to_as", "", pageAddress};
  if (auto arguments = decodePageArguments(text, &call.refusal)) call.arguments = std::move(*arguments);
  if (call.refusal.empty()) fuzz::require(text.size() <= kPageArgumentsMaxBytes);
  return call;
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
  player.app->web.jsToAsCallback(decoded(fields[0], fields.size() > 1 ? fields[1] : ""));
  player.backend->runFor(0.2);
  checkPageCall(fields.back());
  return 0;
}
