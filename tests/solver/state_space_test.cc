// The state space of the search: move codes, speed bands, slot arithmetic of
// the two visit tables and the packing of crash origins. No search runs here,
// so the tables are only addressed, never written.
#include "solver/state_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <type_traits>

namespace racetrack {
namespace {

CarState state(int x, int y, int vx, int vy, int crashed) {
  return CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                  static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy),
                  static_cast<std::uint8_t>(crashed)};
}

TEST(MoveCode, EveryAccelerationHasItsCodeAndDecodesBack) {
  struct Case {
    int ax, ay, code;
  };
  const Case cases[] = {{-1, -1, 5}, {-1, 0, 6},  {-1, 1, 7}, {0, -1, 9}, {0, 0, 10},
                        {0, 1, 11},  {1, -1, 13}, {1, 0, 14}, {1, 1, 15}};
  std::set<int> codes;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ax " << c.ax << " ay " << c.ay);
    const MoveCode code = encode_move(c.ax, c.ay);
    EXPECT_EQ(code, c.code);
    const MoveAcceleration back = decode_move(code);
    EXPECT_EQ(back.ax, c.ax);
    EXPECT_EQ(back.ay, c.ay);
    codes.insert(code);
  }
  // Nine distinct codes, none of them the "not reached" 0 or the start mark.
  EXPECT_EQ(codes.size(), 9u);
  EXPECT_EQ(codes.count(0), 0u);
  EXPECT_EQ(codes.count(kStartMoveCode), 0u);
  EXPECT_EQ(kStartMoveCode, 255);
}

TEST(SpeedBand, LimitsOfBothLayers) {
  struct Case {
    int vx, vy, crashed;
    bool in_band;
  };
  const Case cases[] = {
      // Before the first crash: -15..15 on each axis on its own.
      {0, 0, 0, true},
      {15, -15, 0, true},
      {-15, 15, 0, true},
      {15, 15, 0, true},
      {-15, -15, 0, true},
      {10, 0, 0, true},
      {16, 0, 0, false},
      {-16, 0, 0, false},
      {0, 16, 0, false},
      {0, -16, 0, false},
      {16, 16, 0, false},
      {15, 16, 0, false},
      // After it: -5..5.
      {0, 0, 1, true},
      {5, 5, 1, true},
      {-5, -5, 1, true},
      {5, -5, 1, true},
      {6, 0, 1, false},
      {-6, 0, 1, false},
      {0, 6, 1, false},
      {0, -6, 1, false},
      {10, 0, 1, false},
      {15, 15, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "v (" << c.vx << ", " << c.vy << ") crashed " << c.crashed);
    EXPECT_EQ(in_speed_band(state(3, 4, c.vx, c.vy, c.crashed)), c.in_band);
  }
}

// The tables of the largest map, for the tests below that need them.
void take_largest_tables() {
  if (table_cells() != kCellCount) {
    ASSERT_TRUE(take_tables(255, 255));
  }
  ASSERT_EQ(g_table_height, 255);
}

TEST(VisitSlot, FirstAndLastSlotOfEachTable) {
  take_largest_tables();
  EXPECT_EQ(table_cells(), kCellCount);
  EXPECT_EQ(kPreCrashSlots, std::size_t{255} * 255 * 31 * 31);
  EXPECT_EQ(kPostCrashSlots, std::size_t{255} * 255 * 11 * 11);

  EXPECT_EQ(&visit_slot(state(0, 0, -15, -15, 0)), &g_pre_crash_visits[0]);
  EXPECT_EQ(&visit_slot(state(254, 254, 15, 15, 0)), &g_pre_crash_visits[kPreCrashSlots - 1]);
  EXPECT_EQ(&visit_slot(state(0, 0, -5, -5, 1)), &g_post_crash_visits[0]);
  EXPECT_EQ(&visit_slot(state(254, 254, 5, 5, 1)), &g_post_crash_visits[kPostCrashSlots - 1]);

  EXPECT_EQ(&crash_origin(0, 0), &g_crash_origins[0]);
  EXPECT_EQ(&crash_origin(254, 254), &g_crash_origins[kCellCount - 1]);
}

// The tables of a smaller map hold its cells only, a column of them after
// another, and are zero when taken, again and again.
TEST(VisitSlot, TablesTakenForASmallMapHoldItsCellsOnly) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(take_tables(12, 3));
    EXPECT_EQ(table_cells(), 36u);
    EXPECT_EQ(g_table_height, 3);
    for (std::size_t i = 0; i < 36 * 961; ++i) ASSERT_EQ(g_pre_crash_visits[i], 0) << i;
    for (std::size_t i = 0; i < 36 * 121; ++i) ASSERT_EQ(g_post_crash_visits[i], 0) << i;
    for (std::size_t i = 0; i < 36; ++i) ASSERT_EQ(g_crash_origins[i], 0u) << i;
    EXPECT_EQ(&visit_slot(state(1, 0, -15, -15, 0)), &g_pre_crash_visits[3 * 961]);
    EXPECT_EQ(&visit_slot(state(11, 2, 15, 15, 0)), &g_pre_crash_visits[36 * 961 - 1]);
    EXPECT_EQ(&visit_slot(state(11, 2, 5, 5, 1)), &g_post_crash_visits[36 * 121 - 1]);
    EXPECT_EQ(&crash_origin(11, 2), &g_crash_origins[35]);
    visit_slot(state(11, 2, 15, 15, 0)) = 9;
    crash_origin(4, 1) = 7;
  }
}

