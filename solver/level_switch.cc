// The switch between levels as planes and levels as lists, with the
// measurements its numbers come from.
#include "solver/level_switch.h"

#include <algorithm>

#include "solver/level_search.h"

namespace racetrack::planes {

namespace {

// A level is expanded as planes when it holds at least one state for every
// word of the rows its planes span: a word of a source row, moved into its
// nine targets, costs about as much as a state expanded on its own.
// Measured on the 255 x 255 benchmark maps (docs/search.md): one state for
// 4 words or 2 expanded the spiral's thin levels as planes, 2.5 and 1.05
// times slower; one state for 0.3 words kept the scattered walls' large
// levels as lists, 2.7 times slower. Once a plane's source rows were ORed
// before one move along x, one state a word took the serpentine half the
// time of two (0.053 s against 0.108 s on one core), the scattered walls
// 0.035 s against 0.050 s, the spiral the same; half a state a word took
// the spiral a fifth longer.
constexpr std::size_t kStatesPerWord = 1;
// A wide level (those shared among threads) is expanded as planes from one
// state for every 4 words. The serpentine, whose levels before the last
// spread thin over most of the map, took 0.037 s against 0.059 s on one
// core, 0.029 to 0.034 s against 0.058 s on 15; the other 255 x 255 maps
// within the noise; no real track spans as many.
constexpr std::size_t kWideWordsPerState = 4;

bool g_forced = false;
std::size_t g_forced_min_states = 0;

}  // namespace

std::size_t plane_states(std::size_t words) {
  return words >= kWideLevelWords ? words / kWideWordsPerState : words * kStatesPerWord;
}

bool may_hand_over(std::size_t states) {
  return states >= (g_forced ? g_forced_min_states : kMinPlaneLevel);
}

bool as_planes(std::size_t states, std::size_t words) {
  if (g_forced) return states >= g_forced_min_states;
  return states >= plane_states(words);
}

bool may_be_planes(std::size_t states, std::size_t words) {
  if (g_forced) return states >= g_forced_min_states;
  return states >= std::min(plane_states(words), plane_states(kWideLevelWords));
}

bool plane_levels_forced() { return g_forced; }

}  // namespace racetrack::planes

namespace racetrack {

void force_plane_levels(std::size_t min_states) {
  planes::g_forced = true;
  planes::g_forced_min_states = min_states;
}
void restore_plane_levels() { planes::g_forced = false; }

}  // namespace racetrack
