// The perft walk's sets of squares. A build with one-instruction 64-bit
// words uses the Bitboard itself. On a 64-bit value GCC's i386 code mixes
// vector and general registers and moves values between them through the
// stack, stored at one width and read back at another, which the processor
// cannot forward from the store and waits for. So a 32-bit build with SSE2
// keeps a set in a vector register, where every logic operation and shift
// by a constant is one instruction and a set is always stored and read at
// one width; one without SSE2 keeps it as two 32-bit halves in general
// registers.
#pragma once

#include <cstdint>

#include "core/bitboard.h"

#if defined(VELMOR_WIDE_WORDS)

typedef Bitboard WalkBits;
typedef Bitboard StoredBits;  // a set as a board keeps it

inline WalkBits walk_square(Square s) { return square_bit(s); }
inline bool has_bits(WalkBits b) { return b != 0; }
// Whether b has two or more squares.
inline bool several_bits(WalkBits b) { return (b & (b - 1)) != 0; }
// Shifts towards the eighth rank (up) and towards the first (down).
template <int N>
inline WalkBits shift_up(WalkBits b) {
  return b << N;
}
template <int N>
inline WalkBits shift_down(WalkBits b) {
  return b >> N;
}
template <int METHOD>
inline WalkBits walk_rook_attacks(Square s, WalkBits occupied) {
  return rook_attacks_by<METHOD>(s, occupied);
}
template <int METHOD>
inline WalkBits walk_bishop_attacks(Square s, WalkBits occupied) {
  return bishop_attacks_by<METHOD>(s, occupied);
}

#elif defined(__SSE2__)

// The set in the low half of a vector register, the high half 0: every
// operation the walk does on a set is then one SSE2 instruction, and the
// compiler keeps and spills sets at one width.
#include <emmintrin.h>

struct WalkBits {
  __m128i v;
  WalkBits() = default;
  // Read as one 64-bit load, also where the compiler would read a set
  // that is not 8-byte aligned (i386 aligns 64-bit fields of records at 4)
  // in two halves and join them through memory.
  WalkBits(const Bitboard& b) : v(_mm_loadl_epi64((const __m128i*)&b)) {}
  explicit WalkBits(__m128i x) : v(x) {}
  explicit operator bool() const {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0xffff;
  }
  WalkBits& operator&=(WalkBits o) {
    v = _mm_and_si128(v, o.v);
    return *this;
  }
  WalkBits& operator|=(WalkBits o) {
    v = _mm_or_si128(v, o.v);
    return *this;
  }
  WalkBits& operator^=(WalkBits o) {
    v = _mm_xor_si128(v, o.v);
    return *this;
  }
};

inline WalkBits operator&(WalkBits a, WalkBits b) { return WalkBits(_mm_and_si128(a.v, b.v)); }
inline WalkBits operator|(WalkBits a, WalkBits b) { return WalkBits(_mm_or_si128(a.v, b.v)); }
inline WalkBits operator^(WalkBits a, WalkBits b) { return WalkBits(_mm_xor_si128(a.v, b.v)); }
inline WalkBits operator~(WalkBits a) {
  return WalkBits(_mm_xor_si128(a.v, _mm_set_epi32(0, 0, -1, -1)));
}

// A set as a board keeps it: eight bytes, moved as one 64-bit load or
// store, so that a board is half the size it would be in vector registers.
struct StoredBits {
  Bitboard bits;
  StoredBits() = default;
  constexpr StoredBits(Bitboard b) : bits(b) {}
  StoredBits(WalkBits b) { _mm_storel_epi64((__m128i*)&bits, b.v); }
  operator WalkBits() const { return WalkBits(bits); }
  StoredBits& operator&=(WalkBits o) { return *this = WalkBits(*this) & o; }
  StoredBits& operator^=(WalkBits o) { return *this = WalkBits(*this) ^ o; }
};

inline uint32_t low_half(WalkBits b) { return (uint32_t)_mm_cvtsi128_si32(b.v); }
inline uint32_t high_half(WalkBits b) { return (uint32_t)_mm_cvtsi128_si32(_mm_srli_epi64(b.v, 32)); }

inline WalkBits walk_square(Square s) { return SQUARE_BITS[s]; }
inline bool has_bits(WalkBits b) { return (bool)b; }
inline bool several_bits(WalkBits b) {
  return has_bits(WalkBits(_mm_and_si128(b.v, _mm_sub_epi64(b.v, _mm_set_epi32(0, 0, 0, 1)))));
}
template <int N>
inline WalkBits shift_up(WalkBits b) {
  return WalkBits(_mm_slli_epi64(b.v, N));
}
template <int N>
inline WalkBits shift_down(WalkBits b) {
  return WalkBits(_mm_srli_epi64(b.v, N));
}

#else

