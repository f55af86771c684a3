// Bit primitives and the attack tables. The tables are filled once by
// init_attack_tables() at start-up and are read-only afterwards.
#pragma once

#include "core/position.h"
#include "core/types.h"

enum : int { LINE_RANK = 0, LINE_FILE = 1, LINE_ANTI = 2, LINE_DIAG = 3, LINE_NONE = 4 };

extern Bitboard knight_attacks[64];
extern Bitboard king_attacks[64];
extern Bitboard pawn_attacks[64][2];
extern const Bitboard line_mask[64][4];
extern const uint64_t line_multiplier[64][4];
extern Bitboard line_attack_table[64][64][4];
extern int8_t line_direction[64][64];
// The squares strictly between two squares of one line; empty for squares
// that share no line, and for neighbours.
extern Bitboard between_squares[64][64];
extern const int32_t direction_delta[2][4];
// Rank-and-file and diagonal attacks of a square on an empty board.
extern Bitboard straight_rays[64];
extern Bitboard diagonal_rays[64];

// Fills line_direction, line_attack_table, then the step tables, then the
// rook and bishop tables for the lookup method the processor does best.
void init_attack_tables();

// Attack set of a slider on `square` along `line`, for the given occupancy;
// the first blocker in each direction is included.
inline Bitboard line_attacks(Square square, int line, Bitboard occupied) {
  uint64_t index = ((~occupied & line_mask[square][line]) * line_multiplier[square][line]) >> 58;
  return line_attack_table[square][index][line];
}

// Rook and bishop attacks come from one table per square and kind, indexed
// by the occupied squares of the mask (the inner squares of the piece's
// lines). The index is a multiply-and-shift ("magic") on the portable path
// and the bit extraction of BMI2 (PEXT) where the processor does that fast;
// both give an index below 2^(bits of the mask), so the tables have the
// same layout, filled for the method chosen. A 64-bit build multiplies the
// masked occupancy by one 64-bit multiplier; a 32-bit build multiplies its
// two halves by the two 32-bit halves of the multiplier and joins them by
// exclusive or, since it has no 64-bit multiply.
struct SliderEntry {
  Bitboard mask;
  uint64_t magic;
  const Bitboard* attacks;  // this square's part of slider_attack_table
  uint32_t shift;           // 64 (64-bit build) or 32 (32-bit build) minus the mask's bits
  uint32_t low_bits;        // the mask's bits in its low half
#if !defined(VELMOR_WIDE_WORDS)
  uint32_t unused;  // 32 bytes an entry, so that a square's entry is a shift away
#endif
};

// Lookup methods. SLIDER_CHOSEN stands for the one init_attack_tables chose,
// looked up at each call; code compiled once per method names it outright.
enum : int { SLIDER_CHOSEN = -1, SLIDER_MAGIC = 0, SLIDER_PEXT = 1 };

constexpr int ROOK_TABLE_SIZE = 102400;   // sum over the squares of 2^(rook mask bits)
constexpr int BISHOP_TABLE_SIZE = 5248;
extern Bitboard slider_attack_table[ROOK_TABLE_SIZE + BISHOP_TABLE_SIZE];
extern SliderEntry rook_entries[64];
extern SliderEntry bishop_entries[64];
// The method the tables are filled for; set by init_attack_tables.
extern int slider_method;
// Whether the processor has the popcnt instruction (and SSE2, which every
// such processor has) and the program is to use it; set once at start-up.
extern const bool cpu_has_popcnt;

// The hottest loops (the counting generator, the perft walk) are compiled
// once per processor kind and picked by one branch per call: portable code,
// code for the popcnt instruction, and code that also has BMI2 for PEXT.
// Both special kinds include SSE2, which lets a 32-bit build do 64-bit
// logic in vector registers; every processor with popcnt has it.
enum : int { CODE_PORTABLE = 0, CODE_POPCNT = 1, CODE_BMI2 = 2 };
#if defined(__x86_64__) || defined(__i386__)
#define TARGET_POPCNT __attribute__((target("popcnt,sse2")))
#define TARGET_BMI2 __attribute__((target("popcnt,sse2,bmi2")))
#else
#define TARGET_POPCNT
#define TARGET_BMI2
#endif

// The kind of code to run for the processor and the lookup method in use.
inline int code_kind() {
  return slider_method == SLIDER_PEXT ? CODE_BMI2 : cpu_has_popcnt ? CODE_POPCNT : CODE_PORTABLE;
}

// The names of the code kinds ("portable", "popcnt", "pext"), indexed by kind.
extern const char* const CODE_KIND_NAMES[3];

// The kind the environment variable VELMOR_FORCE_CODE names (one of
// CODE_KIND_NAMES), or -1 when it is unset or names none. A developer's and
// the profile training's switch: the program then runs that kind, as far
// as the processor has the instructions, instead of the best one for it.
int forced_code_kind();

