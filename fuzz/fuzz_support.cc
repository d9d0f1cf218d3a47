/*
 * Puts fuzz inputs into a scratch file and works out, on whole texts in memory, what the map, the
 * route and the drive should give. reference_test_line chains the models: map first, then route,
 * then drive, and the first failure becomes the line. The two parsing models expect text already
 * passed through as_text, and reference_drive expects a map without a failure.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace racetrack::fuzz {

ScratchFile::ScratchFile(const char* tag) {
  std::string dir = access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                                  : std::filesystem::temp_directory_path().string();
  // The process id keeps fuzzers running side by side out of each other's files; the tag keeps
  // apart the files of one process.
  path_ = dir + "/racetrack-fuzz-" + std::to_string(getpid()) + "-" + tag;
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

const char* ScratchFile::write(std::string_view bytes) {
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (f == nullptr) fail("cannot create " + path_);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here; it is called
  // after a short write too, so the file is closed either way.
  if (std::fclose(f) != 0 || !ok) fail("cannot write " + path_);
  return path_.c_str();
}

void fail(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string describe(const Failure& f) { return f ? "\"" + std::string(*f) + "\"" : "ok"; }

std::string as_text(std::string_view raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == 26) break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += c;
  }
  return text;
}

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool cell_char(char c) {
  return c != '\0' && std::string_view(".:cxs").find(c) != std::string_view::npos;
}

}  // namespace

ReferenceMap reference_load_map(std::string_view t) {
  ReferenceMap m;
  std::size_t i = 0;
  auto fault = [&m](std::string_view message) {
    m.failure = message;
    return m;
  };

  std::string first;
  for (; i < t.size() && t[i] != '\n'; ++i) {
    char c = lower(t[i]);
    if (blank(c)) continue;
    if (c == 's') {
      if (m.start_x != -1) return fault(msg::kTwoStarts);
      // Blanks are not stored, so the count of cells so far is the column: in " . s" the start is
      // at 1.
      m.start_x = static_cast<int>(first.size());
      m.start_y = 0;
    }
    if (!cell_char(c)) return fault(msg::kUnknownChar);
    first += c;
  }
  if (i < t.size()) ++i;  // its line feed
  if (first.size() > 255) return fault(msg::kMapTooBig);
  m.width = static_cast<int>(first.size());
  if (m.width > 0) {
    m.rows.push_back(first);
    m.height = 1;
  }

  while (i < t.size()) {
    std::string row;
    // With a width above 0, a line feed met here is no cell, so a short row or an empty line after
    // the last row fails as an unknown character.
    while (static_cast<int>(row.size()) < m.width) {
      if (i == t.size()) return fault(msg::kUnknownChar);
      char c = lower(t[i++]);
      if (blank(c)) continue;
      if (c == 's') {
        if (m.start_x != -1) return fault(msg::kTwoStarts);
        m.start_x = static_cast<int>(row.size());
        m.start_y = m.height;
      }
      if (!cell_char(c)) return fault(msg::kUnknownChar);
      row += c;
    }
    while (i < t.size()) {
      char c = t[i++];
      if (c == '\n') break;
      if (!blank(c)) return fault(msg::kNotRectangular);
    }
    m.rows.push_back(row);
    ++m.height;
    if (m.height > 255) return fault(msg::kMapTooBig);
  }
  if (m.start_x == -1) return fault(msg::kNoStart);
  return m;
}

ReferenceRoute reference_read_route(std::string_view t) {
  ReferenceRoute r;
  std::size_t i = 0;
  // Reads white space, a sign and digits; on a miss the sign stays consumed.
  // Magnitudes are held up to 1000, which keeps every value apart that
  // matters: -1, 0, 1, -2 and anything else.
  auto number = [&](long& out) {
    while (i < t.size() && std::string_view(" \t\n\v\f\r").find(t[i]) != std::string_view::npos) {
      ++i;
    }
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size() || t[i] < '0' || t[i] > '9') return false;
    long value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      value = std::min(1000L, value * 10 + (t[i] - '0'));
    }
    out = negative ? -value : value;
    return true;
  };
  // Kept across steps, because a step without a second number reuses the last one: "1,-1" followed
  // by "0" gives the accelerations (1, 1) and (0, 1).
  long second = 0;
  for (;;) {
    long first = -2;
    if (number(first) && i < t.size() && t[i] == ',') {
      ++i;
      number(second);
    }
    // Tested before the range, since -2 would otherwise count as a bad acceleration; a first
    // number that could not be read leaves the same -2.
    if (first == -2) return r;
    if (first < -1 || first > 1 || second < -1 || second > 1) {
      r.failure = msg::kBadAcceleration;
      return r;
    }
    r.steps.push_back(
        Acceleration{static_cast<std::int32_t>(first), static_cast<std::int32_t>(-second)});
  }
}

Failure reference_drive(const ReferenceMap& map, const std::vector<Acceleration>& steps) {
  long x = map.start_x, y = map.start_y, vx = 0, vy = 0;
  for (const Acceleration& a : steps) {
    if (a.ax < -1 || a.ax > 1 || a.ay < -1 || a.ay > 1) return msg::kBadAcceleration;
    vx += a.ax;
    vy += a.ay;
    long nx = x + vx, ny = y + vy;
    bool inside = nx >= 0 && nx < map.width && ny >= 0 && ny < map.height;
    // Only the landing cell counts, not those passed over: from x = 0, two steps of ax = 1 land on
    // 1 and then 3, whatever stands at 2. Testing inside first keeps the row and column indexes
    // valid.
    if (!inside || map.rows[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] == 'x') {
      vx = vy = 0;
    } else {
      x = nx;
      y = ny;
    }
  }
  // Crossing a goal earlier is not enough. An empty route fails too, as the car still stands on
  // the 's' cell.
  if (map.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 'c')
    return msg::kNotInGoal;
  return std::nullopt;
}

std::string reference_test_line(std::string_view map_bytes, std::string_view route_bytes) {
  ReferenceMap map = reference_load_map(as_text(map_bytes));
  if (map.failure) return std::string(*map.failure);
  ReferenceRoute route = reference_read_route(as_text(route_bytes));
  if (route.failure) return std::string(*route.failure);
  if (Failure f = reference_drive(map, route.steps)) return std::string(*f);
  return "Trasa je v poradku, ma " + std::to_string(route.steps.size()) + " kroku.";
}

}  // namespace racetrack::fuzz
