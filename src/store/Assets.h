#pragma once
#include <memory>
#include <string>

namespace krw {

class Loader;
class PlayerApp;

// The files the main playlist lists for the player's own use (`config/assets/asset`, the logo
// among them): each is downloaded once per run, outside the download queues, into "cache/" +
// its path + "/" + its cache name, overwriting what is there. Three attempts 30 s apart; the
// third failure moves that resource to its next host, and the next call starts over.
class Assets {
 public:
  explicit Assets(PlayerApp& app) : app_(app) {}
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

  void carregarAssets();

 private:
  struct Asset {
    std::string resource, url, path, name;
  };

  void completed(const Asset& asset, const Loader& loader);
  void failed(const Asset& asset);

  PlayerApp& app_;
};

}  // namespace krw
