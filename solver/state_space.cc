#include "solver/state_space.h"

#include <cstdlib>

namespace racetrack {

MoveCode* PreCrashVisits = nullptr;
MoveCode* PostCrashVisits = nullptr;
std::uint32_t* CrashOrigins = nullptr;
int TableHeight = 0;

namespace {
std::size_t TableCells = 0;
}  // namespace

bool take_tables(int width, int height) {
  std::free(PreCrashVisits);
  std::free(PostCrashVisits);
  std::free(CrashOrigins);
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Zeroed memory: fresh pages from the system, which cost nothing until the
  // search touches them.
  PreCrashVisits = static_cast<MoveCode*>(std::calloc(cells, kPreCrashSide * kPreCrashSide));
  PostCrashVisits = static_cast<MoveCode*>(std::calloc(cells, kPostCrashSide * kPostCrashSide));
  CrashOrigins = static_cast<std::uint32_t*>(std::calloc(cells, sizeof(std::uint32_t)));
  TableHeight = height;
  TableCells = cells;
  if (PreCrashVisits != nullptr && PostCrashVisits != nullptr && CrashOrigins != nullptr)
    return true;
  std::free(PreCrashVisits);
  std::free(PostCrashVisits);
  std::free(CrashOrigins);
  PreCrashVisits = PostCrashVisits = nullptr;
  CrashOrigins = nullptr;
  TableCells = 0;
  return false;
}

std::size_t table_cells() { return TableCells; }

static_assert(sizeof(CarState) <= 8, "the queue holds states by value");
static_assert(encode_move(-1, -1) == 5 && encode_move(1, 1) == 15);
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 0}) == 0x1FF200);
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 1}) == (1u << 24) + 0x1FF200);

}  // namespace racetrack
