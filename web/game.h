#ifndef RACETRACK_WEB_GAME_H_
#define RACETRACK_WEB_GAME_H_

// The game of the browser page: a track opened from its text, solved,
// driven by hand against the fewest steps still possible, and a route
// checked. The texts are read from memory by the programs' own readers, and
// the search, the route writer and the checker are theirs, so every message,
// every verdict and every route file is byte for byte what solve and test
// give on files of those bytes.
#include <memory>
#include <string>
#include <string_view>

#include "solver/state_space.h"
#include "solver/steps_left.h"
#include "track/driving.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// The nine accelerations of a step go by the index of page_steps.h: row by
// row as they lie on screen, ay from -1 to 1 and in each row ax from -1 to 1.

// The keypad digit of an acceleration's index, '1' to '9': 7, 8 and 9 on top,
// as on a numeric keypad, so that each digit points the way it accelerates.
char keypad_digit(int index);
// The index of the acceleration of a keypad digit; -1 for any other character.
int acceleration_of_digit(char digit);

// The index of the acceleration whose step from this car lands on cell
// (x, y); -1 when none of the nine next cells is that one.
int acceleration_to_cell(const Car& car, int x, int y);

// A car driven by hand: where it stands, whether its last step crashed, and
// whether any step so far has (the state's layer in the search).
struct DrivenCar {
  Car car;
  bool crash = false;
  bool crashed = false;
};

// The car after one step from this one with the acceleration of this index,
// by the driving rule.
DrivenCar drive(const Grid& map, const DrivenCar& from, int index);

// A number for the state of the search this car is in: its cell, its
// velocity and whether it has crashed so far. Two cars in the same state
// (whose fewest steps left are the same) have the same number, and two in
// different states different ones. Whether its last step crashed is no part
// of the state.
int state_key(const DrivenCar& car);

class Game {
 public:
  Game();

  // Opens the map of this text. Returns the message solve prints for the
  // map, or "" when it reads; the map stays open until another one does.
  std::string open_map(std::string_view text);
  bool has_map() const { return open_; }
  const TrackMap& map() const { return *map_; }

  // Solves the open map: returns the message solve prints, or "" with the
  // bytes of the route file solve writes in route_file.
  std::string solve(std::string& route_file);

  // The bytes of the route file solve would write for this route.
  std::string route_file(const Route& route);

  // The steps of a route file's text, as test reads them: up to its end or
  // to the first step test refuses (then *refused, where given, is true).
  Route read_route(std::string_view route_text, bool* refused = nullptr);

  // The line test prints for this route file's text on the open map.
  std::string check(std::string_view route_text);

  // The fewest steps from this state of the car to a goal cell, searched as
  // solve searches from the start; 0 on a goal cell, -1 when no goal can be
  // reached from it within the speed bands, or when the state lies off the
  // free cells of the map. The first question on a map searches backwards
  // from its goal cells once for every state (steps_left.h); every later one
  // is answered from that table. Where the table's memory cannot be had,
  // each question is a search from its state.
  int steps_left(const CarState& state);

 private:
  std::unique_ptr<TrackMap> map_;
  std::unique_ptr<StepsLeftTable> steps_left_;  // of the open map, once asked
  bool open_ = false;
};

}  // namespace racetrack

#endif  // RACETRACK_WEB_GAME_H_