// Multipliers found by trying sparse random values until no two occupancies
// with different attack sets share an index: one set per build width.
extern const uint64_t ROOK_MAGICS_64[64];
extern const uint64_t BISHOP_MAGICS_64[64];
extern const uint64_t ROOK_MAGICS_32[64];
extern const uint64_t BISHOP_MAGICS_32[64];

// Whether this build multiplies 64-bit words in one instruction.
#if defined(VELMOR_WIDE_WORDS)
constexpr bool WIDE_MULTIPLY = true;
#else
constexpr bool WIDE_MULTIPLY = false;
#endif

// Whether the processor has a fast PEXT instruction (BMI2, and not one of
// the processors that run it as a long microcode sequence).
bool cpu_has_fast_pext();
// Whether the processor has BMI2 at all (PEXT runs, however slowly).
bool cpu_has_bmi2();

// Fills the rook and bishop tables for `method` and makes it the lookup
// method; SLIDER_PEXT only where cpu_has_bmi2(). Tests switch methods here.
void init_slider_tables(int method);

// The magic index of either build width.
inline uint32_t magic_index_64(Bitboard occupied, Bitboard mask, uint64_t magic, uint32_t shift) {
  return (uint32_t)(((occupied & mask) * magic) >> shift);
}
// The 32-bit build's index from the occupancy's halves (a1-h4, a5-h8).
inline uint32_t magic_index_halves(uint32_t low, uint32_t high, Bitboard mask, uint64_t magic,
                                   uint32_t shift) {
  return ((low & (uint32_t)mask) * (uint32_t)magic ^
          (high & (uint32_t)(mask >> 32)) * (uint32_t)(magic >> 32)) >>
         shift;
}
inline uint32_t magic_index_32(Bitboard occupied, Bitboard mask, uint64_t magic, uint32_t shift) {
  return magic_index_halves((uint32_t)occupied, (uint32_t)(occupied >> 32), mask, magic, shift);
}

// PEXT of 32-bit words, for a 32-bit build (as pext_index, run only where
// the processor has it).
inline uint32_t pext_32(uint32_t source, uint32_t mask) {
#if defined(__x86_64__) || defined(__i386__)
  uint32_t index;
  __asm__("pextl %2, %1, %0" : "=r"(index) : "r"(source), "rm"(mask));
  return index;
#else
  (void)source, (void)mask;
  return 0;
#endif
}

// pext_index of a 32-bit build from the source's halves: the high half's
// bits go above the low_bits of the low half.
inline uint32_t pext_index_halves(uint32_t low, uint32_t high, Bitboard mask, uint32_t low_bits) {
  return pext_32(low, (uint32_t)mask) | (pext_32(high, (uint32_t)(mask >> 32)) << low_bits);
}

// The bits of `source` under `mask`, packed towards bit 0 (BMI2's PEXT,
// written out so that the portable build can hold it; it runs only where
// the processor has it).
inline uint32_t pext_index(Bitboard source, Bitboard mask, uint32_t low_bits) {
#if defined(__x86_64__)
  (void)low_bits;
  uint64_t index;
  __asm__("pextq %2, %1, %0" : "=r"(index) : "r"(source), "rm"(mask));
  return (uint32_t)index;
#elif defined(__i386__)
  return pext_index_halves((uint32_t)source, (uint32_t)(source >> 32), mask, low_bits);
#else
  (void)source, (void)mask, (void)low_bits;
  return 0;
#endif
}

// The attack set of one table entry, by the given method.
template <int METHOD>
inline Bitboard slider_lookup(const SliderEntry& e, Bitboard occupied) {
  const int method = METHOD == SLIDER_CHOSEN ? slider_method : METHOD;
  if (method == SLIDER_PEXT) return e.attacks[pext_index(occupied, e.mask, e.low_bits)];
  if (WIDE_MULTIPLY) return e.attacks[magic_index_64(occupied, e.mask, e.magic, e.shift)];
  return e.attacks[magic_index_32(occupied, e.mask, e.magic, e.shift)];
}

// Rook, bishop and queen attacks of a square for the given occupancy.
template <int METHOD>
inline Bitboard rook_attacks_by(Square s, Bitboard occ) {
  return slider_lookup<METHOD>(rook_entries[s], occ);
}
template <int METHOD>
inline Bitboard bishop_attacks_by(Square s, Bitboard occ) {
  return slider_lookup<METHOD>(bishop_entries[s], occ);
}
inline Bitboard rook_attacks(Square s, Bitboard occ) { return rook_attacks_by<SLIDER_CHOSEN>(s, occ); }
inline Bitboard bishop_attacks(Square s, Bitboard occ) {
  return bishop_attacks_by<SLIDER_CHOSEN>(s, occ);
}
inline Bitboard queen_attacks(Square s, Bitboard occ) {
  return rook_attacks(s, occ) | bishop_attacks(s, occ);
}

