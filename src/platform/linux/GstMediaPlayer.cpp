/*
 * Plays video files in a GTK overlay through a GStreamer playbin and turns its bus messages into
 * player events. load() prerolls the file in the paused state; once that brings a first frame,
 * Loaded and Ready are emitted, and from then on play(), pause() and seek() have an effect. A
 * guard weighs errors, frames and the end of the stream to decide whether playback failed. Events
 * are posted to the loop, where a shared flag tells whether the view still exists. Thumbnail jobs
 * run apart from the views and stay in a list until they finish.
 */
#include "platform/linux/GstMediaPlayer.h"

#include <gst/gst.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>

#include "platform/linux/GstSetup.h"
#include "platform/linux/GstThumbnail.h"

namespace krw {
namespace {

constexpr int64_t kProgressEveryUs = 1'000'000;

// The sound output the backend was given; none for the default one.
GstElement* makeAudioSink(const std::string& description) {
  // With null returned the audio-sink property is left unset, and playbin picks the output itself.
  if (description.empty()) return nullptr;
  GError* error = nullptr;
  // TRUE gives the bin ghost pads for its unlinked ends, so that a whole chain of elements can
  // serve as one sink.
  GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (error) {
    std::cerr << "gst: the audio sink \"" << description << "\": " << error->message << "\n";
    g_error_free(error);
  }
  return sink;
}

// GStreamer counts in nanoseconds: 1500000000 gives 1.5. An unknown time is negative there and
// becomes 0.
double seconds(gint64 ns) { return ns > 0 ? static_cast<double>(ns) / GST_SECOND : 0; }

// The gtksink's widget is placed exactly on the view's viewport, whatever size the video has.
gboolean placeChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self);

// One video surface with its own pipeline. The calls only request a state; what the pipeline
// really does comes back as bus messages, and the flags and events follow those.
class GstMediaPlayerView final : public MediaPlayerView {
 public:
  GstMediaPlayerView(EventLoop& loop, GtkOverlay* layers, const MediaPlayerViewSettings& settings,
                     const std::string& audioSink)
      : loop_(loop), layers_(layers), settings_(settings) {
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    gst::limitDecoderThreads(pipeline_);
    GstElement* sink = gst_element_factory_make("gtksink", nullptr);
    g_object_set(sink, "force-aspect-ratio", settings.autoScale ? TRUE : FALSE, nullptr);
    // g_object_get() returns a reference of our own, which destroy() gives back after the overlay
    // has dropped its one.
    g_object_get(sink, "widget", &widget_, nullptr);
    g_object_set(pipeline_, "video-sink", sink, nullptr);
    if (GstElement* audio = makeAudioSink(audioSink)) g_object_set(pipeline_, "audio-sink", audio, nullptr);
    // The first frame that reaches the sink: a file that ends before one does has failed.
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // The probe stays on the sink for every later load and runs on a streaming thread, so guard_
    // has to outlive the running pipeline.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, frameProbe, &guard_, nullptr);
    gst_object_unref(pad);
    paintBlack();
    gtk_overlay_add_overlay(layers_, widget_);
    placement_ = g_signal_connect(layers_, "get-child-position", G_CALLBACK(placeChild), this);
    gtk_widget_show(widget_);
    watch_ = std::make_unique<gst::BusWatch>(pipeline_, [this](GstMessage* m) { onMessage(m); });
  }

  ~GstMediaPlayerView() override { destroy(); }
  GstMediaPlayerView(const GstMediaPlayerView&) = delete;
  GstMediaPlayerView& operator=(const GstMediaPlayerView&) = delete;

  void setListener(std::function<void(const MediaPlayerEvent&)> listener) override { listener_ = std::move(listener); }

  void load(const std::string& fileUrl) override {
    if (destroyed_) return;
    // Going to NULL stops the streaming threads of the former file, so none of its frames can
    // reach the guard after the reset below.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    stopProgress();
    guard_.reset();
    loaded_ = ended_ = playing_ = false;
    const std::string path = fileUrl.rfind("file://", 0) == 0 ? fileUrl.substr(7) : fileUrl;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(pipeline_, "uri", uri ? uri : "", nullptr);
    g_free(uri);
    emit(MediaPlayerEventType::Loading);
    // Prerolled first: the loaded event comes with its first frame, then autoplay starts it.
    // A file that cannot be opened fails here, and its bus reports the same failure: one error.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE &&
        guard_.startFailed(pipeline_, {VideoErrorKind::StreamNotFound, 0, "the file could not be opened"}) ==
            gst::PlaybackGuard::Verdict::Failed)
      failed(guard_.failure());
  }

  void play() override {
    if (destroyed_ || !loaded_ || guard_.failed()) return;
    // At its end the stream has nothing left to play, so it is rewound first.
    if (ended_) restartFromTheBeginning();
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }

  void pause() override {
    if (destroyed_ || !loaded_ || guard_.failed()) return;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  }

