// Reading a PNG file into plain pixels, for tools and tests that compare
// pictures by content rather than by their compressed bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korval {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, not premultiplied, row by row
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool loadPng(const std::string& path, PngImage& out);
bool loadPng(const unsigned char* data, std::size_t size, PngImage& out);

}  // namespace korval
