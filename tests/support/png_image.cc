/*
 * Decodes PNG bytes in libpng's two steps, begin for the size and finish for the pixels, and reads
 * single colours back.
 */
#include "tests/support/png_image.h"

#include <png.h>

#include <stdexcept>

namespace racetrack::testing {

std::uint32_t PngImage::rgb(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel off the picture");
  // In a picture 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 4 = 48.
  const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

PngImage decode_png(const std::string& bytes) {
  // libpng's simplified reading turns any PNG into 8-bit RGBA, alpha not
  // multiplied in.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    throw std::runtime_error(std::string("PNG: ") + png.message);
  }
  // Set before PNG_IMAGE_SIZE, which depends on it: 2 x 3 pixels take 24 bytes.
  png.format = PNG_FORMAT_RGBA;
  PngImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // Row stride 0 packs the rows without padding, as rgb() indexes them.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error("PNG: " + message);
  }
  return image;
}

}  // namespace racetrack::testing
