#include "platform/display/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/display/ImageStream.h"
#include "platform/display/PixbufConvert.h"
#include "platform/display/PngRows.h"

namespace krw {
namespace {

// Beyond these a picture would need hundreds of megabytes; it is refused before any pixel
// memory is taken.
constexpr int64_t kMaxPixels = 40'000'000;
constexpr int kMaxSide = 16384;
constexpr uintmax_t kMaxFileBytes = 256 << 20;
constexpr size_t kFeedPieceBytes = 256 << 10;
// The GIF decoder moves what it has not parsed yet to the front of its buffer after every block
// and redraws the frame it is in after every write: small pieces for small frames, larger ones
// for large frames keep both costs low.
constexpr size_t kFirstGifPieceBytes = 16 << 10;

bool tooLarge(int width, int height) {
  return width > kMaxSide || height > kMaxSide || static_cast<int64_t>(width) * height > kMaxPixels;
}

bool isGif(const char* type) { return type && std::string_view(type) == "gif"; }

struct Loader {
  GdkPixbufLoader* loader = nullptr;
  const char* type = nullptr;
  int maxWidth = 0;
  int maxHeight = 0;
  bool tooLarge = false;
  size_t pieceBytes = kFeedPieceBytes;
  ImageError error = ImageError::None;
  std::string message;

  ~Loader() {
    if (loader) g_object_unref(loader);
  }
  bool ok() const { return error == ImageError::None; }
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* run = static_cast<Loader*>(data);
  if (tooLarge(width, height)) {
    run->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // makes the decoder stop with an error
    return;
  }
  if (isGif(run->type))
    run->pieceBytes = std::clamp<size_t>(static_cast<size_t>(width) * height / 4, kFirstGifPieceBytes, kFeedPieceBytes);
  if (run->maxWidth > 0 && run->maxHeight > 0 && (width > run->maxWidth || height > run->maxHeight)) {
    const PixelRect fit = fitInside(width, height, run->maxWidth, run->maxHeight);
    gdk_pixbuf_loader_set_size(loader, fit.width, fit.height);
  }
}

// What the decoder reads: its kind, whether it runs to its end marker and a PNG's header, all
// taken from the whole bytes, and the bytes themselves, read from their start.
struct Source {
  const char* type = nullptr;
  bool complete = false;
  PngHeader png;
  ByteReader read;
};

Source fromBytes(std::string_view bytes) {
  Source source{imageType(bytes), false, pngHeader(bytes),
                [bytes, at = size_t{0}](unsigned char* into, size_t n) mutable {
                  n = std::min(n, bytes.size() - at);
                  std::memcpy(into, bytes.data() + at, n);
                  at += n;
                  return n;
                }};
  source.complete = imageStreamComplete(source.type, bytes);
  return source;
}

bool writeAll(const ByteReader& read, Loader& run, GError** err) {
  std::vector<unsigned char> piece(kFeedPieceBytes);
  while (const size_t n = read(piece.data(), run.pieceBytes))
    if (!gdk_pixbuf_loader_write(run.loader, piece.data(), n, err)) return false;
  return true;
}

// Feeds the source to the decoder of its kind; the result stays in run.loader. The kind is
// taken from the first bytes, never from a name, and only among the kinds a player shows, so
// no other decoder ever sees downloaded bytes.
void load(Loader& run, const Source& source) {
  const char* type = run.type = source.type;
  if (!type) {
    run.error = ImageError::UnknownType;
    run.message = "unknown image type";
    return;
  }
  GError* err = nullptr;
  run.loader = gdk_pixbuf_loader_new_with_type(type, &err);
  if (!run.loader) {
    run.error = ImageError::UnknownType;
    run.message = err ? err->message : "no decoder for this image type";
    g_clear_error(&err);
    return;
  }
  g_signal_connect(run.loader, "size-prepared", G_CALLBACK(onSizePrepared), &run);
  if (isGif(type)) run.pieceBytes = kFirstGifPieceBytes;
  bool ok = writeAll(source.read, run, &err);
  // The loader must be closed in every case; only the first error is kept.
  ok = gdk_pixbuf_loader_close(run.loader, ok ? &err : nullptr) && ok;
  if (run.tooLarge) {
    run.error = ImageError::TooLarge;
    run.message = "image too large";
  } else if (!ok) {
    run.error = ImageError::Corrupt;
    run.message = err ? err->message : "image could not be decoded";
  } else if (!source.complete) {
    run.error = ImageError::Corrupt;
    run.message = "image data ends early";
  }
  g_clear_error(&err);
}

// The whole file, read through in, which stays open for a second pass.
std::string readFile(std::ifstream& in, const std::string& path, ImageError& error, std::string& message) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  const uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
  if (!regular || ec) {
    error = ImageError::Unreadable;
    message = "cannot read " + path;
    return {};
  }
  if (size > kMaxFileBytes) {
    error = ImageError::TooLarge;
    message = "image file too large";
    return {};
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  in.open(path, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    error = ImageError::Unreadable;
    message = "cannot read " + path;
    return {};
  }
  return bytes;
}

// The open file again from its start.
ByteReader readAgain(std::ifstream& in) {
  in.clear();
  in.seekg(0);
  return [&in](unsigned char* into, size_t n) {
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in.gcount());
  };
}

using AnimationHandle = std::shared_ptr<GdkPixbufAnimation>;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the frame iterator only takes the old time type
    GTimeVal
    atMs(int64_t ms) {
  return GTimeVal{static_cast<glong>(ms / 1000), static_cast<glong>((ms % 1000) * 1000)};
}

// Start of each frame and its delay, as the decoder times them (it adjusts odd delays).
void frameTimes(GdkPixbufAnimation* anim, size_t count, std::vector<int64_t>& starts, std::vector<int>& delays) {
  GTimeVal t = atMs(0);
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &t);
  int64_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
    if (delay <= 0) break;
    starts.push_back(at);
    delays.push_back(delay);
    at += delay;
    t = atMs(at);
    gdk_pixbuf_animation_iter_advance(iter, &t);
  }
  g_object_unref(iter);
}

