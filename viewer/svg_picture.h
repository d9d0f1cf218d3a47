#ifndef RACETRACK_VIEWER_SVG_PICTURE_H_
#define RACETRACK_VIEWER_SVG_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "track/route.h"
#include "track/track_map.h"
#include "viewer/text_writer.h"

namespace racetrack {

// Colours of the picture as 0xRRGGBB.
inline constexpr std::uint32_t kWallColour = 0x3b3b3b;
inline constexpr std::uint32_t kFreeColour = 0xfbfbf7;
inline constexpr std::uint32_t kStartColour = 0x2f7ed8;
inline constexpr std::uint32_t kGoalColour = 0xf6c445;
inline constexpr std::uint32_t kGridColour = 0xa8a8a8;
inline constexpr std::uint32_t kRouteColour = 0x7b2fbf;
inline constexpr std::uint32_t kCrashColour = 0xff6a00;
inline constexpr std::uint32_t kGoodEndColour = 0x1a9641;
inline constexpr std::uint32_t kBadEndColour = 0xd7191c;
inline constexpr std::uint32_t kTextColour = 0x202020;
// The routes and cars of a race of up to four on the game page, player 1's
// that of the route above; none of them a cell's, the crash mark's or an
// end's colour.
inline constexpr std::uint32_t kRaceColours[4] = {kRouteColour, 0xe7298a, 0x1b9e77, 0x8c510a};

// Where things stand in the picture, in pixels. Cell (x, y) covers the square
// from (left + x * cell, top + y * cell), cell pixels wide and high.
struct PictureLayout {
  int cell = 0;               // side of one cell
  int left = 0;               // left edge of the grid
  int top = 0;                // top edge of the grid, below the title
  int width = 0;              // of the whole picture
  int height = 0;             // of the whole picture
  double ring_radius = 0;     // of the ring round the final position
  bool step_numbers = false;  // whether the steps are numbered

  // The centre of cell (x, y).
  double centre_x(int x) const { return left + (x + 0.5) * cell; }
  double centre_y(int y) const { return top + (y + 0.5) * cell; }
};

// The layout for a map and a title line: the larger the map, the smaller its
// cells, so that any map up to 255 x 255 stays a picture of a sensible size.
// Steps are numbered only where cells are large enough for readable numbers;
// the picture is then made wider where a cell's numbers reach past the grid.
PictureLayout picture_layout(const TrackMap& map, std::string_view title);

// The title line: the map's size, the number of steps and the verdict.
std::string picture_title(const TrackMap& map, const Route& route, std::string_view verdict);

// Takes the picture's text piece by piece; returns false once it can take no
// more, which ends the writing.
using PictureSink = TextSink;

// The picture as a file of its own, or as draw's page holds it inline.
enum class PictureForm {
  kStandalone,
  // Without the XML declaration and namespace, with the id "picture", and
  // with the cells of each kind as one path instead of a group of
  // rectangles; a kind without cells, and a route without dots, have none.
  // The same pixels.
  kInline,
};

// Writes a standalone SVG picture of the route on the map, with CR LF line
// ends, through the sink as it is made: the grid, the route's segments
// between the car's positions, a dot at each cell where a step landed, a mark
// at each cell where a step crashed, the final position ringed in the colour
// of a good or a bad end, the title line above the grid, and where cells are
// large enough each cell's step numbers as ranges ("2, 5-9"), cut short with
// an ellipsis when long. A segment, dot or mark that the route repeats is
// drawn once, so the picture's size follows what it shows. False when the
// sink refused a piece. May throw std::bad_alloc.
bool write_svg_picture(const TrackMap& map, const Route& route, std::string_view title,
                       const PictureSink& sink, PictureForm form = PictureForm::kStandalone);

// The same picture as one text. May throw std::bad_alloc.
std::string svg_picture(const TrackMap& map, const Route& route, std::string_view title,
                        PictureForm form = PictureForm::kStandalone);

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_SVG_PICTURE_H_
