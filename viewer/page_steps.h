#ifndef RACETRACK_VIEWER_PAGE_STEPS_H_
#define RACETRACK_VIEWER_PAGE_STEPS_H_

// How draw's page holds a route: two steps a character. Only the language
// itself: the page's WebAssembly module reads what draw_page writes.
namespace racetrack {

// The nine accelerations by index, row by row on screen: ay from -1 to 1, and
// in each row ax from -1 to 1.
constexpr int acceleration_ax(int index) { return index % 3 - 1; }
constexpr int acceleration_ay(int index) { return index / 3 - 1; }
constexpr int acceleration_index(int ax, int ay) { return (ay + 1) * 3 + (ax + 1); }

// Two steps' indexes a and b make the value a * 9 + b (a route of odd length
// ends with b = 0), written as the character of that value here: letters,
// digits and punctuation that nothing in a page reads as markup or as an
// address ("<", "=", ":", "(", "@" and quotes are left out).
inline constexpr char kStepPairChars[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%*+,-.;?[]^_{|}~";
inline constexpr int kStepPairs = 81;
static_assert(sizeof kStepPairChars == kStepPairs + 1);

// The page's step characters stand in lines of this many, each ended by CR LF.
inline constexpr int kStepCharsPerLine = 128;

}  // namespace racetrack

#endif  // RACETRACK_VIEWER_PAGE_STEPS_H_
