#include "platform/loop/Timers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace krw {

namespace {

// About 30,000 years: a longer delay, an infinite one included, waits this long rather than
// overflowing the clock's microseconds and falling due at once.
constexpr double kLongestDelay = 1e12;

double usableDelay(double amount) { return std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, kLongestDelay); }

}  // namespace

DelayedCall::DelayedCall(EventLoop& loop, FrameClock& frames, Unit unit, double amount, int repeatCount, Task task)
    : loop_(loop),
      frames_(frames),
      unit_(unit),
      amount_(usableDelay(amount)),
      repeatCount_(repeatCount),
      task_(std::move(task)) {}

DelayedCall::~DelayedCall() { disarm(); }

void DelayedCall::start() {
  state_ = State::Pending;
  armedAtUs_ = loop_.nowUs();
  arm(amount_);
}

void DelayedCall::arm(double remaining) {
  // The armed closure holds the call alive; disarm() drops it.
  auto self = shared_from_this();
  if (unit_ == Unit::Seconds) {
    deadlineUs_ = loop_.nowUs() + static_cast<int64_t>(std::llround(remaining * 1e6));
    timer_ = loop_.at(deadlineUs_, [self] { self->onDue(); });
  } else {
    framesLeft_ = remaining;
    frameListener_ = frames_.listen([self] {
      if (--self->framesLeft_ <= 0) self->onDue();
    });
  }
}

void DelayedCall::disarm() {
  // Clear the ids first: cancelling drops the armed closure, which may hold the last reference.
  const auto timer = std::exchange(timer_, 0);
  const auto listener = std::exchange(frameListener_, 0);
  if (timer) loop_.cancel(timer);
  if (listener) frames_.unlisten(listener);
}

double DelayedCall::remaining() const {
  if (unit_ == Unit::Frames) return framesLeft_;
  return std::max<int64_t>(0, deadlineUs_ - loop_.nowUs()) / 1e6;
}

void DelayedCall::onDue() {
  auto keep = shared_from_this();  // the task may drop the last outside handle
  disarm();
  ++fired_;
  const bool again = repeatCount_ < 0 || fired_ < repeatCount_;
  if (again) {
    arm(amount_);
  } else {
    state_ = State::Done;
  }
  Task task = task_;  // the task may restart or kill this call
  if (task) task();
}

void DelayedCall::kill() {
  disarm();
  state_ = State::Done;
}

void DelayedCall::retire() {
  retired_ = true;
  kill();
}

void DelayedCall::pause() {
  if (state_ != State::Pending) return;
  pausedRemaining_ = remaining();
  disarm();
  state_ = State::Paused;
}

void DelayedCall::resume() {
  if (state_ != State::Paused) return;
  state_ = State::Pending;
  arm(pausedRemaining_);
}

void DelayedCall::restart() {
  if (retired_) return;
  disarm();
  fired_ = 0;
  state_ = State::Pending;
  armedAtUs_ = loop_.nowUs();
  arm(amount_);
}

void DelayedCall::complete() {
  if (state_ == State::Done) return;
  auto keep = shared_from_this();
  disarm();
  state_ = State::Done;
  ++fired_;
  Task task = task_;
  if (task) task();
}

void DelayedCall::endPeriodNow() {
  if (state_ == State::Pending) onDue();
}

void DelayedCall::retime(double seconds) {
  if (state_ != State::Pending || unit_ != Unit::Seconds || repeatCount_ != 0 || !std::isfinite(seconds)) return;
  const int64_t due = armedAtUs_ + static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1e6));
  if (due <= loop_.nowUs()) {
    complete();
    return;
  }
  disarm();
  arm((due - loop_.nowUs()) / 1e6);
}

Delay Timers::make(DelayedCall::Unit unit, double amount, int repeat, Task task) {
  auto d = std::make_shared<DelayedCall>(loop_, frames_, unit, amount, repeat, std::move(task));
  own(d);
  d->start();
  return d;
}

void Timers::own(const Delay& call) {
  if (made_.size() >= sweepAt_) {
    std::erase_if(made_, [](const auto& made) { return made.expired(); });
    sweepAt_ = std::max<size_t>(64, made_.size() * 2);
  }
  made_.push_back(call);
}

void Timers::killAll() {
  // A killed call's task may hold the last of something whose going makes another call.
  while (!made_.empty()) {
    auto made = std::move(made_);
    made_.clear();
    for (const auto& weak : made)
      if (auto call = weak.lock()) call->retire();
  }
}

Delay Timers::delayedCall(double seconds, Task task) {
  return make(DelayedCall::Unit::Seconds, seconds, 0, std::move(task));
}

Delay Timers::delayedCallFrames(int frames, Task task) {
  return make(DelayedCall::Unit::Frames, std::max(1, frames), 0, std::move(task));
}

Delay Timers::repeatCall(double periodSeconds, Task task, int count) {
  // A zero period would fire for ever within one loop round.
  periodSeconds = std::isfinite(periodSeconds) ? std::max(periodSeconds, 0.001) : 0.001;
  return make(DelayedCall::Unit::Seconds, periodSeconds, count > 0 ? count : -1, std::move(task));
}

}  // namespace krw
