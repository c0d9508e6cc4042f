#pragma once
#include <cstdint>
#include <functional>
#include <set>

namespace krw {

// The closing flag that every subsystem obeys while the player is about to exit or restart.
// It reads as a bool. A plain write of true holds for good (the restart path, the locked idle
// state, a scheduled exit); a setting made with an automatic clear is undone by that clear alone,
// so the clear never lifts a flag that someone else has set meanwhile. A write of false clears
// every setting at once.
class ClosingFlag {
 public:
  using Token = uint64_t;

  operator bool() const { return forGood_ || !temporary_.empty(); }
  ClosingFlag& operator=(bool value);

  // A setting that only undo(token) lifts again.
  Token setTemporarily();
  void undo(Token token);

  // Runs whenever the flag goes from set to clear.
  void onCleared(std::function<void()> hook) { onCleared_ = std::move(hook); }

 private:
  void notifyIfCleared(bool wasSet);

  bool forGood_ = false;
  std::set<Token> temporary_;
  Token next_ = 1;
  std::function<void()> onCleared_;
};

}  // namespace krw
