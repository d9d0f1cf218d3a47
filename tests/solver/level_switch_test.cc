// The switch's thresholds at their edges: the one state or word on either
// side of each, where a comparison made strict, or loose, would show.
#include "solver/level_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "solver/level_search.h"

namespace racetrack::testing {
namespace {

using namespace planes;

TEST(LevelSwitch, HandsOverNoLevelBelowItsSmallestSize) {
  EXPECT_FALSE(may_hand_over(kMinPlaneLevel - 1));
  EXPECT_TRUE(may_hand_over(kMinPlaneLevel));
  EXPECT_EQ(kMinPlaneLevel, std::size_t{32768});
}

// Below 65,536 words of rows a level needs a state a word; from there on a
// state for every four words.
TEST(LevelSwitch, ALevelIsPlanesFromItsStatesPerWord) {
  struct Case {
    std::size_t words, fewest_states;
  };
  for (const Case c : {Case{1, 1}, Case{500, 500}, Case{65535, 65535}, Case{65536, 16384},
                       Case{65539, 16384}, Case{65540, 16385}, Case{1 << 20, 1 << 18}}) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(plane_states(c.words), c.fewest_states);
    EXPECT_FALSE(as_planes(c.fewest_states - 1, c.words));
    EXPECT_TRUE(as_planes(c.fewest_states, c.words));
  }
}

// Asked with the words of every 16th state's rows, fewer than all of the
// level's: it says no only where no wider span could say yes.
TEST(LevelSwitch, MayBePlanesIsNeverNoWhereAWiderSpanIsYes) {
  for (std::size_t words : {std::size_t{1}, std::size_t{100}, std::size_t{16384},
                            std::size_t{65535}, std::size_t{65536}, std::size_t{300000}}) {
    SCOPED_TRACE(words);
    const std::size_t fewest = std::min(plane_states(words), std::size_t{16384});
    EXPECT_FALSE(may_be_planes(fewest - 1, words));
    EXPECT_TRUE(may_be_planes(fewest, words));
    for (std::size_t wider : {words, words + 1, 2 * words, words + 70000}) {
      if (as_planes(fewest - 1, wider)) ADD_FAILURE() << "wider " << wider;
    }
  }
}

TEST(LevelSwitch, ForcedLevelsFollowTheForcedSize) {
  force_plane_levels(40);
  EXPECT_TRUE(plane_levels_forced());
  EXPECT_FALSE(may_hand_over(39));
  EXPECT_TRUE(may_hand_over(40));
  EXPECT_FALSE(as_planes(39, 1));
  EXPECT_TRUE(as_planes(40, 1 << 20));
  EXPECT_TRUE(may_be_planes(40, 1 << 20));
  force_plane_levels(std::numeric_limits<std::size_t>::max());
  EXPECT_FALSE(may_hand_over(std::size_t{1} << 40));
  restore_plane_levels();
  EXPECT_FALSE(plane_levels_forced());
  EXPECT_FALSE(may_hand_over(40));
}

}  // namespace
}  // namespace racetrack::testing