  void seek(double to) override {
    if (destroyed_ || !loaded_ || guard_.failed()) return;
    // The flush drops what is already queued, so the jump shows at once. KEY_UNIT goes to a key
    // frame, which is quick but can land somewhat beside the requested time.
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            static_cast<gint64>(to * GST_SECOND));
    // After the end the playback goes on from the new place by itself.
    if (ended_) {
      ended_ = false;
      // playing_ stays true at the end of the stream, so stateChanged() would not report this and
      // the event is sent here.
      if (playing_) emit(MediaPlayerEventType::Playing);
    }
  }

  void setVolume(double volume) override {
    // playbin itself accepts values above 1 and amplifies; the clamp keeps 1.7 at full volume.
    if (!destroyed_) g_object_set(pipeline_, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
  }

  void resize(const Viewport& viewport, bool on) override {
    if (destroyed_) return;
    settings_.viewport = viewport;
    gtk_widget_set_visible(widget_, on && viewport.width > 0 && viewport.height > 0);
    // The new viewport is read only by placeChild(), and the queued resize makes the overlay ask
    // it again.
    gtk_widget_queue_resize(widget_);
  }

  // Runs once, whether called directly or by the destructor. The bus watch goes before the
  // pipeline it listens to, and GStreamer requires the NULL state before the last reference is
  // dropped. The overlay outlives the view, so the signal handler that holds this must be
  // disconnected.
  void destroy() override {
    if (destroyed_) return;
    destroyed_ = true;
    listener_ = nullptr;
    stopProgress();
    watch_.reset();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    g_signal_handler_disconnect(layers_, placement_);
    gtk_container_remove(GTK_CONTAINER(layers_), widget_);
    g_object_unref(widget_);
    *alive_ = false;
  }

  bool destroyed() const override { return destroyed_; }

  double duration() const override {
    gint64 ns = 0;
    return !destroyed_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) ? seconds(ns) : 0;
  }
  double position() const override {
    gint64 ns = 0;
    return !destroyed_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) ? seconds(ns) : 0;
  }

  const Viewport& viewport() const { return settings_.viewport; }
  GtkWidget* widget() const { return widget_; }

 private:
  // Called on a streaming thread for each buffer, so it does no more than tell the guard; OK lets
  // the buffer pass on.
  static GstPadProbeReturn frameProbe(GstPad*, GstPadProbeInfo*, gpointer guard) {
    static_cast<gst::PlaybackGuard*>(guard)->frameDecoded();
    return GST_PAD_PROBE_OK;
  }

  void paintBlack() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { background-color: #000000; }", -1, nullptr);
    // The provider is added to this widget's context alone, so the "*" rule does not colour the
    // rest of the window.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  // Events reach the core on the loop, never inside the call that caused them.
  void emit(MediaPlayerEvent e) {
    // The task may run after the view is gone, so it checks its own copy of the flag before it
    // touches any member.
    loop_.post([this, alive = alive_, e] {
      if (*alive && listener_) listener_(e);
    });
  }
  void emit(MediaPlayerEventType type) {
    MediaPlayerEvent e;
    e.type = type;
    emit(e);
  }

  // Callers come here only on the guard's Failed verdict. The progress timer stops, as nothing
  // more will play.
  void failed(const gst::Failure& failure) {
    stopProgress();
    MediaPlayerEvent e;
    e.type = MediaPlayerEventType::Error;
    e.errorCode = failure.code;
    e.errorDescription = failure.text;
    emit(e);
  }

  void onMessage(GstMessage* m) {
    switch (GST_MESSAGE_TYPE(m)) {
      case GST_MESSAGE_ERROR:
        if (guard_.onError(m) == gst::PlaybackGuard::Verdict::Failed) failed(guard_.failure());
        break;
      case GST_MESSAGE_EOS: ended(); break;
      case GST_MESSAGE_ASYNC_DONE:
        // This message also follows each flushing seek; loaded_ lets only the first one after
        // load() count.
        if (!loaded_ && !guard_.failed()) prerolled();
        break;
      case GST_MESSAGE_STATE_CHANGED:
        // Every element inside the playbin posts its own state changes; only those of the pipeline
        // as a whole matter.
        if (GST_MESSAGE_SRC(m) == GST_OBJECT(pipeline_)) stateChanged(m);
        break;
      default: break;
    }
  }

  void prerolled() {
    if (!guard_.hasFrame()) {
      // Prerolled on the end of the stream: nothing of the file can be shown.
      if (guard_.fail(gst::endedWithoutFrame()) == gst::PlaybackGuard::Verdict::Failed) failed(guard_.failure());
      return;
    }
    loaded_ = true;
    emit(MediaPlayerEventType::Loaded);
    emit(MediaPlayerEventType::Ready);
    if (settings_.autoplay) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }

  void ended() {
    const auto verdict = guard_.onEndOfStream();
    if (verdict == gst::PlaybackGuard::Verdict::Failed) return failed(guard_.failure());
    // A second end of stream is ignored, so Complete is emitted once until a seek, a play or a
    // load clears ended_.
    if (verdict != gst::PlaybackGuard::Verdict::Complete || ended_) return;
    ended_ = true;
    stopProgress();
    emit(MediaPlayerEventType::Complete);
  }

  void stateChanged(GstMessage* m) {
    GstState from, to;
    gst_message_parse_state_changed(m, &from, &to, nullptr);
    // playing_ filters out repeated arrivals in the playing state, so Playing is emitted once per
    // start.
    if (to == GST_STATE_PLAYING && !playing_) {
      playing_ = true;
      if (!ended_) emit(MediaPlayerEventType::Playing);
      scheduleProgress();
    } else if (to == GST_STATE_PAUSED && from == GST_STATE_PLAYING) {
      // Only a step down from playing counts as a stop; the change from READY to PAUSED while a
      // file prerolls emits nothing.
      playing_ = false;
      stopProgress();
      emit(MediaPlayerEventType::Stopped);
    }
  }

  void restartFromTheBeginning() {
    // Cleared first, so that the coming change to the playing state is reported and progress runs
    // again.
    ended_ = false;
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  }

  // The timer fires once and is set anew after each report. Cancelling the old one first keeps a
  // single timer running.
  void scheduleProgress() {
    stopProgress();
    progress_ = loop_.after(kProgressEveryUs, [this, alive = alive_] {
      if (!*alive) return;
      // This timer is spent, so its id is forgotten before stopProgress() could cancel it.
      progress_ = 0;
      if (!playing_ || ended_) return;
      MediaPlayerEvent e;
      e.type = MediaPlayerEventType::Progress;
      e.current = position();
      e.total = duration();
      // Already on the loop here, so the listener is called directly instead of through emit().
      if (listener_) listener_(e);
      scheduleProgress();
    });
  }
  void stopProgress() {
    if (progress_) loop_.cancel(progress_);
    progress_ = 0;
  }

  EventLoop& loop_;
  GtkOverlay* layers_;
  MediaPlayerViewSettings settings_;
  std::function<void(const MediaPlayerEvent&)> listener_;
  GstElement* pipeline_ = nullptr;
  GtkWidget* widget_ = nullptr;
  gulong placement_ = 0;
  std::unique_ptr<gst::BusWatch> watch_;
  gst::PlaybackGuard guard_;
  EventLoop::TimerId progress_ = 0;
  // Shared with posted tasks and timers, which can still read it after the view is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool loaded_ = false;   // prerolled with a first frame
  bool playing_ = false;  // the pipeline is in its playing state
  bool ended_ = false;    // played to the end; a seek or play starts it again
  bool destroyed_ = false;
};

