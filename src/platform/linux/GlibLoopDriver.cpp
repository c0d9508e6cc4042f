#include "platform/linux/GlibLoopDriver.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>

namespace krw {

namespace {

// The source that falls due at the next deadline; GLib waits for its ready time.
struct DueSource {
  GSource base;
  GlibLoopDriver* driver;
};

}  // namespace

struct GlibCallbacks {
  static gboolean dispatchDue(GSource* source, GSourceFunc, gpointer) {
    // Each source is armed again by whoever wakes it: the round re-arms the deadline's source,
    // another thread the wake source.
    g_source_set_ready_time(source, -1);
    reinterpret_cast<DueSource*>(source)->driver->onDue();
    return G_SOURCE_CONTINUE;
  }
  static gboolean socketReady(gint fd, GIOCondition condition, gpointer self) {
    static_cast<GlibLoopDriver*>(self)->onSocket(fd, condition);
    return G_SOURCE_CONTINUE;
  }
};

namespace {

// Below GTK's layout and drawing: a core that keeps posting work would otherwise freeze the
// window, since GLib runs nothing of a lower priority while a higher one is ready.
constexpr int kCorePriority = G_PRIORITY_DEFAULT_IDLE;

GSourceFuncs dueFuncs = {nullptr, nullptr, &GlibCallbacks::dispatchDue, nullptr, nullptr, nullptr};

int curlEvents(int condition) {
  int events = 0;
  if (condition & (G_IO_IN | G_IO_HUP)) events |= CurlHttpClient::Readable;
  if (condition & G_IO_OUT) events |= CurlHttpClient::Writable;
  if (condition & (G_IO_ERR | G_IO_NVAL)) events |= CurlHttpClient::Failed;
  return events;
}

}  // namespace

GSource* GlibLoopDriver::attachDueSource() {
  GSource* source = g_source_new(&dueFuncs, sizeof(DueSource));
  reinterpret_cast<DueSource*>(source)->driver = this;
  g_source_set_priority(source, kCorePriority);
  g_source_attach(source, nullptr);
  return source;
}

GlibLoopDriver::GlibLoopDriver(EventLoop& loop, CurlHttpClient& http)
    : loop_(loop), http_(http), due_(attachDueSource()), threadWake_(attachDueSource()) {
  loop_.setWakeHook([this] {
    if (!inRound_) arm();
  });
  // GLib's ready time may be set from any thread; it wakes the context's poll.
  loop_.setThreadWakeHook([source = threadWake_] { g_source_set_ready_time(source, 0); });
  http_.setWatchHook([this] {
    if (!inRound_) finishRound();
  });
  finishRound();
}

GlibLoopDriver::~GlibLoopDriver() {
  loop_.setWakeHook(nullptr);
  loop_.setThreadWakeHook(nullptr);
  http_.setWatchHook(nullptr);
  while (!watches_.empty()) dropWatch(watches_.begin());
  for (GSource* source : {due_, threadWake_}) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

void GlibLoopDriver::onDue() {
  inRound_ = true;
  if (auto curlDue = http_.nextTimeoutMs(); curlDue && *curlDue == 0) http_.onTimeout();
  loop_.runDue();
  inRound_ = false;
  finishRound();
}

void GlibLoopDriver::onSocket(int fd, int condition) {
  inRound_ = true;
  http_.onSocketReady(fd, curlEvents(condition));
  inRound_ = false;
  finishRound();
}

void GlibLoopDriver::finishRound() {
  syncWatches();
  arm();
  if (roundHook_) roundHook_();
}

void GlibLoopDriver::arm() {
  std::optional<int64_t> waitUs;
  if (auto next = loop_.nextDeadlineUs()) waitUs = std::max<int64_t>(0, *next - loop_.nowUs());
  if (auto curlDue = http_.nextTimeoutMs()) waitUs = std::min(waitUs.value_or(INT64_MAX), *curlDue * 1000);
  g_source_set_ready_time(due_, waitUs ? g_get_monotonic_time() + *waitUs : -1);
}

void GlibLoopDriver::syncWatches() {
  std::map<int, int> wanted;
  for (const auto& s : http_.watchedSockets()) {
    wanted[s.fd] = (s.read ? G_IO_IN | G_IO_HUP : 0) | (s.write ? G_IO_OUT : 0) | G_IO_ERR;
  }
  for (auto it = watches_.begin(); it != watches_.end();) {
    auto want = wanted.find(it->first);
    if (want == wanted.end() || want->second != it->second.condition) {
      dropWatch(it++);
    } else {
      wanted.erase(want);
      ++it;
    }
  }
  for (const auto& [fd, condition] : wanted) {
    GSource* source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(condition));
    g_source_set_callback(source, G_SOURCE_FUNC(&GlibCallbacks::socketReady), this, nullptr);
    g_source_set_priority(source, kCorePriority);
    g_source_attach(source, nullptr);
    watches_.emplace(fd, Watch{source, condition});
  }
}

void GlibLoopDriver::dropWatch(std::map<int, Watch>::iterator it) {
  g_source_destroy(it->second.source);
  g_source_unref(it->second.source);
  watches_.erase(it);
}

}  // namespace krw
