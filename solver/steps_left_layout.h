#ifndef RACETRACK_SOLVER_STEPS_LEFT_LAYOUT_H_
#define RACETRACK_SOLVER_STEPS_LEFT_LAYOUT_H_

// What the two backward searches of steps_left.h share: the velocity slots
// of a cell, the copy of the map they read, and the accelerations in the
// forward search's order.
#include <cstdint>

#include "solver/state_space.h"

namespace racetrack::steps_left {

constexpr int kSlots = kPreCrashSide * kPreCrashSide + kPostCrashSide * kPostCrashSide;  // 1082
// The border of crash cells around the copy of the map: a crash landing lies
// at most 15 + 1 cells from its cell, a predecessor at most 15.
constexpr int kBorder = kPreCrashMaxSpeed + 2;
constexpr int kWindow = kPreCrashMaxSpeed + 1;  // a crash landing's farthest offset
enum : std::uint8_t { kFree = 0, kCrash = 1, kGoal = 2 };
constexpr unsigned kArrived = 10;

// The accelerations by bit number, in the order the forward search tries them.
constexpr int kAx[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
constexpr int kAy[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};

struct Slot {
  int vx;
  int vy;
  int crashed;
};

constexpr Slot slot_state(int slot) {
  if (slot < kPreCrashSide * kPreCrashSide) {
    return {slot / kPreCrashSide - kPreCrashMaxSpeed, slot % kPreCrashSide - kPreCrashMaxSpeed, 0};
  }
  slot -= kPreCrashSide * kPreCrashSide;
  return {slot / kPostCrashSide - kPostCrashMaxSpeed, slot % kPostCrashSide - kPostCrashMaxSpeed,
          1};
}

constexpr int slot_of(int vx, int vy, int crashed) {
  return crashed ? kPreCrashSide * kPreCrashSide +
                       (vx + kPostCrashMaxSpeed) * kPostCrashSide + (vy + kPostCrashMaxSpeed)
                 : (vx + kPreCrashMaxSpeed) * kPreCrashSide + (vy + kPreCrashMaxSpeed);
}

}  // namespace racetrack::steps_left

#endif  // RACETRACK_SOLVER_STEPS_LEFT_LAYOUT_H_
