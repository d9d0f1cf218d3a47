#include "track/track_map.h"

#include "base/text_file.h"

namespace racetrack {

namespace {

int fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_cell(int c) { return c == '.' || c == ':' || c == 'c' || c == 'x' || c == 's'; }

// Reads the map from an open file or bytes, front to back, stopping at the first fault.
Failure parse_map(TrackMap& map, TextReader& in) {
  map.start_x = -1;
  map.start_y = 0;
  map.width = 0;
  map.height = 0;

  // The first line fixes the width. Its cells are counted up to one past the
  // limit, which is all the width test needs, so no line length can overflow.
  int count = 0;
  for (;;) {
    int c = in.get();
    if (c == TextReader::kEnd || c == '\n') break;
    c = fold(c);
    if (is_blank(c)) continue;
    if (c == 's') {
      if (map.start_x != -1) return msg::kTwoStarts;
      map.start_x = count;
      map.start_y = 0;
    }
    if (!is_cell(c)) return msg::kUnknownChar;
    if (count < kMaxMapSide) map.cells[count * kMaxMapSide] = static_cast<unsigned char>(c);
    map.height = 1;
    if (count <= kMaxMapSide) ++count;
  }
  map.width = count;
  if (map.width > kMaxMapSide) return msg::kMapTooBig;

  // Every later line: exactly width cells, then only blanks up to its end.
  for (;;) {
    int c = in.get();
    if (c == TextReader::kEnd) break;
    in.unget(c);

    for (int column = 0; column < map.width;) {
      c = fold(in.get());
      if (is_blank(c)) continue;
      if (c == 's') {
        if (map.start_x != -1) return msg::kTwoStarts;
        map.start_x = column;
        map.start_y = map.height;
      }
      if (!is_cell(c)) return msg::kUnknownChar;
      // A 256th row is read and checked but not stored.
      if (map.height < kMaxMapSide) {
        map.cells[column * kMaxMapSide + map.height] = static_cast<unsigned char>(c);
      }
      ++column;
    }

    for (;;) {
      c = in.get();
      if (is_blank(c)) continue;
      if (c == '\n' || c == TextReader::kEnd) break;
      return msg::kNotRectangular;
    }

    ++map.height;
    if (map.height > kMaxMapSide) return msg::kMapTooBig;
  }

  if (map.start_x == -1) return msg::kNoStart;
  return std::nullopt;
}

}  // namespace

Failure TrackMap::load_map(const char* path) {
  TextReader in;
  if (!in.open(path)) return msg::kMapOpen;
  Failure result = parse_map(*this, in);
  // A read error cut the file short: whatever was judged from the shortened
  // text does not describe the file.
  if (in.failed()) return msg::kMapOpen;
  if (!result && !in.close()) return msg::kMapOpen;
  return result;
}

Failure TrackMap::load_map_bytes(std::string_view bytes) {
  TextReader in;
  in.open_bytes(bytes);
  return parse_map(*this, in);
}

}  // namespace racetrack
