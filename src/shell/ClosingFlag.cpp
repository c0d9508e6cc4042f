/*
 * Combines a lasting value with a set of temporary tokens. Writes and undos compare the reading
 * before and after, so the hook runs only when the last reason to close has gone.
 */
#include "shell/ClosingFlag.h"

namespace krw {

ClosingFlag& ClosingFlag::operator=(bool value) {
  const bool wasSet = *this;
  forGood_ = value;
  if (!value) temporary_.clear();
  notifyIfCleared(wasSet);
  return *this;
}

ClosingFlag::Token ClosingFlag::setTemporarily() {
  const Token token = next_++;
  temporary_.insert(token);
  return token;
}

void ClosingFlag::undo(Token token) {
  const bool wasSet = *this;
  temporary_.erase(token);
  notifyIfCleared(wasSet);
}

void ClosingFlag::notifyIfCleared(bool wasSet) {
  if (wasSet && !*this && onCleared_) onCleared_();
}

}  // namespace krw
