/*
 * Reads PNG data through libpng and shrinks it while it arrives. pngHeader only picks fields out
 * of the leading bytes; decodePngIntoBox sets up libpng, has readHeader fix the row format,
 * allocates the buffers, and lets readRows average source rows into a cairo surface. The Reading
 * struct, reached through libpng's I/O pointer, gives the callbacks the byte source and a place
 * for the error text. An error jumps back to the setjmp of the helper that is running, which then
 * returns false.
 */
#include "platform/display/PngRows.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/display/Geometry.h"

namespace krw {
namespace {

uint32_t be32(std::string_view b, size_t at) {
  // The casts matter where char is signed: byte 0x80 would otherwise widen to 0xFFFFFF80 and spoil
  // the higher bits.
  return uint32_t{static_cast<uint8_t>(b[at])} << 24 | uint32_t{static_cast<uint8_t>(b[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(b[at + 2])} << 8 | static_cast<uint8_t>(b[at + 3]);
}

struct Reading {
  const ByteReader* read;
  char message[200] = "";
};

void readBytes(png_structp png, png_bytep into, png_size_t n) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  // The reader may give fewer bytes than asked, while libpng needs all n, so this loops until they
  // are in. png_error does not return.
  while (n > 0) {
    const size_t got = (*reading->read)(into, n);
    if (got == 0) png_error(png, "image data ends early");
    into += got;
    n -= got;
  }
}

void onError(png_structp png, png_const_charp message) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  // Copied before the jump, since the text may sit in a stack frame that the jump abandons.
  std::snprintf(reading->message, sizeof reading->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Every kind of PNG as 8-bit RGBA rows; false when libpng stopped with an error. Nothing with a
// destructor lives in this frame, which libpng's errors leave by a long jump.
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  // These transforms bring palette, grey, low-depth and 16-bit images to four bytes per pixel,
  // with alpha 255 where there was none. They must be set before png_read_update_info, which
  // recomputes the row size from them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // The caller's row buffer holds width * 4 bytes, so a row of another size must not be read into
  // it.
  return png_get_rowbytes(png, info) == size_t{*width} * 4;
}

// Source row y into the sums of the output row it falls on; each finished output row is written
// into the surface. Like readHeader, left by a long jump on an error.
bool readRows(png_structp png, png_uint_32 width, png_uint_32 height, int outWidth, int outHeight, png_bytep row,
              uint64_t* sums, const uint32_t* columnOf, const uint32_t* columnCount, unsigned char* out, int stride) {
  if (setjmp(png_jmpbuf(png))) return false;
  int outRow = 0;
  uint32_t rowsIn = 0;
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row, nullptr);
    for (png_uint_32 x = 0; x < width; ++x) {
      const png_bytep p = row + size_t{x} * 4;
      // Weighting colours by alpha keeps the hidden colour of clear pixels out of the mean.
      uint64_t* s = sums + size_t{columnOf[x]} * 4;
      const uint32_t a = p[3];
      s[0] += p[0] * a;  // premultiplied, in 255ths
      s[1] += p[1] * a;
      s[2] += p[2] * a;
      s[3] += a;
    }
    ++rowsIn;
    // The output row that the next source row falls on. Height 5 into 2 gives 0, 0, 1, 1, 2 for y
    // = 0 to 4, so output row 0 takes three source rows and row 1 takes two. The last source row
    // yields outHeight, which forces the final output row out.
    const int next = y + 1 == height ? outHeight : static_cast<int>(uint64_t{y + 1} * outHeight / height);
    if (next == outRow) continue;
    auto* target = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(outRow) * stride);
    for (int x = 0; x < outWidth; ++x) {
      uint64_t* s = sums + size_t{static_cast<uint32_t>(x)} * 4;
      // Must not be zero, as it divides below; each output column has a source column as long as
      // the output is no wider than the source.
      const uint64_t n = uint64_t{columnCount[x]} * rowsIn;
      // Rounded mean of n pixels. Colour sums carry an extra factor of 255 from the alpha
      // weighting, so they divide by n * 255 and alpha by n alone: two opaque pixels of red 100
      // and 200 give (76500 + 255) / 510 = 150.
      const auto channel = [&](uint64_t sum, uint64_t scale) {
        return static_cast<uint32_t>((sum + n * scale / 2) / (n * scale));
      };
      target[x] = channel(s[3], 1) << 24 | channel(s[0], 255) << 16 | channel(s[1], 255) << 8 | channel(s[2], 255);
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    outRow = next;
    rowsIn = 0;
  }
  return true;
}

DecodedImage failed(ImageError error, std::string message) {
  DecodedImage out;
  out.error = error;
  out.message = std::move(message);
  return out;
}

}  // namespace

PngHeader pngHeader(std::string_view bytes) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height, depth, colour, compression,
  // filter, interlace.
  if (bytes.size() < 29 || bytes.substr(12, 4) != "IHDR") return {};
  // Masking the top bit keeps both sizes from turning negative as int.
  return {static_cast<int>(be32(bytes, 16) & 0x7FFFFFFF), static_cast<int>(be32(bytes, 20) & 0x7FFFFFFF),
          bytes[28] != 0};
}

DecodedImage decodePngIntoBox(const ByteReader& read, int boxWidth, int boxHeight) {
  Reading reading{&read};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failed allocations; destroying a null png does nothing.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return failed(ImageError::Corrupt, "no memory for the PNG decoder");
  }
  png_set_read_fn(png, &reading, readBytes);
  png_uint_32 width = 0, height = 0;
  DecodedImage out;
  if (!readHeader(png, info, &width, &height) || width == 0 || height == 0) {
    out = failed(ImageError::Corrupt, reading.message[0] ? reading.message : "PNG header could not be read");
  } else {
    const PixelRect fit = fitInside(width, height, boxWidth, boxHeight);
    // The vectors live in this frame, outside the setjmp helpers, so after an error readRows
    // returns here normally and they are freed.
    std::vector<png_byte> row(size_t{width} * 4);
    std::vector<uint64_t> sums(static_cast<size_t>(fit.width) * 4);
    std::vector<uint32_t> columnOf(width), columnCount(static_cast<size_t>(fit.width));
    // Maps each source column to an output column and counts how many share it: width 5 into 2
    // maps to 0, 0, 0, 1, 1, with counts 3 and 2.
    for (png_uint_32 x = 0; x < width; ++x)
      ++columnCount[columnOf[x] = static_cast<uint32_t>(uint64_t{x} * fit.width / width)];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fit.width, fit.height);
    const bool made = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_flush(surface);
    if (made &&
        readRows(png, width, height, fit.width, fit.height, row.data(), sums.data(), columnOf.data(),
                 columnCount.data(), cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface))) {
      cairo_surface_mark_dirty(surface);
      out.bitmap = Bitmap::adopt(surface);
    } else {
      cairo_surface_destroy(surface);
      out = failed(ImageError::Corrupt, reading.message[0] ? reading.message : "image could not be decoded");
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace krw
