#include "solver/state_space.h"

namespace racetrack {

MoveCode PreCrashVisits[kPreCrashSlots];
MoveCode PostCrashVisits[kPostCrashSlots];
std::uint32_t CrashOrigins[kCellCount];

static_assert(sizeof(CarState) <= 8, "the queue holds states by value");
static_assert(encode_move(-1, -1) == 5 && encode_move(1, 1) == 15);
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 0}) == 0x1FF200);
static_assert(pack_crash_origin(CarState{0, 0, 0, 0, 1}) == (1u << 24) + 0x1FF200);

}  // namespace racetrack
