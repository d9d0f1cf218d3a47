#ifndef RACETRACK_SOLVER_LEVEL_SWITCH_H_
#define RACETRACK_SOLVER_LEVEL_SWITCH_H_

// Which levels the search by levels expands as bit planes and which as lists
// of states, and when the one queue hands its level over: from the level's
// states and the words of rows its planes span.
#include <cstddef>

namespace racetrack::planes {

// The one queue hands over no level smaller than this: the planes cost a
// pass over the states reached so far, their rows to be zeroed and the walk
// back through them. Measured on every real track: from 4,096 states on, 25
// of them were 5 % to 90 % slower than the one queue alone; from 16,384,
// two; from 32,768, none, and the 255 x 255 maps lost less than a tenth.
inline constexpr std::size_t kMinPlaneLevel = std::size_t{1} << 15;
// From this many words of rows on, a level is wide: its rows are long and
// full, and it needs fewer states a word.
inline constexpr std::size_t kWideLevelWords = std::size_t{1} << 16;

// The states a level needs to be expanded as planes, its planes spanning
// `words` words of rows.
std::size_t plane_states(std::size_t words);

// Whether the one queue's level of `states` states is large enough to hand
// over at all.
bool may_hand_over(std::size_t states);
// Whether a level of `states` states whose planes span `words` words of rows
// is expanded as planes.
bool as_planes(std::size_t states, std::size_t words);
// Whether a level may be expanded as planes, its planes spanning at least
// `words` words: the fewest states any such span needs.
bool may_be_planes(std::size_t states, std::size_t words);
// Whether a test forces the levels as planes (force_plane_levels).
bool plane_levels_forced();

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_LEVEL_SWITCH_H_
