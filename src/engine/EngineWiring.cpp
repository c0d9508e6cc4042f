/*
 * Builds the engine with each kind preset to pass-over, so unregistered kinds still resolve.
 */
#include "engine/Engine.h"
#include "engine/Walker.h"

namespace krw {

Engine::Engine(PlayerApp& app)
    : app_(app), walker_(std::make_unique<PlaylistWalker>(app)), passOver_(passOverKind(*this)) {
  itemKinds_.fill(passOver_.get());
}

Engine::~Engine() = default;

}  // namespace krw