struct WalkBits {
  uint32_t low, high;  // squares a1-h4, a5-h8
  WalkBits() = default;
  constexpr WalkBits(Bitboard b) : low((uint32_t)b), high((uint32_t)(b >> 32)) {}
  constexpr WalkBits(uint32_t l, uint32_t h) : low(l), high(h) {}
  constexpr explicit operator bool() const { return (low | high) != 0; }
  WalkBits& operator&=(WalkBits o) {
    low &= o.low;
    high &= o.high;
    return *this;
  }
  WalkBits& operator|=(WalkBits o) {
    low |= o.low;
    high |= o.high;
    return *this;
  }
  WalkBits& operator^=(WalkBits o) {
    low ^= o.low;
    high ^= o.high;
    return *this;
  }
};

inline WalkBits operator&(WalkBits a, WalkBits b) { return {a.low & b.low, a.high & b.high}; }
inline WalkBits operator|(WalkBits a, WalkBits b) { return {a.low | b.low, a.high | b.high}; }
inline WalkBits operator^(WalkBits a, WalkBits b) { return {a.low ^ b.low, a.high ^ b.high}; }
inline WalkBits operator~(WalkBits a) { return {~a.low, ~a.high}; }
typedef WalkBits StoredBits;  // a set as a board keeps it

inline uint32_t low_half(WalkBits b) { return b.low; }
inline uint32_t high_half(WalkBits b) { return b.high; }

// The set of one square, read from the table as halves.
inline WalkBits walk_square(Square s) { return SQUARE_BITS[s]; }
inline bool has_bits(WalkBits b) { return (b.low | b.high) != 0; }
inline bool several_bits(WalkBits b) {
  return ((b.low & (b.low - 1)) | (b.high & (b.high - 1))) != 0 || (b.low && b.high);
}
// The half that takes the other's bits is shifted by the double-word shift
// of x86, one instruction where the compiler would use three.
template <int N>
inline WalkBits shift_up(WalkBits b) {
#if defined(__i386__)
  uint32_t high = b.high;
  __asm__("shldl %2, %1, %0" : "+r"(high) : "r"(b.low), "i"(N));
  return {b.low << N, high};
#else
  return {b.low << N, (b.high << N) | (b.low >> (32 - N))};
#endif
}
template <int N>
inline WalkBits shift_down(WalkBits b) {
#if defined(__i386__)
  uint32_t low = b.low;
  __asm__("shrdl %2, %1, %0" : "+r"(low) : "r"(b.high), "i"(N));
  return {low, b.high >> N};
#else
  return {(b.low >> N) | (b.high << (32 - N)), b.high >> N};
#endif
}

#endif

#if !defined(VELMOR_WIDE_WORDS)

// Calls f(square) for each square of b, lowest first.
template <typename F>
inline __attribute__((always_inline)) void for_each_square(WalkBits b, F&& f) {
  for (uint32_t low = low_half(b); low; low &= low - 1) f((Square)__builtin_ctz(low));
  for (uint32_t high = high_half(b); high; high &= high - 1) f((Square)(32 + __builtin_ctz(high)));
}

// The number of squares: the popcnt instruction on each half, or one
// shift-and-mask count over both halves (their 4-bit partial sums added,
// the byte sums gathered by a multiply).
template <bool POPCNT>
inline __attribute__((always_inline)) int count_bits(WalkBits b) {
  const uint32_t lo = low_half(b), hi = high_half(b);
  if (POPCNT) return __builtin_popcount(lo) + __builtin_popcount(hi);
  uint32_t l = lo - ((lo >> 1) & 0x55555555u);
  uint32_t h = hi - ((hi >> 1) & 0x55555555u);
  l = (l & 0x33333333u) + ((l >> 2) & 0x33333333u);
  h = (h & 0x33333333u) + ((h >> 2) & 0x33333333u);
  uint32_t y = l + h;  // 4-bit fields of at most 8
  y = (y & 0x0f0f0f0fu) + ((y >> 4) & 0x0f0f0f0fu);
  return (int)((y * 0x01010101u) >> 24);
}

// A rook's or bishop's table entry for an occupancy in halves, by the
// given method (see slider_lookup).
template <int METHOD>
inline WalkBits walk_slider_lookup(const SliderEntry& e, WalkBits occupied) {
  const int method = METHOD == SLIDER_CHOSEN ? slider_method : METHOD;
  const uint32_t low = low_half(occupied), high = high_half(occupied);
  return e.attacks[method == SLIDER_PEXT ? pext_index_halves(low, high, e.mask, e.low_bits)
                                         : magic_index_halves(low, high, e.mask, e.magic, e.shift)];
}
template <int METHOD>
inline WalkBits walk_rook_attacks(Square s, WalkBits occupied) {
  return walk_slider_lookup<METHOD>(rook_entries[s], occupied);
}
template <int METHOD>
inline WalkBits walk_bishop_attacks(Square s, WalkBits occupied) {
  return walk_slider_lookup<METHOD>(bishop_entries[s], occupied);
}

#endif