BitmapPtr composeFrame(GdkPixbufAnimation* anim, int64_t startMs) {
  GTimeVal t = atMs(0);
  GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &t);
  t = atMs(startMs);
  gdk_pixbuf_animation_iter_advance(iter, &t);
  BitmapPtr frame = bitmapFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter));
  g_object_unref(iter);
  return frame;
}
G_GNUC_END_IGNORE_DEPRECATIONS

AnimationPtr framesOf(const AnimationHandle& anim, size_t count) {
  std::vector<int64_t> starts;
  std::vector<int> delays;
  frameTimes(anim.get(), count, starts, delays);
  return Animation::make(gdk_pixbuf_animation_get_width(anim.get()), gdk_pixbuf_animation_get_height(anim.get()),
                         std::move(delays), [anim, starts](size_t i) { return composeFrame(anim.get(), starts[i]); });
}

}  // namespace

namespace {

// A PNG larger than the box whose rows come in order goes straight into the box, row by row.
bool scaledRowByRow(const Source& source, int maxWidth, int maxHeight) {
  const PngHeader& png = source.png;
  return source.type && std::string_view(source.type) == "png" && source.complete && !png.interlaced && maxWidth > 0 &&
         maxHeight > 0 && (png.width > maxWidth || png.height > maxHeight) && !tooLarge(png.width, png.height);
}

DecodedImage decodeStill(const Source& source, int maxWidth, int maxHeight) {
  if (scaledRowByRow(source, maxWidth, maxHeight)) return decodePngIntoBox(source.read, maxWidth, maxHeight);
  Loader run;
  run.maxWidth = maxWidth;
  run.maxHeight = maxHeight;
  load(run, source);
  DecodedImage out;
  if (run.ok()) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(run.loader);
    out.bitmap = bitmapFromPixbuf(pixbuf, maxWidth, maxHeight);
    if (!out.bitmap) {
      run.error = ImageError::Corrupt;
      run.message = "image has no pixels";
    }
  }
  out.error = run.error;
  out.message = std::move(run.message);
  return out;
}

}  // namespace

DecodedImage decodeImage(std::string_view bytes, int maxWidth, int maxHeight) {
  return decodeStill(fromBytes(bytes), maxWidth, maxHeight);
}

// The file's bytes are checked whole and let go before the decoder reads the file again in
// pieces, so that they are never held beside the decoder's pixels (a large PNG is decoded at
// its full size before it is scaled).
DecodedImage decodeImageFile(const std::string& path, int maxWidth, int maxHeight) {
  DecodedImage out;
  std::ifstream in;
  Source source;
  {
    const std::string bytes = readFile(in, path, out.error, out.message);
    if (out.error != ImageError::None) return out;
    source = fromBytes(bytes);
  }
  source.read = readAgain(in);
  return decodeStill(source, maxWidth, maxHeight);
}

DecodedAnimation decodeAnimation(std::string_view bytes) {
  Loader run;
  load(run, fromBytes(bytes));
  DecodedAnimation out;
  if (run.ok()) {
    GdkPixbufAnimation* raw = gdk_pixbuf_loader_get_animation(run.loader);
    const size_t frames = isGif(run.type) ? gifFrameCount(bytes) : 0;
    if (raw && !gdk_pixbuf_animation_is_static_image(raw) && frames > 1) {
      out.animation = framesOf(AnimationHandle(GDK_PIXBUF_ANIMATION(g_object_ref(raw)), g_object_unref), frames);
    } else {
      out.animation = Animation::still(bitmapFromPixbuf(gdk_pixbuf_loader_get_pixbuf(run.loader)));
    }
    if (!out.animation) {
      run.error = ImageError::Corrupt;
      run.message = "animation has no frames";
    }
  }
  out.error = run.error;
  out.message = std::move(run.message);
  return out;
}

DecodedAnimation decodeAnimationFile(const std::string& path) {
  DecodedAnimation out;
  std::ifstream in;
  const std::string bytes = readFile(in, path, out.error, out.message);
  return out.error == ImageError::None ? decodeAnimation(bytes) : out;
}

}  // namespace krw
