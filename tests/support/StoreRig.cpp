/*
 * Connects the store's hooks to plain flags and lists that a test can change or inspect, then has
 * the store choose its storage root. The file helpers arrange and check what lies below the root.
 */
#include "StoreRig.h"

#include <fstream>
#include <sstream>

namespace krw {

// The flag hooks read the members at call time, so a test can flip one in mid-run.
StoreRig::StoreRig() {
  ctx.closing = [this] { return closing; };
  ctx.permissionsSettled = [this] { return permissions; };
  ctx.isOnline = [this] { return online; };
  ctx.engineIdle = [this] { return engineIdle; };
  ctx.queueIdleTask = [this](Task task) { idleQueue.push_back(std::move(task)); };
  ctx.deviceKey = [] { return std::string("0123456789abcdef0123456789abcdef"); };
  ctx.appVersion = [] { return std::string("3.4.1.7"); };
  ctx.trace.wanted = [](int) { return true; };
  ctx.trace.write = [this](int level, const std::string& line) {
    traceLines.push_back(std::to_string(level) + " " + line);
  };
  store.chooseStorageRoot(true, true);
}

bool StoreRig::runIdleTask() {
  if (idleQueue.empty()) return false;
  // Taken off the queue before it runs, so a task that it queues in turn waits for a later call.
  Task task = std::move(idleQueue.front());
  idleQueue.pop_front();
  task();
  return true;
}

void StoreRig::put(const std::string& path, const std::string& text) const {
  const auto full = root() / path;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << text;
}

// A missing file reads as "", like an empty one; exists tells them apart.
std::string StoreRig::text(const std::string& path) const {
  std::ifstream in(root() / path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool StoreRig::exists(const std::string& path) const { return std::filesystem::exists(root() / path); }

}  // namespace krw
