#ifndef RACETRACK_CHECKER_ROUTE_READER_H_
#define RACETRACK_CHECKER_ROUTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/messages.h"
#include "track/route.h"

namespace racetrack {

// The first number of a step that ends the route.
inline constexpr std::int32_t kNoNumber = -2;

// Bytes read from a route file at a time.
inline constexpr std::size_t kRouteChunkSize = std::size_t{1} << 16;

// Reads the steps of a route file, or of its bytes in memory, one at a time, step after step of the form
// "%d,%d" (the second number is the negated y-acceleration), holding only one
// chunk of the file. The route ends at the end of the text (a byte 26 ends
// it too), where no first number can be read, or at a first number of -2.
// A step whose second number is missing takes the second number of the step
// before it (0 for the first step).
class RouteScanner {
 public:
  enum class Next { kStep, kEnd, kOutOfRange };

  // chunk_size is the number of bytes asked of each read; at least 1.
  explicit RouteScanner(std::size_t chunk_size = kRouteChunkSize);
  ~RouteScanner();
  RouteScanner(const RouteScanner&) = delete;
  RouteScanner& operator=(const RouteScanner&) = delete;

  // Opens the named file as text; false when it cannot be opened.
  bool open(const char* path);

  // Scans these bytes instead of a file, chunk by chunk as a file holding
  // them is read. The bytes must outlive the scan.
  void open_bytes(std::string_view bytes);

  // Scans the next step into step (kStep), or tells that the route has ended
  // (kEnd) or that a number of the step is not -1, 0 or 1 (kOutOfRange); the
  // scan is over after either of these.
  Next next(Acceleration& step);

  // Scans steps into steps[0..] as next() does, until capacity of them are
  // scanned or the route ends, and returns how many it scanned. When fewer
  // than capacity, end is set to kEnd or kOutOfRange.
  std::size_t next_steps(Acceleration* steps, std::size_t capacity, Next& end);

  // True when a read error cut the text short: the steps scanned are then not
  // the route.
  bool failed() const { return failed_; }

 private:
  bool refill();
  int peek();
  bool scan_number(std::int64_t& number);

  std::FILE* file_ = nullptr;
  std::string_view bytes_;  // what open_bytes gave and is not yet in the buffer
  std::size_t chunk_size_;
  // chunk_size_ bytes and a zero byte behind the last one read, which stops
  // every scanning loop at the end of the data.
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* pos_;
  const unsigned char* end_;
  std::int64_t second_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// Fills the route from the named route file, read by RouteScanner. Fails when
// the file cannot be opened or read, when a number is not -1, 0 or 1 (the
// route then holds the steps before it), or when memory for the steps runs
// out. When the file cannot be opened the route is untouched.
[[nodiscard]] Failure read_route(Route& route, const char* path,
                                 std::size_t chunk_size = kRouteChunkSize);

// Fills the route from the bytes of a route file held in memory, with the
// result and the steps read_route gives on a file of these bytes.
[[nodiscard]] Failure read_route_bytes(Route& route, std::string_view bytes,
                                       std::size_t chunk_size = kRouteChunkSize);

}  // namespace racetrack

#endif  // RACETRACK_CHECKER_ROUTE_READER_H_
