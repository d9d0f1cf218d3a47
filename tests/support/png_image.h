#ifndef RACETRACK_TESTS_SUPPORT_PNG_IMAGE_H_
#define RACETRACK_TESTS_SUPPORT_PNG_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace racetrack::testing {

// A decoded picture, 8-bit RGBA, rows top first.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes per pixel

  // The pixel's colour as 0xRRGGBB; requires the pixel inside the picture.
  std::uint32_t rgb(int x, int y) const;
  std::uint8_t alpha(int x, int y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// Decodes PNG bytes (with libpng). Throws std::runtime_error on bytes that are
// not a whole PNG file.
PngImage decode_png(const std::string& bytes);

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_PNG_IMAGE_H_
