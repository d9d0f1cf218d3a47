/*
 * Owns the search's global tables, which visit_slot() and crash_origin() index directly.
 * take_tables() must succeed before either is used, and a later call discards everything recorded.
 * The height it stores is the column stride of cell_index().
 */
#include "solver/state_space.h"

#include <cstdlib>

namespace racetrack {

MoveCode* g_pre_crash_visits = nullptr;
MoveCode* g_post_crash_visits = nullptr;
std::uint32_t* g_crash_origins = nullptr;
int g_table_height = 0;

namespace {
std::size_t g_table_cells = 0;
}  // namespace

bool take_tables(int width, int height) {
  std::free(g_pre_crash_visits);
  std::free(g_post_crash_visits);
  std::free(g_crash_origins);
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Zeroed memory: fresh pages from the system, which cost nothing until the
  // search touches them.
  g_pre_crash_visits = static_cast<MoveCode*>(std::calloc(cells, kPreCrashSide * kPreCrashSide));
  g_post_crash_visits = static_cast<MoveCode*>(std::calloc(cells, kPostCrashSide * kPostCrashSide));
  g_crash_origins = static_cast<std::uint32_t*>(std::calloc(cells, sizeof(std::uint32_t)));
  g_table_height = height;
  g_table_cells = cells;
  if (g_pre_crash_visits != nullptr && g_post_crash_visits != nullptr && g_crash_origins != nullptr)
    return true;
  // free() accepts null, so this also undoes a partial success.
  std::free(g_pre_crash_visits);
  std::free(g_post_crash_visits);
  std::free(g_crash_origins);
  g_pre_crash_visits = g_post_crash_visits = nullptr;
  g_crash_origins = nullptr;
  g_table_cells = 0;
  return false;
}

std::size_t table_cells() { return g_table_cells; }

static_assert(sizeof(CarState) <= 8, "the queue holds states by value");
// Codes run from 5 to 15, clear of 0 and kStartMoveCode.
static_assert(encode_move(-1, -1) == 5 && encode_move(1, 1) == 15);
// The offset keeps a negative vy from borrowing out of the vx byte: vy = -1 gives 0x1FF1FF, whose
// low byte reads back as -1 while the vx byte stays 0xFF, unpacked as -1 + 1 = 0.
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 0}) == 0x1FF200);
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 1}) == (1u << 24) + 0x1FF200);

}  // namespace racetrack
