#include "checker/route_reader.h"

#include <cstring>
#include <new>

#include "base/platform.h"

namespace racetrack {

namespace {

// The space, horizontal tab, line feed, vertical tab, form feed and carriage
// return. A carriage return before a line feed is white space as the line
// feed is, so the scanner need not drop it.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// '+' or '-' (43 and 45) in one comparison.
bool is_sign(int c) { return ((c - '+') & ~2) == 0; }

// Any magnitude above the 32-bit range is held as this, which is enough to
// tell that it is out of range.
constexpr std::int64_t kBeyondRange = std::int64_t{1} << 33;

constexpr int kEnd = -1;

enum class InChunk { kNumber, kNoNumber, kAtEnd };

// Scans one "%d" from p within the bytes at hand, which end at `end` with a
// zero byte: kAtEnd when the scan reached `end`, where the bytes of the next
// chunk could change what it reads.
[[gnu::always_inline]] inline InChunk number_in_chunk(const unsigned char*& p,
                                                      const unsigned char* end,
                                                      std::int64_t& number) {
  while (is_space(*p)) ++p;
  // The zero byte at `end` is neither sign nor digit, so the end of the chunk
  // is looked for only where no number follows.
  bool negative = *p == '-';
  if (is_sign(*p)) ++p;
  if (!is_digit(*p)) return p == end ? InChunk::kAtEnd : InChunk::kNoNumber;
  std::int64_t value = *p++ - '0';
  for (; is_digit(*p); ++p) {
    if (value < kBeyondRange) value = value * 10 + (*p - '0');
  }
  if (p == end) return InChunk::kAtEnd;
  number = negative ? -value : value;
  return InChunk::kNumber;
}

}  // namespace

RouteScanner::RouteScanner(std::size_t chunk_size)
    : chunk_size_(chunk_size < 1 ? 1 : chunk_size),
      buffer_(new unsigned char[chunk_size_ + 1]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {
  buffer_[0] = 0;
}

RouteScanner::~RouteScanner() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RouteScanner::open(const char* path) {
  file_ = platform::open_file(path, "rb");
  return file_ != nullptr;
}

void RouteScanner::open_bytes(std::string_view bytes) { bytes_ = bytes; }

// Reads the next chunk; false at the end of the file, with the scan position
// on the zero byte of an empty buffer.
//
// A byte 26 ends the text, and it needs no search: it is neither white space
// nor part of a number, so the scan stops on it, the route ends there, and
// nothing after it is read.
bool RouteScanner::refill() {
  unsigned char* data = buffer_.get();
  std::size_t n = 0;
  if (!ended_ && file_ == nullptr) {
    // Bytes in memory are copied a chunk at a time, so that the zero byte
    // can stand behind them as behind a chunk of a file.
    n = bytes_.size() < chunk_size_ ? bytes_.size() : chunk_size_;
    if (n != 0) std::memcpy(data, bytes_.data(), n);
    bytes_.remove_prefix(n);
    if (n == 0) ended_ = true;
  } else if (!ended_) {
    n = std::fread(data, 1, chunk_size_, file_);
    if (n == 0) {
      if (std::ferror(file_)) failed_ = true;
      ended_ = true;
    }
  }
  data[n] = 0;
  pos_ = data;
  end_ = data + n;
  return n > 0;
}

// The byte at the scan position, or kEnd at the end of the text.
int RouteScanner::peek() {
  if (pos_ == end_ && !refill()) return kEnd;
  return *pos_;
}

// Scans one "%d": white space, an optional sign, then decimal digits. On
// success stores the number and returns true. Otherwise returns false, having
// consumed the white space and any sign, and leaves the byte that did not fit
// unread. The loops stop at the zero byte behind the data; only there is the
// next chunk read.
bool RouteScanner::scan_number(std::int64_t& number) {
  for (;;) {
    while (is_space(*pos_)) ++pos_;
    if (pos_ != end_ || !refill()) break;
  }
  bool negative = false;
  int c = *pos_;
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++pos_;
    c = peek();
  }
  if (!is_digit(c)) return false;
  std::int64_t value = 0;
  for (;;) {
    for (; is_digit(*pos_); ++pos_) {
      if (value < kBeyondRange) value = value * 10 + (*pos_ - '0');
    }
    if (pos_ != end_ || !refill()) break;
  }
  number = negative ? -value : value;
  return true;
}

// Scans a whole step from p within the bytes at hand, which end at `end`:
// false when the step reaches the end of them, where the next chunk could
// change what it reads.
[[gnu::always_inline]] inline bool step_in_chunk(const unsigned char*& p, const unsigned char* end,
                                                 std::int64_t& first, std::int64_t& second) {
  const unsigned char* q = p;
  std::int64_t next_second = second;
  InChunk got = number_in_chunk(q, end, first);
  if (got == InChunk::kAtEnd) return false;
  if (got == InChunk::kNumber && *q == ',') {
    ++q;
    if (number_in_chunk(q, end, next_second) == InChunk::kAtEnd) return false;
  }
  p = q;
  second = next_second;
  return true;
}

RouteScanner::Next RouteScanner::next(Acceleration& step) {
  std::int64_t first = kNoNumber;
  // Most steps lie within one chunk; the step that runs into the end of the
  // chunk is scanned again from its start, reading on where needed.
  if (!step_in_chunk(pos_, end_, first, second_)) {
    first = kNoNumber;
    if (scan_number(first) && peek() == ',') {
      ++pos_;
      scan_number(second_);
    }
  }
  if (first == kNoNumber) return Next::kEnd;
  if (!is_unit(first) || !is_unit(second_)) return Next::kOutOfRange;
  step = Acceleration{static_cast<std::int32_t>(first), static_cast<std::int32_t>(-second_)};
  return Next::kStep;
}

std::size_t RouteScanner::next_steps(Acceleration* steps, std::size_t capacity, Next& end) {
  // The scan position and the second number stay in locals while the steps
  // lie within the chunk.
  const unsigned char* p = pos_;
  const unsigned char* chunk_end = end_;
  std::int64_t second = second_;
  std::size_t n = 0;
  while (n < capacity) {
    std::int64_t first = kNoNumber;
    if (!step_in_chunk(p, chunk_end, first, second)) {
      pos_ = p;
      second_ = second;
      end = next(steps[n]);
      if (end != Next::kStep) return n;
      ++n;
      p = pos_;
      chunk_end = end_;
      second = second_;
      continue;
    }
    if (first == kNoNumber) {
      end = Next::kEnd;
      break;
    }
    if (!is_unit(first) || !is_unit(second)) {
      end = Next::kOutOfRange;
      break;
    }
    steps[n++] = Acceleration{static_cast<std::int32_t>(first), static_cast<std::int32_t>(-second)};
  }
  pos_ = p;
  second_ = second;
  return n;
}

namespace {

// The route an opened scanner reads, and read_route's result on it.
Failure read_all(Route& route, RouteScanner& scanner) {
  route.clear();
  Acceleration step;
  RouteScanner::Next next;
  while ((next = scanner.next(step)) == RouteScanner::Next::kStep) route.push_back(step);
  // A read error cut the file short, so the steps read are not the route.
  if (scanner.failed()) return msg::kRouteOpen;
  if (next == RouteScanner::Next::kOutOfRange) return msg::kBadAcceleration;
  return std::nullopt;
}

}  // namespace

Failure read_route(Route& route, const char* path, std::size_t chunk_size) {
  try {
    RouteScanner scanner(chunk_size);
    if (!scanner.open(path)) return msg::kRouteOpen;
    return read_all(route, scanner);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

Failure read_route_bytes(Route& route, std::string_view bytes, std::size_t chunk_size) {
  try {
    RouteScanner scanner(chunk_size);
    scanner.open_bytes(bytes);
    return read_all(route, scanner);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

}  // namespace racetrack
