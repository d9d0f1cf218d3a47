#ifndef RACETRACK_TESTS_SUPPORT_PROGRAM_LINES_H_
#define RACETRACK_TESTS_SUPPORT_PROGRAM_LINES_H_

// The lines the programs print, without their CR LF, as the tests expect
// them: written out here rather than taken from track/messages.h, so that a
// changed text fails the tests.

#include <cstddef>
#include <string>

namespace racetrack::testing::line {

inline const std::string kMapOpen = "Nemohu otevrit soubor s mapou pro cteni!";
inline const std::string kUnknownChar = "Neznamy znak v mape!";
inline const std::string kTwoStarts = "Vic nez jeden start!";
inline const std::string kMapTooBig = "Mapa je moc velka!";
inline const std::string kNotRectangular = "Mapa neni obdelnikova!";
inline const std::string kNoStart = "Chybi start!";
inline const std::string kRouteOpen = "Nemohu otevrit soubor s trasou pro cteni!";
inline const std::string kBadAcceleration = "V trase nesmi byt zmeny rychlosti vetsi nez 1!";
inline const std::string kNotInGoal = "Trasa neskoncila v cili!";
inline const std::string kTestUsage = "Pouziti: test soubor_mapy soubor_trasy!";
inline const std::string kSolveUsage = "Pouziti: solve soubor_mapy soubor_trasy!";
inline const std::string kNoRoute = "Zadanou mapu nelze projet!";
inline const std::string kRouteCreate = "Nemohu otevrit soubor s trasou pro zapis!";
inline const std::string kRouteWrite = "Nemohu zapsat soubor s trasou!";
inline const std::string kOutOfMemory = "Nedostatek pameti!";

// test's line for a route that reaches the goal in this many steps.
inline std::string good(std::size_t steps) {
  return "Trasa je v poradku, ma " + std::to_string(steps) + " kroku.";
}

}  // namespace racetrack::testing::line

#endif  // RACETRACK_TESTS_SUPPORT_PROGRAM_LINES_H_
