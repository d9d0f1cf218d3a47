#ifndef RACETRACK_SOLVER_PLANE_WORDS_H_
#define RACETRACK_SOLVER_PLANE_WORDS_H_

// The word loops of the steps-left planes, written once over a lane type:
// ScalarLanes, one 64-bit word at a time, in every build; two words at a time
// in one 128-bit register where the compiler targets wasm SIMD (Simd128Lanes,
// emscripten with -msimd128) or SSE2 (Sse2Lanes, every x86-64 build). All
// give the same bits: every operation is a per-word AND, OR, AND NOT or
// shift, and a vector's lanes are just its two words. Lanes is the fastest
// in this build: SSE2 took the steps-left table of the 255 x 255 maps 0.8 to
// 0.86 of the scalar loops' time on one core.
//
// The loops run over word ranges [j0, j1) whose ends are multiples of
// Lanes::kWords; the planes they read and write are that many words longer
// than the ranges they name.
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace racetrack::plane_words {

// Where a read `shift` bits further on begins: whole words and bits.
struct Shift {
  std::ptrdiff_t words = 0;
  unsigned bits = 0;
};
constexpr Shift shift_of(std::ptrdiff_t shift) {
  return {shift >> 6, static_cast<unsigned>(shift & 63)};
}

struct ScalarLanes {
  using V = std::uint64_t;
  static constexpr std::size_t kWords = 1;
  static V load(const std::uint64_t* p) { return *p; }
  static void store(std::uint64_t* p, V v) { *p = v; }
  static V zero() { return 0; }
  static V or_(V a, V b) { return a | b; }
  static V and_(V a, V b) { return a & b; }
  static V and_not(V a, V b) { return a & ~b; }  // a AND NOT b
  static bool any(V v) { return v != 0; }
  // The words at p read s.bits further on: p[0] >> bits | p[1] << (64 - bits),
  // the second shift in two steps so that bits 0 gives p[0] alone.
  static V shifted(const std::uint64_t* p, unsigned bits) {
    return p[0] >> bits | (p[1] << 1) << (63 - bits);
  }
};

#if defined(__wasm_simd128__)
struct Simd128Lanes {
  using V = v128_t;
  static constexpr std::size_t kWords = 2;
  static V load(const std::uint64_t* p) { return wasm_v128_load(p); }
  static void store(std::uint64_t* p, V v) { wasm_v128_store(p, v); }
  static V zero() { return wasm_i64x2_const(0, 0); }
  static V or_(V a, V b) { return wasm_v128_or(a, b); }
  static V and_(V a, V b) { return wasm_v128_and(a, b); }
  static V and_not(V a, V b) { return wasm_v128_andnot(a, b); }
  static bool any(V v) { return wasm_v128_any_true(v); }
  static V shifted(const std::uint64_t* p, unsigned bits) {
    return wasm_v128_or(wasm_u64x2_shr(load(p), bits),
                        wasm_i64x2_shl(wasm_i64x2_shl(load(p + 1), 1), 63 - bits));
  }
};
using Lanes = Simd128Lanes;
#elif defined(__SSE2__)
struct Sse2Lanes {
  using V = __m128i;
  static constexpr std::size_t kWords = 2;
  static V load(const std::uint64_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(std::uint64_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V and_not(V a, V b) { return _mm_andnot_si128(b, a); }
  static bool any(V v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
  }
  static V shifted(const std::uint64_t* p, unsigned bits) {
    const __m128i right = _mm_cvtsi32_si128(static_cast<int>(bits));
    const __m128i left = _mm_cvtsi32_si128(static_cast<int>(63 - bits));
    return _mm_or_si128(_mm_srl_epi64(load(p), right),
                        _mm_sll_epi64(_mm_slli_epi64(load(p + 1), 1), left));
  }
};
using Lanes = Sse2Lanes;
#else
using Lanes = ScalarLanes;
#endif

// A plane's blocks of kBlockWords words that may hold bits, one bit a block
// in `marks` (bit b % 64 of word b / 64), so that a loop over planes that
// are mostly zero skips the blocks that are.
inline constexpr std::size_t kBlockWords = 8;
inline void mark(std::uint64_t* marks, std::size_t j) {
  marks[j / kBlockWords / 64] |= std::uint64_t{1} << (j / kBlockWords % 64);
}

// out[j] = (in[j] read `s` further on) AND mask[j] for j in [j0, j1); the
// words of out that came out nonzero marked, and their range put in [lo, hi)
// (lo > hi untouched when none).
template <class L>
void shift_and_mask(const std::uint64_t* in, Shift s, const std::uint64_t* mask, std::uint64_t* out,
                    std::size_t j0, std::size_t j1, std::size_t& lo, std::size_t& hi,
                    std::uint64_t* marks) {
  const std::uint64_t* from = in + s.words;
  for (std::size_t j = j0; j < j1; j += L::kWords) {
    const typename L::V v = L::and_(L::shifted(from + j, s.bits), L::load(mask + j));
    L::store(out + j, v);
    if (L::any(v)) {
      if (lo > j) lo = j;
      hi = j + L::kWords;
      mark(marks, j);
    }
  }
}

// For each word j of the list `at`, of lanes in one word range: the bits of
// a[j] whose bit of b, read `s` further on, is set, ORed into out[0][j] and,
// unless it is null, out[1][j]; each out's range of nonzero words [lo, hi)
// widened to include them, and their words marked.
template <class L>
void or_and_shifted(const std::uint64_t* a, const std::uint64_t* b, Shift s,
                    const std::uint32_t* at, std::size_t n, std::uint64_t* const out[2],
                    std::size_t* const lo[2], std::size_t* const hi[2],
                    std::uint64_t* const marks[2]) {
  const std::uint64_t* from = b + s.words;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = at[i];
    const typename L::V v = L::and_(L::load(a + j), L::shifted(from + j, s.bits));
    if (!L::any(v)) continue;
    for (int k = 0; k < 2 && out[k] != nullptr; ++k) {
      L::store(out[k] + j, L::or_(L::load(out[k] + j), v));
      if (*lo[k] > j) *lo[k] = j;
      if (*hi[k] < j + L::kWords) *hi[k] = j + L::kWords;
      mark(marks[k], j);
    }
  }
}

// One velocity's states of one level, words [j0, j1): `code` holds the four
// bit planes of its states' codes (0 not reached; b + 1 the first
// acceleration b to a state one step nearer a goal; any other nonzero value
// reached as well), moves[b] the states that acceleration b (in the forward
// search's order) leads to from them into the next level. Each state not
// yet reached that a source b reaches takes code b + 1, the first such b;
// the states so found are written to `next` (whose words are zero before),
// its words that hold them marked, and the range of its nonzero words widened
// to include them.
template <class L>
void take_step(const std::uint64_t* const moves[9], std::uint64_t* const code[4],
               std::uint64_t* next, std::size_t j0, std::size_t j1, std::size_t& lo,
               std::size_t& hi, std::uint64_t* marks) {
  using V = typename L::V;
  for (std::size_t j = j0; j < j1; j += L::kWords) {
    // Most words of a level's sources are zero: those leave their codes
    // unread.
    const V from = [&]<std::size_t... B>(std::index_sequence<B...>) {
      V v = L::zero();
      ((v = L::or_(v, L::load(moves[B] + j))), ...);
      return v;
    }
    (std::make_index_sequence<9>{});
    if (!L::any(from)) continue;
    V c[4] = {L::load(code[0] + j), L::load(code[1] + j), L::load(code[2] + j),
              L::load(code[3] + j)};
    const V old = L::or_(L::or_(c[0], c[1]), L::or_(c[2], c[3]));
    V reached = old;
    [&]<std::size_t... B>(std::index_sequence<B...>) {
      (
          [&] {
            const V found = L::and_not(L::load(moves[B] + j), reached);
            reached = L::or_(reached, found);
            constexpr unsigned kCode = B + 1;
            if constexpr (kCode & 1) c[0] = L::or_(c[0], found);
            if constexpr (kCode & 2) c[1] = L::or_(c[1], found);
            if constexpr (kCode & 4) c[2] = L::or_(c[2], found);
            if constexpr (kCode & 8) c[3] = L::or_(c[3], found);
          }(),
          ...);
    }
    (std::make_index_sequence<9>{});
    const V found = L::and_not(reached, old);
    if (L::any(found)) {
      for (int k = 0; k < 4; ++k) L::store(code[k] + j, c[k]);
      L::store(next + j, found);
      if (lo > j) lo = j;
      hi = j + L::kWords;
      mark(marks, j);
    }
  }
}

}  // namespace racetrack::plane_words

#endif  // RACETRACK_SOLVER_PLANE_WORDS_H_
