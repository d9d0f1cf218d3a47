#ifndef RACETRACK_TESTS_SUPPORT_PLANE_WORDS_CHECK_H_
#define RACETRACK_TESTS_SUPPORT_PLANE_WORDS_CHECK_H_

// The word loops of solver/plane_words.h, in one lane type, against the bits
// their comments promise, computed a bit at a time, on random rows: sparse
// and dense, shifted by whole words, by 0, 1 and 63 bits and anything
// between, either way. Shared by the native test (tests/solver/
// plane_words_test.cc) and the WebAssembly build's check program
// (plane_words_check.cc), which runs the wasm SIMD lanes under node.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "solver/plane_words.h"

namespace racetrack::testing {

namespace plane_words_check {

constexpr std::size_t kWords = 48;   // a row, a whole number of blocks
constexpr std::size_t kMargin = 24;  // zero words either side, for the shifted reads
constexpr std::ptrdiff_t kMostShift = 64 * 16;

// A row of kWords words with kMargin words either side.
struct Row {
  std::vector<std::uint64_t> words = std::vector<std::uint64_t>(kWords + 2 * kMargin);
  std::uint64_t* at() { return words.data() + kMargin; }
  const std::uint64_t* at() const { return words.data() + kMargin; }
  bool bit(std::ptrdiff_t i) const {
    const std::ptrdiff_t k = i + static_cast<std::ptrdiff_t>(kMargin) * 64;
    return (words[static_cast<std::size_t>(k >> 6)] >> (k & 63)) & 1;
  }
};

struct Random {
  std::mt19937_64 gen;
  std::uint64_t below(std::uint64_t n) { return gen() % n; }
  // A word about 1/2, 1/8 or 1/64 of whose bits are set, now and then all or none.
  std::uint64_t word(int density) {
    switch (density) {
      case 0: return gen();
      case 1: return gen() & gen() & gen();
      case 2: return below(8) == 0 ? gen() & gen() & gen() & gen() & gen() & gen() : 0;
      default: return below(2) ? ~std::uint64_t{0} : 0;
    }
  }
  // A row whose margins hold bits too (margin bits are read, and must not
  // leak where the contract reads none); zero outside [lo, hi) when `bounded`.
  Row row(int density, bool bounded) {
    Row r;
    for (std::size_t i = 0; i < r.words.size(); ++i) r.words[i] = word(density);
    if (bounded) {
      for (std::size_t i = 0; i < r.words.size(); ++i) {
        if (i < kMargin || i >= kMargin + kWords) r.words[i] = 0;
      }
    }
    return r;
  }
  std::ptrdiff_t shift() {
    switch (below(6)) {
      case 0: return 64 * (static_cast<std::ptrdiff_t>(below(33)) - 16);
      case 1: return static_cast<std::ptrdiff_t>(below(3)) - 1;
      case 2: return below(2) ? 63 : -63;
      default: return static_cast<std::ptrdiff_t>(below(2 * kMostShift + 1)) - kMostShift;
    }
  }
};

template <class L>
std::size_t lane_floor(std::size_t j) { return j / L::kWords * L::kWords; }

// The range [lo, hi) the loops give for the nonzero words of `row` in
// [j0, j1), in lanes of L.
template <class L>
void expected_range(const std::uint64_t* row, std::size_t j0, std::size_t j1, std::size_t& lo,
                    std::size_t& hi) {
  for (std::size_t j = j0; j < j1; ++j) {
    if (row[j] == 0) continue;
    if (lo > lane_floor<L>(j)) lo = lane_floor<L>(j);
    hi = std::max(hi, lane_floor<L>(j) + L::kWords);
  }
}

inline std::vector<std::uint64_t> expected_marks(const std::uint64_t* row, std::size_t j0,
                                                 std::size_t j1, std::vector<std::uint64_t> marks) {
  for (std::size_t j = j0; j < j1; ++j) {
    if (row[j] != 0) plane_words::mark(marks.data(), j);
  }
  return marks;
}

inline std::string where(const char* loop, int round, std::size_t j) {
  return std::string(loop) + ": round " + std::to_string(round) + ", word " + std::to_string(j);
}

}  // namespace plane_words_check

// The first place where the loops of lanes L give other bits than their
// comments ask, on `rounds` random rows from `seed`; empty when they agree.
template <class L>
std::string plane_words_faults(std::uint64_t seed, int rounds) {
  using namespace plane_words_check;
  Random rnd{std::mt19937_64(seed)};
  const std::size_t mark_words = kWords / plane_words::kBlockWords / 64 + 1;
  for (int round = 0; round < rounds; ++round) {
    const int density = static_cast<int>(rnd.below(4));
    // A range of whole lanes in the row.
    std::size_t j0 = lane_floor<L>(rnd.below(kWords)), j1 = lane_floor<L>(rnd.below(kWords + 1));
    if (j0 > j1) std::swap(j0, j1);
    if (rnd.below(4) == 0) j0 = 0, j1 = kWords;

    {  // shift_and_mask
      const Row in = rnd.row(density, false), mask = rnd.row(static_cast<int>(rnd.below(4)), false);
      const std::ptrdiff_t shift = rnd.shift();
      Row out = rnd.row(0, false);
      Row want = out;
      std::vector<std::uint64_t> marks(mark_words);
      for (std::size_t j = j0; j < j1; ++j) {
        std::uint64_t v = 0;
        for (int i = 0; i < 64; ++i) {
          const std::ptrdiff_t bit = static_cast<std::ptrdiff_t>(j) * 64 + i;
          v |= static_cast<std::uint64_t>(in.bit(bit + shift) && mask.bit(bit)) << i;
        }
        want.at()[j] = v;
      }
      std::size_t lo = kWords + 1, hi = 0, want_lo = lo, want_hi = hi;
      expected_range<L>(want.at(), j0, j1, want_lo, want_hi);
      const auto want_marks = expected_marks(want.at(), j0, j1, marks);
      plane_words::shift_and_mask<L>(in.at(), plane_words::shift_of(shift), mask.at(), out.at(), j0,
                                     j1, lo, hi, marks.data());
      for (std::size_t j = 0; j < out.words.size(); ++j) {
        if (out.words[j] != want.words[j]) return where("shift_and_mask", round, j);
      }
      if (lo != want_lo || hi != want_hi) return where("shift_and_mask's range", round, lo);
      if (marks != want_marks) return where("shift_and_mask's marks", round, j0);
    }

    {  // or_and_shifted, into one row or two
      const Row a = rnd.row(density, false), b = rnd.row(static_cast<int>(rnd.below(4)), false);
      const std::ptrdiff_t shift = rnd.shift();
      std::vector<std::uint32_t> at;
      for (std::size_t j = j0; j < j1; j += L::kWords) {
        if (rnd.below(3) != 0) at.push_back(static_cast<std::uint32_t>(j));
      }
      const int outs = 1 + static_cast<int>(rnd.below(2));
      Row rows[2] = {rnd.row(static_cast<int>(rnd.below(4)), true), rnd.row(2, true)};
      Row want[2] = {rows[0], rows[1]};
      std::vector<std::uint64_t> found(kWords);
      for (const std::uint32_t j : at) {
        for (std::size_t k = j; k < j + L::kWords; ++k) {
          for (int i = 0; i < 64; ++i) {
            const std::ptrdiff_t bit = static_cast<std::ptrdiff_t>(k) * 64 + i;
            found[k] |= static_cast<std::uint64_t>(a.bit(bit) && b.bit(bit + shift)) << i;
          }
        }
      }
      std::size_t lo[2] = {kWords + 1, 3}, hi[2] = {0, 7};
      std::size_t want_lo[2] = {lo[0], lo[1]}, want_hi[2] = {hi[0], hi[1]};
      std::vector<std::uint64_t> marks[2] = {std::vector<std::uint64_t>(mark_words),
                                             std::vector<std::uint64_t>(mark_words)};
      std::vector<std::uint64_t> want_marks[2] = {marks[0], marks[1]};
      for (int n = 0; n < outs; ++n) {
        for (std::size_t j = 0; j < kWords; ++j) want[n].at()[j] |= found[j];
        // The loop widens by the lanes it found bits in, whatever the row held.
        for (const std::uint32_t j : at) {
          std::uint64_t any = 0;
          for (std::size_t k = j; k < j + L::kWords; ++k) any |= found[k];
          if (any == 0) continue;
          want_lo[n] = std::min<std::size_t>(want_lo[n], j);
          want_hi[n] = std::max<std::size_t>(want_hi[n], j + L::kWords);
          plane_words::mark(want_marks[n].data(), j);
        }
      }
      std::uint64_t* out[2] = {rows[0].at(), outs == 2 ? rows[1].at() : nullptr};
      std::size_t* los[2] = {&lo[0], &lo[1]};
      std::size_t* his[2] = {&hi[0], &hi[1]};
      std::uint64_t* mark_ptrs[2] = {marks[0].data(), marks[1].data()};
      plane_words::or_and_shifted<L>(a.at(), b.at(), plane_words::shift_of(shift), at.data(),
                                     at.size(), out, los, his, mark_ptrs);
      for (int n = 0; n < 2; ++n) {
        for (std::size_t j = 0; j < rows[n].words.size(); ++j) {
          if (rows[n].words[j] != want[n].words[j]) return where("or_and_shifted", round, j);
        }
        if (lo[n] != want_lo[n] || hi[n] != want_hi[n]) {
          return where("or_and_shifted's range", round, lo[n]);
        }
        if (marks[n] != want_marks[n]) return where("or_and_shifted's marks", round, j0);
      }
    }

    {  // take_step
      Row moves[9];
      const std::uint64_t* move_ptrs[9];
      for (int b = 0; b < 9; ++b) {
        moves[b] = rnd.row(rnd.below(3) == 0 ? 3 : density, true);
        move_ptrs[b] = moves[b].at();
      }
      // Codes already there: mostly none, some reached (any code), some
      // arrived (10).
      Row code[4];
      std::vector<unsigned> codes(kWords * 64);
      for (unsigned& c : codes) {
        const std::uint64_t r = rnd.below(8);
        c = r < 5 ? 0 : r < 7 ? static_cast<unsigned>(1 + rnd.below(9)) : 10;
      }
      for (std::size_t s = 0; s < codes.size(); ++s) {
        for (int k = 0; k < 4; ++k) {
          code[k].at()[s / 64] |= static_cast<std::uint64_t>((codes[s] >> k) & 1) << (s % 64);
        }
      }
      Row next;
      Row want_code[4] = {code[0], code[1], code[2], code[3]};
      Row want_next;
      for (std::size_t s = j0 * 64; s < j1 * 64; ++s) {
        if (codes[s] != 0) continue;
        for (unsigned b = 0; b < 9; ++b) {
          if (!moves[b].bit(static_cast<std::ptrdiff_t>(s))) continue;
          for (int k = 0; k < 4; ++k) {
            want_code[k].at()[s / 64] |= static_cast<std::uint64_t>(((b + 1) >> k) & 1) << (s % 64);
          }
          want_next.at()[s / 64] |= std::uint64_t{1} << (s % 64);
          break;
        }
      }
      std::size_t lo = kWords + 1, hi = 0, want_lo = lo, want_hi = hi;
      expected_range<L>(want_next.at(), j0, j1, want_lo, want_hi);
      std::uint64_t* code_ptrs[4] = {code[0].at(), code[1].at(), code[2].at(), code[3].at()};
      std::vector<std::uint64_t> marks(mark_words);
      const auto want_marks = expected_marks(want_next.at(), j0, j1, marks);
      plane_words::take_step<L>(move_ptrs, code_ptrs, next.at(), j0, j1, lo, hi, marks.data());
      for (int k = 0; k < 4; ++k) {
        for (std::size_t j = 0; j < code[k].words.size(); ++j) {
          if (code[k].words[j] != want_code[k].words[j]) return where("take_step's codes", round, j);
        }
      }
      for (std::size_t j = 0; j < next.words.size(); ++j) {
        if (next.words[j] != want_next.words[j]) return where("take_step's next", round, j);
      }
      if (lo != want_lo || hi != want_hi) return where("take_step's range", round, lo);
      if (marks != want_marks) return where("take_step's marks", round, j0);
    }
  }
  return "";
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_PLANE_WORDS_CHECK_H_
