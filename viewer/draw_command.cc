/*
 * Draws a map and a route into a page or an SVG picture, chosen by the picture's name. Both inputs
 * are read and the verdict and title made before the picture is opened, so an unreadable input
 * leaves an old picture alone. The first failure ends the run and its message is returned.
 */
#include "viewer/draw_command.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "base/safe_file.h"
#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "track/route.h"
#include "track/track_map.h"
#include "viewer/draw_page.h"
#include "viewer/svg_picture.h"

namespace racetrack {

namespace {

Failure draw_files(const char* map_path, const char* route_path, const char* picture_path) {
  // On the heap, as the cells alone take 255 * 255 = 65025 bytes.
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map(map_path)) return f;
  Route route;
  if (Failure f = read_route(route, route_path)) return f;
  // Drawing over an input would lose it.
  if (platform::same_file(picture_path, map_path) ||
      platform::same_file(picture_path, route_path)) {
    return msg::kPictureWrite;
  }
  std::string verdict = verdict_line(*map, route);
  std::string title = picture_title(*map, route, verdict);
  SafeFile file;
  if (is_page_name(picture_path)) {
    // The page is made whole before the file is opened.
    std::string page = draw_page(*map, route, title, verdict);
    if (!file.open(picture_path)) return msg::kPictureWrite;
    bool written = file.write(page);
    if (file.commit() != SafeFile::Result::kWritten || !written) return msg::kPictureWrite;
    return std::nullopt;
  }
  if (!file.open(picture_path)) return msg::kPictureWrite;
  bool written = write_svg_picture(*map, route, title,
                                   [&file](std::string_view piece) { return file.write(piece); });
  // commit() stands first in the test, so it runs even after a failed write.
  if (file.commit() != SafeFile::Result::kWritten || !written) return msg::kPictureWrite;
  return std::nullopt;
}

}  // namespace

Failure run_draw_command(int argc, const char* const* argv) {
  // The program name and three paths make 4; further arguments are ignored.
  if (argc < 4) return msg::kDrawUsage;
  try {
    return draw_files(argv[1], argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

}  // namespace racetrack