// Square of the lowest set bit; b must not be empty. A 32-bit build scans
// the two halves itself: its 64-bit scan would be a library call.
inline Square lowest_bit(Bitboard b) {
#if defined(VELMOR_WIDE_WORDS)
  return (Square)__builtin_ctzll(b);
#else
  const uint32_t low = (uint32_t)b;
  return low ? (Square)__builtin_ctz(low) : (Square)(32 + __builtin_ctz((uint32_t)(b >> 32)));
#endif
}

// Square of the lowest set bit, which is cleared in *b.
inline Square pop_lowest_bit(Bitboard* b) {
  const Square s = lowest_bit(*b);
  *b &= *b - 1;
  return s;
}

// For the bodies of the small lambdas that hot loops hand to
// for_each_square: inlined like the loop itself, so the variables they
// update stay in registers.
#define ALWAYS_INLINE __attribute__((always_inline))

// Calls f(square) for each set bit of b, lowest first. A 32-bit build
// walks the two halves in 32-bit registers: taking the lowest bit off a
// 64-bit value, and testing what is left, costs it several instructions
// per bit.
template <typename F>
inline __attribute__((always_inline)) void for_each_square(Bitboard b, F&& f) {
#if defined(VELMOR_WIDE_WORDS)
  while (b) f(pop_lowest_bit(&b));
#else
  for (uint32_t low = (uint32_t)b; low; low &= low - 1) f((Square)__builtin_ctz(low));
  for (uint32_t high = (uint32_t)(b >> 32); high; high &= high - 1)
    f((Square)(32 + __builtin_ctz(high)));
#endif
}

// Number of set bits. The portable build uses the shift-and-mask count; a
// build for a CPU with the popcnt instruction, AArch64 (whose vector count
// every such processor has) and WebAssembly (which has one) use the
// instruction. Always inlined: in the portable code paths it sits in every
// counting loop, where a call would cost more than the count.
inline __attribute__((always_inline)) int pop_count(Bitboard b) {
#if defined(__POPCNT__) || defined(__aarch64__) || defined(__wasm__)
  return __builtin_popcountll(b);
#else
  uint64_t x = b - ((b >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  uint32_t y = (uint32_t)(x + (x >> 32));
  y = (y & 0x0f0f0f0fu) + ((y >> 4) & 0x0f0f0f0fu);
  y = y + (y >> 16);
  y = y + (y >> 8);
  return (int)(y & 0xff);
#endif
}

// pop_count, or the popcnt instruction in code compiled for it (a function
// with a "popcnt" target, run only where cpu_has_popcnt is set). Counting
// terms are written once over it and compiled both ways.
template <bool POPCNT>
inline __attribute__((always_inline)) int count_bits(Bitboard b) {
  return POPCNT ? __builtin_popcountll(b) : pop_count(b);
}

// Pieces of `color` that attack `square`, sliders seen through `occupied`.
template <int METHOD>
inline Bitboard attackers_of_by(Color color, Square square, const Position& position,
                                Bitboard occupied) {
  const Bitboard* p = position.pieces[color];
  Bitboard result = (knight_attacks[square] & p[KNIGHT]) |
                    (pawn_attacks[square][color ^ 1] & p[PAWN]) | (king_attacks[square] & p[KING]);
  // Lookups only for sliders that stand on a line through the square.
  const Bitboard straight = (p[ROOK] | p[QUEEN]) & straight_rays[square];
  if (straight) result |= straight & rook_attacks_by<METHOD>(square, occupied);
  const Bitboard diagonal = (p[BISHOP] | p[QUEEN]) & diagonal_rays[square];
  if (diagonal) result |= diagonal & bishop_attacks_by<METHOD>(square, occupied);
  return result;
}

inline Bitboard attackers_of_occ(Color color, Square square, const Position& position,
                                 Bitboard occupied) {
  return attackers_of_by<SLIDER_CHOSEN>(color, square, position, occupied);
}

inline Bitboard attackers_of(Color color, Square square, const Position& position) {
  return attackers_of_occ(color, square, position, position.occupied);
}

// Pieces of `color` standing alone between `square` (its king) and an enemy
// slider that moves along that line.
inline Bitboard pinned_pieces(Color color, Square square, const Position& position) {
  const Bitboard occ = position.occupied;
  const Bitboard own = position.pieces[color][0];
  const Bitboard* e = position.pieces[color ^ 1];
  const Bitboard straight = e[ROOK] | e[QUEEN];
  const Bitboard diagonal = e[BISHOP] | e[QUEEN];
  // Only sliders that could see the king on an empty board can pin.
  Bitboard candidates = (straight & straight_rays[square]) | (diagonal & diagonal_rays[square]);
  Bitboard result = 0;
  while (candidates) {
    const Bitboard between = between_squares[square][pop_lowest_bit(&candidates)] & occ;
    // One piece between them, and it is one of ours.
    if (between && !(between & (between - 1))) result |= between & own;
  }
  return result;
}
