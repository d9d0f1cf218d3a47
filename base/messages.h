#ifndef RACETRACK_BASE_MESSAGES_H_
#define RACETRACK_BASE_MESSAGES_H_

#include <optional>
#include <string_view>

namespace racetrack {

// The result of an operation that can fail: no value on success, or one of the
// fixed message texts below. Operations never print; the command prints the
// text as one line and ends the program with exit status 0.
using Failure = std::optional<std::string_view>;

// Every line the programs can print, in one place.
namespace msg {

// Map loading.
inline constexpr std::string_view kMapOpen = "Nemohu otevrit soubor s mapou pro cteni!";
inline constexpr std::string_view kUnknownChar = "Neznamy znak v mape!";
inline constexpr std::string_view kTwoStarts = "Vic nez jeden start!";
inline constexpr std::string_view kMapTooBig = "Mapa je moc velka!";
inline constexpr std::string_view kNotRectangular = "Mapa neni obdelnikova!";
inline constexpr std::string_view kNoStart = "Chybi start!";

// Route reading and checking.
inline constexpr std::string_view kRouteOpen = "Nemohu otevrit soubor s trasou pro cteni!";
inline constexpr std::string_view kBadAcceleration =
    "V trase nesmi byt zmeny rychlosti vetsi nez 1!";
inline constexpr std::string_view kNotInGoal = "Trasa neskoncila v cili!";
// Printed with the step count in place of %d.
inline constexpr std::string_view kRouteGoodPattern = "Trasa je v poradku, ma %d kroku.";
inline constexpr std::string_view kTestUsage = "Pouziti: test soubor_mapy soubor_trasy!";

// Solving and writing.
inline constexpr std::string_view kSolveUsage = "Pouziti: solve soubor_mapy soubor_trasy!";
inline constexpr std::string_view kNoRoute = "Zadanou mapu nelze projet!";
inline constexpr std::string_view kRouteCreate = "Nemohu otevrit soubor s trasou pro zapis!";
inline constexpr std::string_view kRouteWrite = "Nemohu zapsat soubor s trasou!";

// Both programs.
inline constexpr std::string_view kOutOfMemory = "Nedostatek pameti!";

// Drawing a route.
inline constexpr std::string_view kDrawUsage =
    "Pouziti: draw soubor_mapy soubor_trasy soubor_obrazku!";
inline constexpr std::string_view kPictureWrite = "Nemohu zapsat soubor s obrazkem!";

}  // namespace msg
}  // namespace racetrack

#endif  // RACETRACK_BASE_MESSAGES_H_
