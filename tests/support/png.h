// The pixels of a PNG image, as a browser's screenshot writes it: 8 bits a channel, RGB or RGBA,
// not interlaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally::testing {

struct Pixel {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Pixel&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;  // row by row
  const Pixel& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Nothing for a file that is not such an image.
std::optional<Image> ReadPng(const std::string& bytes);

}  // namespace tally::testing
