#include "tests/support/png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace racetrack::testing {

namespace {

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::runtime_error("PNG: cut short");
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::uint32_t PngImage::rgb(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel off the picture");
  const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

PngImage decode_png(const std::string& bytes) {
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.compare(0, 8, kSignature) != 0) throw std::runtime_error("PNG: no signature");

  PngImage image;
  int colour_type = -1;
  std::string compressed;
  for (std::size_t at = 8;;) {
    std::uint32_t length = big_endian(bytes, at);
    if (at + 12 + length > bytes.size()) throw std::runtime_error("PNG: chunk cut short");
    std::string type = bytes.substr(at + 4, 4);
    std::string data = bytes.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR") {
      image.width = static_cast<int>(big_endian(data, 0));
      image.height = static_cast<int>(big_endian(data, 4));
      int depth = static_cast<std::uint8_t>(data.at(8));
      colour_type = static_cast<std::uint8_t>(data.at(9));
      int interlace = static_cast<std::uint8_t>(data.at(12));
      if (depth != 8 || interlace != 0 ||
          (colour_type != 0 && colour_type != 2 && colour_type != 4 && colour_type != 6)) {
        throw std::runtime_error("PNG: unsupported format");
      }
    } else if (type == "IDAT") {
      compressed += data;
    } else if (type == "IEND") {
      break;
    }
  }
  if (colour_type < 0) throw std::runtime_error("PNG: no header");

  const int channels = colour_type == 0 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
  const std::size_t stride = std::size_t(image.width) * channels;
  std::string raw((stride + 1) * image.height, '\0');
  uLongf raw_size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                 reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    throw std::runtime_error("PNG: bad image data");
  }

  // Undo each row's filter; a is the byte one pixel to the left, b the byte
  // above, c the byte above and to the left.
  std::vector<std::uint8_t> pixels(stride * image.height);
  for (int y = 0; y < image.height; ++y) {
    int filter = static_cast<std::uint8_t>(raw[y * (stride + 1)]);
    const char* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &pixels[y * stride];
    const std::uint8_t* above = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      int a = i >= std::size_t(channels) ? out[i - channels] : 0;
      int b = above ? above[i] : 0;
      int c = above && i >= std::size_t(channels) ? above[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          predictor = 0;
          break;
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4:
          predictor = paeth(a, b, c);
          break;
        default:
          throw std::runtime_error("PNG: bad filter");
      }
      out[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(in[i]) + predictor);
    }
  }

  image.rgba.resize(std::size_t(image.width) * image.height * 4);
  for (std::size_t p = 0; p < std::size_t(image.width) * image.height; ++p) {
    const std::uint8_t* in = &pixels[p * channels];
    std::uint8_t* out = &image.rgba[p * 4];
    if (channels <= 2) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = channels == 2 ? in[1] : 255;
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return image;
}

}  // namespace racetrack::testing
