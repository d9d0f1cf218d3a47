#ifndef RACETRACK_TESTS_SUPPORT_TRACK_MAPS_H_
#define RACETRACK_TESTS_SUPPORT_TRACK_MAPS_H_

// Small builders for map and route file bytes, and loading a map from bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "tests/support/test_support.h"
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

// Writes the bytes to a map file and loads it. Loading the same bytes from
// memory must give the same result and, where the map loads, the same map:
// every test that loads a map through here checks both ways.
inline LoadedMap load_map_bytes(const std::string& bytes) {
  TempDir dir;
  LoadedMap loaded;
  loaded.result = loaded.map->load_map(dir.write("track.map", bytes).c_str());
  LoadedMap in_memory;
  in_memory.result = in_memory.map->load_map_bytes(bytes);
  EXPECT_EQ(in_memory.result, loaded.result) << "loaded from memory";
  if (!loaded.result && !in_memory.result) {
    const TrackMap& a = *loaded.map;
    const TrackMap& b = *in_memory.map;
    EXPECT_EQ(b.width, a.width) << "loaded from memory";
    EXPECT_EQ(b.height, a.height) << "loaded from memory";
    EXPECT_EQ(b.start_x, a.start_x) << "loaded from memory";
    EXPECT_EQ(b.start_y, a.start_y) << "loaded from memory";
    EXPECT_EQ(std::memcmp(b.cells, a.cells, sizeof a.cells), 0) << "loaded from memory";
  }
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
