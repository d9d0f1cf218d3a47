#ifndef RACETRACK_VIEWER_TEXT_WRITER_H_
#define RACETRACK_VIEWER_TEXT_WRITER_H_

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace racetrack {

// Takes a text piece by piece; returns false once it can take no more, which
// ends the writing.
using TextSink = std::function<bool(std::string_view)>;

// Builds the text of the picture and of draw's page: numbers as the picture
// writes them, colours, escaped text and CR LF line ends. With a sink, the
// text is handed on in pieces of about kFlushSize bytes as it grows; without
// one it is kept whole for take().
class TextWriter {
 public:
  static constexpr std::size_t kFlushSize = 1 << 16;

  explicit TextWriter(const TextSink* sink = nullptr) : sink_(sink) {
    if (sink_ != nullptr) text_.reserve(kFlushSize + 4096);
  }

  std::string take() { return std::move(text_); }

  // Hands the text made so far to the sink; false once the sink refused.
  bool flush() {
    if (sink_ != nullptr && !text_.empty()) {
      if (ok_) ok_ = (*sink_)(text_);
      text_.clear();
    }
    return ok_;
  }

  // Flushes once the text has grown to a piece; false once the sink refused.
  bool flush_if_full() { return text_.size() < kFlushSize ? ok_ : flush(); }

  TextWriter& operator<<(std::string_view s) {
    text_ += s;
    return *this;
  }
  TextWriter& operator<<(char c) {
    text_ += c;
    return *this;
  }
  TextWriter& operator<<(int n) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    text_.append(buffer, end);
    return *this;
  }
  TextWriter& operator<<(std::uint64_t n) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    text_.append(buffer, end);
    return *this;
  }
  // Two decimals at most, without trailing zeros.
  TextWriter& operator<<(double d) {
    if (d > -1e9 && d < 1e9 && d == static_cast<int>(d)) return *this << static_cast<int>(d);
    // snprintf rather than std::to_chars: the C++ library of the WebAssembly
    // build has no to_chars for double. Both round exactly, and no locale is
    // set, so the bytes are the same.
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", d);
    if (n < 0 || n >= static_cast<int>(sizeof buffer)) return *this << "0";
    char* last = buffer + n;
    while (last > buffer && last[-1] == '0') --last;
    if (last > buffer && last[-1] == '.') --last;
    if (last == buffer + 2 && buffer[0] == '-' && buffer[1] == '0') return *this << "0";
    text_.append(buffer, last);
    return *this;
  }
  // A colour 0xRRGGBB as "#rrggbb".
  TextWriter& colour(std::uint32_t rgb) {
    static constexpr char kHex[] = "0123456789abcdef";
    text_ += '#';
    for (int shift = 20; shift >= 0; shift -= 4) text_ += kHex[(rgb >> shift) & 0xf];
    return *this;
  }
  // Text content or attribute value with the XML and HTML special characters
  // escaped.
  TextWriter& escaped(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&':
          text_ += "&amp;";
          break;
        case '<':
          text_ += "&lt;";
          break;
        case '>':
          text_ += "&gt;";
          break;
        case '"':
          text_ += "&quot;";
          break;
        default:
          text_ += c;
      }
    }
    return *this;
  }
  // Text whose every line feed becomes CR LF.
  TextWriter& lines(std::string_view s) {
    for (char c : s) {
      if (c == '\n') text_ += '\r';
      text_ += c;
    }
    return *this;
  }
  TextWriter& end_line() {
    text_ += "\r\n";
    flush_if_full();
    return *this;
  }

 private:
  const TextSink* sink_;
  std::string text_;
  bool ok_ = true;
};

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_TEXT_WRITER_H_
