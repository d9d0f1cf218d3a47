#ifndef RACETRACK_VIEWER_DRAW_PAGE_H_
#define RACETRACK_VIEWER_DRAW_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// Colours of the page's marks as 0xRRGGBB, drawn over the picture.
inline constexpr std::uint32_t kCarColour = 0x00b3c7;
inline constexpr std::uint32_t kNextFreeColour = 0x3a86ff;
inline constexpr std::uint32_t kNextGoalColour = 0x1a9641;
inline constexpr std::uint32_t kNextCrashColour = 0xd7191c;
// Opacity of the shade on each of the nine cells the next step can reach.
inline constexpr double kNextShadeOpacity = 0.5;

// True when a picture file name asks for the page: it ends in ".html", in
// any case.
bool is_page_name(std::string_view path);

// A standalone HTML page, with CR LF line ends, that steps through the route:
// the picture of svg_picture in its inline form, a slider, buttons and keys to move from
// step 0 (the start) to the last step, and for the shown step the car, the
// route driven so far, the nine cells the next step can land on shaded by
// what would happen there, and a panel with the step, its route file line,
// the car's cell, its velocity, the crash and on the last step the verdict.
// The page holds the map's rows, the route two steps a character and the
// WebAssembly module of draw_page_module.cc, which drives the route with
// drive_step when the page opens and gives the state of any step when it is
// shown. The picture opens shrunk to fit the window and zooms. The page
// refers to nothing outside itself. May throw std::bad_alloc.
std::string draw_page(const TrackMap& map, const Route& route, std::string_view title,
                      std::string_view verdict);

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_DRAW_PAGE_H_