TEST(VisitSlot, SlotFormulaOfBothLayers) {
  take_largest_tables();
  // Cells follow the grid (x * 255 + y); within a cell vx is the major and vy
  // the minor index.
  struct Case {
    int x, y, vx, vy, crashed;
    std::size_t slot;
  };
  const Case cases[] = {
      {0, 0, -15, -14, 0, 1},
      {0, 0, -14, -15, 0, 31},
      {0, 0, 0, 0, 0, 15 * 31 + 15},
      {0, 1, -15, -15, 0, 961},
      {1, 0, -15, -15, 0, 255 * 961},
      {7, 3, 2, -4, 0, ((7 * 255 + 3) * 31 + 17) * 31 + 11},
      {0, 0, -5, -4, 1, 1},
      {0, 0, -4, -5, 1, 11},
      {0, 1, -5, -5, 1, 121},
      {1, 0, -5, -5, 1, 255 * 121},
      {7, 3, 2, -4, 1, ((7 * 255 + 3) * 11 + 7) * 11 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.x << " " << c.y << " " << c.vx << " " << c.vy
                                      << " " << c.crashed);
    const MoveCode* table = c.crashed ? g_post_crash_visits : g_pre_crash_visits;
    EXPECT_EQ(&visit_slot(state(c.x, c.y, c.vx, c.vy, c.crashed)), table + c.slot);
  }
}

TEST(VisitSlot, EveryVelocityOfACellHasItsOwnSlotInsideTheCellsBlock) {
  take_largest_tables();
  // The 961 (121) slots of one cell are exactly the cell's block, one each.
  for (int crashed = 0; crashed <= 1; ++crashed) {
    const int m = crashed ? kPostCrashMaxSpeed : kPreCrashMaxSpeed;
    const std::size_t per_cell = static_cast<std::size_t>(2 * m + 1) * (2 * m + 1);
    const MoveCode* table = crashed ? g_post_crash_visits : g_pre_crash_visits;
    for (const auto& [x, y] : {std::pair{0, 0}, {0, 254}, {254, 0}, {254, 254}, {100, 37}}) {
      std::set<std::size_t> seen;
      const std::size_t block = (static_cast<std::size_t>(x) * 255 + y) * per_cell;
      for (int vx = -m; vx <= m; ++vx) {
        for (int vy = -m; vy <= m; ++vy) {
          const std::size_t slot =
              static_cast<std::size_t>(&visit_slot(state(x, y, vx, vy, crashed)) - table);
          ASSERT_GE(slot, block);
          ASSERT_LT(slot, block + per_cell);
          seen.insert(slot);
        }
      }
      EXPECT_EQ(seen.size(), per_cell) << "cell " << x << " " << y << " crashed " << crashed;
    }
  }
}

TEST(CrashOrigin, StandingStatesPackToTheirFixedWords) {
  EXPECT_EQ(pack_crash_origin(state(5, 9, 0, 0, 0)), 0x1FF200u);
  EXPECT_EQ(pack_crash_origin(state(5, 9, 0, 0, 0)), 2093568u);
  EXPECT_EQ(pack_crash_origin(state(5, 9, 0, 0, 1)), (1u << 24) + 0x1FF200u);
  // The position plays no part in the word.
  EXPECT_EQ(pack_crash_origin(state(0, 0, 4, 1, 0)), pack_crash_origin(state(254, 3, 4, 1, 0)));
  // The crash of the route through a crash: (crashed clear, vx 4, vy 1).
  EXPECT_EQ(pack_crash_origin(state(10, 1, 4, 1, 0)), 4u * 4096 + 1 + 0x1FF200u);
}

TEST(CrashOrigin, PackThenUnpackGivesBackFlagAndVelocityOverBothBands) {
  for (int crashed = 0; crashed <= 1; ++crashed) {
    const int m = crashed ? kPostCrashMaxSpeed : kPreCrashMaxSpeed;
    for (int vx = -m; vx <= m; ++vx) {
      for (int vy = -m; vy <= m; ++vy) {
        SCOPED_TRACE(::testing::Message() << "v (" << vx << ", " << vy << ") crashed " << crashed);
        const std::uint32_t word = pack_crash_origin(state(1, 2, vx, vy, crashed));
        ASSERT_NE(word, 0u);
        // The layout: flag in bits 24-31, vx + 511 in bits 12-23, vy + 512 in
        // bits 0-11.
        EXPECT_EQ(word >> 24, static_cast<std::uint32_t>(crashed));
        EXPECT_EQ(static_cast<int>((word >> 12) & 0xFFF) - 511, vx);
        EXPECT_EQ(static_cast<int>(word & 0xFFF) - 512, vy);
        EXPECT_EQ(word, static_cast<std::uint32_t>((crashed * 4096 + vx) * 4096 + vy + 2093568));
        const CrashOrigin back = unpack_crash_origin(word);
        EXPECT_EQ(back.crashed, crashed);
        EXPECT_EQ(back.vx, vx);
        EXPECT_EQ(back.vy, vy);
      }
    }
  }
}

TEST(CarState, HoldsFiveFieldsAtTheirWidths) {
  static_assert(std::is_same_v<decltype(CarState::x), std::int16_t>);
  static_assert(std::is_same_v<decltype(CarState::y), std::int16_t>);
  static_assert(std::is_same_v<decltype(CarState::vx), std::int8_t>);
  static_assert(std::is_same_v<decltype(CarState::vy), std::int8_t>);
  static_assert(std::is_same_v<decltype(CarState::crashed), std::uint8_t>);
  EXPECT_LE(sizeof(CarState), 8u);
}

}  // namespace
}  // namespace racetrack
