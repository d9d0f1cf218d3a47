// The functions of the game page's WebAssembly module, for the page's script
// and its worker: the game of game.h, and the driving rule. Texts come in as bytes the script wrote
// into the module's memory; what the module says is read back through
// game_text and game_text_length.
#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "solver/search.h"
#include "viewer/draw_page.h"
#include "viewer/page_steps.h"
#include "viewer/svg_picture.h"
#include "web/game.h"

using namespace racetrack;

namespace {

Game& game() {
  static Game the_game;
  return the_game;
}

std::string said;  // the last text for the page
int numbers[32];   // the last numbers for the page

// Hands the search's progress to the worker the search runs in, which posts
// it with the job it belongs to (see web/js/worker.js).
EM_JS(void, post_progress, (int level, double reached), {
  if (typeof self.searchProgress === 'function') self.searchProgress(level, reached);
});

void report_progress(int level, std::size_t reached) {
  post_progress(level, static_cast<double>(reached));
}

CarState state_of(int x, int y, int vx, int vy, int crashed) {
  return CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                  static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy),
                  static_cast<std::uint8_t>(crashed != 0)};
}

}  // namespace

extern "C" {

const char* game_text() { return said.data(); }
int game_text_length() { return static_cast<int>(said.size()); }

// Opens the map of these bytes: 1 when it reads (its size and start in
// game_numbers: width, height, start column, start row), 0 with solve's
// message in the text.
int game_open_map(const char* bytes, int length) {
  said = game().open_map(std::string_view(bytes, static_cast<std::size_t>(length)));
  if (!said.empty()) return 0;
  const TrackMap& map = game().map();
  numbers[0] = map.width;
  numbers[1] = map.height;
  numbers[2] = map.start_x;
  numbers[3] = map.start_y;
  return 1;
}

const int* game_numbers() { return numbers; }

// The cell character at (x, y) of the open map.
int game_cell(int x, int y) { return game().map().cell(x, y); }

// Solves the open map: 1 with the route file's bytes in the text, 0 with
// solve's message there. Posts its progress while it searches.
int game_solve() {
  set_search_progress(report_progress);
  std::string route;
  std::string message = game().solve(route);
  set_search_progress(nullptr);
  said = message.empty() ? route : message;
  return message.empty() ? 1 : 0;
}

// The line test prints for the route file of these bytes, in the text.
void game_check(const char* bytes, int length) {
  said = game().check(std::string_view(bytes, static_cast<std::size_t>(length)));
}

// The fewest steps to a goal from this state; -1 when there is no way.
int game_steps_left(int x, int y, int vx, int vy, int crashed) {
  return game().steps_left(state_of(x, y, vx, vy, crashed));
}

// Drives one step from this car (crashed: whether it has crashed before)
// with the acceleration of this index: the car after it in game_numbers
// (column, row, velocity, and whether it has crashed so far), and 1 when
// this step crashed.
int game_drive(int x, int y, int vx, int vy, int crashed, int index) {
  const DrivenCar from{Car{x, y, vx, vy}, false, crashed != 0};
  const DrivenCar next = drive(game().map(), from, index);
  numbers[0] = next.car.x;
  numbers[1] = next.car.y;
  numbers[2] = next.car.vx;
  numbers[3] = next.car.vy;
  numbers[4] = next.crashed ? 1 : 0;
  return next.crash ? 1 : 0;
}

// The number of the search's state this car is in (crashed: whether it has
// crashed so far); the same for the same state, different for different ones.
int game_state_key(int x, int y, int vx, int vy, int crashed) {
  return state_key(DrivenCar{Car{x, y, vx, vy}, false, crashed != 0});
}

// The index of the acceleration whose step from this car lands on cell
// (cx, cy); -1 when it is none of the nine next cells.
int game_acceleration_to_cell(int x, int y, int vx, int vy, int cx, int cy) {
  return acceleration_to_cell(Car{x, y, vx, vy}, cx, cy);
}

// The index of the acceleration of a keypad digit's character code; -1 for
// any other.
int game_acceleration_of_key(int key) {
  return key > 0 && key < 128 ? acceleration_of_digit(static_cast<char>(key)) : -1;
}

// The character code of the keypad digit of an acceleration's index.
int game_keypad_digit(int index) { return keypad_digit(index); }

// The colours the page draws with, those of draw's picture and page, as a
// JSON object in the text: "#rrggbb" for each kind of cell (by its map
// character), each kind of next cell (as game_next_cells names them), the
// grid, the route, the crash and the car, the opacity of the shades, and the
// colours of the cars of a race, player 1's first.
void game_colours() {
  auto hex = [](std::uint32_t rgb) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"#";
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xf];
    return out + '"';
  };
  said = "{\"cells\":{\"x\":" + hex(kWallColour) + ",\".\":" + hex(kFreeColour) +
         ",\":\":" + hex(kFreeColour) + ",\"s\":" + hex(kStartColour) +
         ",\"c\":" + hex(kGoalColour) +
         "},\"next\":{\"f\":" + hex(kNextFreeColour) + ",\"g\":" + hex(kNextGoalColour) +
         ",\"c\":" + hex(kNextCrashColour) + "},\"grid\":" + hex(kGridColour) +
         ",\"route\":" + hex(kRouteColour) + ",\"crash\":" + hex(kCrashColour) +
         ",\"car\":" + hex(kCarColour) + ",\"shade\":";
  char opacity[32];
  std::snprintf(opacity, sizeof opacity, "%g", kNextShadeOpacity);
  said += opacity;
  said += ",\"cars\":[";
  for (int i = 0; i < 4; ++i) said += (i > 0 ? "," : "") + hex(kRaceColours[i]);
  said += "]}";
}

// The nine cells the next step from this car can land on, row by row on
// screen (ay from -1 to 1, in each row ax from -1 to 1), in game_numbers as
// column, row and what landing there does: 'f' free, 'g' goal, 'c' crash.
void game_next_cells(int x, int y, int vx, int vy) {
  for (int i = 0; i < 9; ++i) {
    const Acceleration a{acceleration_ax(i), acceleration_ay(i)};
    Car next{x, y, vx, vy};
    const bool crash = drive_step(game().map(), next, a);
    numbers[3 * i] = x + vx + a.ax;
    numbers[3 * i + 1] = y + vy + a.ay;
    numbers[3 * i + 2] = crash ? 'c' : on_goal(game().map(), next) ? 'g' : 'f';
  }
}

// The route file solve would write for these steps, each an acceleration's
// index, in the text.
void game_route_file(const unsigned char* steps, int count) {
  Route route;
  for (int i = 0; i < count; ++i) {
    route.push_back(Acceleration{acceleration_ax(steps[i]), acceleration_ay(steps[i])});
  }
  said = game().route_file(route);
}

// The steps of a route file of these bytes as test reads them, as indexes
// like those above, one byte each, in the text; game_numbers[0] is 1 when
// the reading stopped at a step test refuses.
void game_read_route(const char* bytes, int length) {
  bool refused = false;
  const Route route =
      game().read_route(std::string_view(bytes, static_cast<std::size_t>(length)), &refused);
  numbers[0] = refused ? 1 : 0;
  said.clear();
  for (const Acceleration& a : route) said += static_cast<char>(acceleration_index(a.ax, a.ay));
}

// 1 when the car stands on a goal cell.
int game_on_goal(int x, int y) { return game().map().cell(x, y) == kGoalCell ? 1 : 0; }

}  // extern "C"
