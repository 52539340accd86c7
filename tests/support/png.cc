/*
 * Turns the bytes of a PNG into rows of RGB pixels. A walk over the chunks collects the layout and
 * the compressed data, zlib unpacks that data in one call, and the filter of each row is then
 * undone. Rows go from top to bottom and bytes from left to right, because a filter predicts a
 * byte from ones already rebuilt.
 */
#include "support/png.h"

#include <zlib.h>

#include <cstdlib>

namespace tally::testing {

namespace {

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going to a,
// then b. For 10, 20, 15 the estimate is 15, so c wins.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::optional<Image> ReadPng(const std::string& bytes) {
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return std::nullopt;
  Image image;
  int channels = 0;
  std::string compressed;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // Length, type and checksum take 12 bytes around the data. The checksum is skipped, not
    // compared.
    if (at + 12 + length > bytes.size()) return std::nullopt;
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian(bytes, at + 8));
      image.height = static_cast<int>(BigEndian(bytes, at + 12));
      const int depth = static_cast<std::uint8_t>(bytes[at + 16]);
      const int colour = static_cast<std::uint8_t>(bytes[at + 17]);
      const int interlace = static_cast<std::uint8_t>(bytes[at + 20]);
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) return std::nullopt;
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of a single zlib stream, so they are joined before unpacking.
      compressed += bytes.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0) return std::nullopt;
  const std::size_t stride =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
  // Each row has a filter byte before its pixels: 2 by 3 pixels in RGB take (6 + 1) * 3 = 21
  // bytes.
  std::string raw((stride + 1) * static_cast<std::size_t>(image.height), '\0');
  uLongf size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                 reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      size != raw.size()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> previous(stride, 0), line(stride);
  for (int y = 0; y < image.height; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * (stride + 1);
    const int filter = static_cast<std::uint8_t>(raw[start]);
    for (std::size_t x = 0; x < stride; ++x) {
      const int value = static_cast<std::uint8_t>(raw[start + 1 + x]);
      const int a = x >= static_cast<std::size_t>(channels) ? line[x - channels] : 0;
      const int b = previous[x];
      const int c = x >= static_cast<std::size_t>(channels) ? previous[x - channels] : 0;
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
      line[x] = static_cast<std::uint8_t>(value + predicted);
    }
    for (std::size_t x = 0; x < stride; x += static_cast<std::size_t>(channels)) {
      image.pixels.push_back({line[x], line[x + 1], line[x + 2]});
    }
    previous = line;
  }
  return image;
}

}  // namespace tally::testing
