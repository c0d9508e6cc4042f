#pragma once
#include <functional>
#include <optional>

#include "engine/ItemKinds.h"

namespace krw::test {

// Stands in for an item kind whose own player does not matter to a test: notes when the engine
// first disposes a slot of it.
class DisposeNote final : public ItemKindPlayer {
 public:
  void add(int) override {}
  void play(int) override {}
  void playNext(int, bool) override {}
  bool repeat(int) override { return false; }
  void dispose(int, bool) override {
    if (!at) at = now();
  }

  std::function<double()> now;
  std::optional<double> at;
};

}  // namespace krw::test
