#include "viewer/draw_command.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "track/route.h"
#include "track/track_map.h"
#include "viewer/html_page.h"
#include "viewer/svg_picture.h"

namespace racetrack {

namespace {

Failure draw_files(const char* map_path, const char* route_path, const char* picture_path) {
  auto map = std::make_unique<TrackMap>();
  if (Failure f = map->load_map(map_path)) return f;
  Route route;
  if (Failure f = read_route(route, route_path)) return f;
  std::string verdict = verdict_line(*map, route);
  std::string title = picture_title(*map, route, verdict);
  if (is_page_name(picture_path)) {
    return write_picture(html_page(*map, route, title, verdict), picture_path);
  }
  return write_picture(svg_picture(*map, route, title), picture_path);
}

}  // namespace

Failure write_picture(std::string_view svg, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return msg::kPictureWrite;
  bool ok = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) return msg::kPictureWrite;
  return std::nullopt;
}

Failure run_draw_command(int argc, const char* const* argv) {
  if (argc < 4) return msg::kDrawUsage;
  try {
    return draw_files(argv[1], argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

}  // namespace racetrack