gboolean placeChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self) {
  const auto* view = static_cast<GstMediaPlayerView*>(self);
  // FALSE leaves the overlay's other children to its default placement.
  if (child != view->widget()) return FALSE;
  const Viewport& v = view->viewport();
  *allocation = {v.x, v.y, std::max(v.width, 1), std::max(v.height, 1)};
  return TRUE;
}

}  // namespace

GstMediaPlayer::GstMediaPlayer(EventLoop& loop, bool nativeSupported, std::string audioSink)
    : loop_(loop), nativeSupported_(nativeSupported), audioSink_(std::move(audioSink)) {}

GstMediaPlayer::~GstMediaPlayer() = default;

// Both elements come from plugins that may not be installed, so the registry is asked for each. A
// factory that is found comes with a reference, which has to be released.
bool GstMediaPlayer::supported() const {
  if (!nativeSupported_ || !gst::initialise()) return false;
  for (const char* factory : {"playbin", "gtksink"}) {
    GstElementFactory* found = gst_element_factory_find(factory);
    if (!found) return false;
    gst_object_unref(found);
  }
  return true;
}

// Null means that no video can be shown now: no overlay is set, GStreamer or a plugin is lacking,
// or the window is not mapped.
std::unique_ptr<MediaPlayerView> GstMediaPlayer::createView(const MediaPlayerViewSettings& settings) {
  if (!layers_ || !supported()) return nullptr;
  // A window that is not on screen (the player in the background) gets no view.
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(layers_));
  if (!gtk_widget_get_mapped(window)) return nullptr;
  return std::make_unique<GstMediaPlayerView>(loop_, layers_, settings, audioSink_);
}

void GstMediaPlayer::thumbnail(const std::string& path, int width, int height, double atSeconds,
                               std::function<void(const ArgbImage&)> done, std::function<void()> failed) {
  // Every job ends on the loop; a finished one is dropped there.
  auto finish = [this](GstThumbnail* job) {
    // Posted because the job itself calls this and must not be destroyed during its own call. The
    // pointer serves only to find its entry in the list.
    loop_.post([this, job] { thumbnails_.remove_if([job](const auto& j) { return j.get() == job; }); });
  };
  if (!supported() || width <= 0 || height <= 0) {
    // The refusal is posted too, so failed is not called before thumbnail() has returned.
    loop_.post([failed = std::move(failed)] {
      if (failed) failed();
    });
    return;
  }
  thumbnails_.push_back(std::make_unique<GstThumbnail>(loop_, path, width, height, atSeconds, std::move(done),
                                                       std::move(failed), finish));
}

}  // namespace krw
