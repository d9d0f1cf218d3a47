#ifndef RACETRACK_TESTS_SUPPORT_TRACK_MAPS_H_
#define RACETRACK_TESTS_SUPPORT_TRACK_MAPS_H_

// Small builders for map and route file bytes, and loading a map from bytes.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "track/messages.h"
#include "track/track_map.h"

namespace racetrack::testing {

// Byte 26, which ends a text file.
inline const std::string kCtrlZ = "\x1a";

// text repeated n times.
inline std::string repeat(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// The lines, each followed by the line end.
inline std::string lines(const std::vector<std::string>& rows, const std::string& eol = "\n") {
  std::string out;
  for (const std::string& row : rows) out += row + eol;
  return out;
}

// A map is 64 KB, so it lives on the heap.
struct LoadedMap {
  Failure result;
  std::unique_ptr<TrackMap> map = std::make_unique<TrackMap>();
};

// Writes the bytes to a map file and loads it.
inline LoadedMap load_map_bytes(const std::string& bytes) {
  TempDir dir;
  LoadedMap loaded;
  loaded.result = loaded.map->load_map(dir.write("track.map", bytes).c_str());
  return loaded;
}

// The rows of a loaded map as text, read through the grid.
inline std::vector<std::string> grid_rows(const TrackMap& map) {
  std::vector<std::string> rows;
  for (int y = 0; y < map.height; ++y) {
    std::string row;
    for (int x = 0; x < map.width; ++x) row += map.cell(x, y);
    rows.push_back(row);
  }
  return rows;
}

// The map of these bytes, or of this map file, which must load.
inline std::unique_ptr<TrackMap> loaded_map(const std::string& bytes) {
  LoadedMap loaded = load_map_bytes(bytes);
  EXPECT_EQ(loaded.result, std::nullopt);
  return std::move(loaded.map);
}
inline std::unique_ptr<TrackMap> loaded_map_file(const std::string& path) {
  auto map = std::make_unique<TrackMap>();
  EXPECT_EQ(map->load_map(path.c_str()), std::nullopt) << path;
  return map;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_TRACK_MAPS_H_
