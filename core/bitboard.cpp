// Attack tables. The line tables are indexed by the empty squares of a
// line: a masked multiply-and-shift maps every pattern of a line's inner
// squares to its own 6-bit index, so the table has no collisions. The rook
// and bishop tables are filled from the line tables.
#include "core/bitboard.h"

#include <cstdlib>
#include <cstring>

// Builds the lookup tables that give the squares a piece attacks and the squares lying between two
// others. init_attack_tables drives the work in a fixed order: the line tables are made by walking
// rays square by square, the rook and bishop blocks are joined from them, and the empty-board rays
// and between sets come last because they are looked up in tables already filled. The filled
// tables are globals that hold zeroes until then, so that call has to precede the first lookup.
// For these tables the CPU checks and VELMOR_FORCE_CODE decide only how the slider blocks are
// indexed, not which attacks they hold.
const char* const SQUARE_NAMES[65] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2",
    "f2", "g2", "h2", "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4",
    "c4", "d4", "e4", "f4", "g4", "h4", "a5", "b5", "c5", "d5", "e5", "f5", "g5",
    "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6", "a7", "b7", "c7", "d7",
    "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8", "-"};

#if !defined(VELMOR_WIDE_WORDS)
// Indexed by square, a1 = 0 to h8 = 63, so e4 (28) gives 1ull << 28. The array exists only in
// builds without VELMOR_WIDE_WORDS.
const Bitboard SQUARE_BITS[64] = {
    1ull << 0, 1ull << 1, 1ull << 2, 1ull << 3, 1ull << 4, 1ull << 5, 1ull << 6, 1ull << 7,
    1ull << 8, 1ull << 9, 1ull << 10, 1ull << 11, 1ull << 12, 1ull << 13, 1ull << 14, 1ull << 15,
    1ull << 16, 1ull << 17, 1ull << 18, 1ull << 19, 1ull << 20, 1ull << 21, 1ull << 22, 1ull << 23,
    1ull << 24, 1ull << 25, 1ull << 26, 1ull << 27, 1ull << 28, 1ull << 29, 1ull << 30, 1ull << 31,
    1ull << 32, 1ull << 33, 1ull << 34, 1ull << 35, 1ull << 36, 1ull << 37, 1ull << 38, 1ull << 39,
    1ull << 40, 1ull << 41, 1ull << 42, 1ull << 43, 1ull << 44, 1ull << 45, 1ull << 46, 1ull << 47,
    1ull << 48, 1ull << 49, 1ull << 50, 1ull << 51, 1ull << 52, 1ull << 53, 1ull << 54, 1ull << 55,
    1ull << 56, 1ull << 57, 1ull << 58, 1ull << 59, 1ull << 60, 1ull << 61, 1ull << 62, 1ull << 63,
};
#endif

Bitboard knight_attacks[64];
Bitboard king_attacks[64];
// Second index is the side: 0 attacks towards higher ranks, 1 towards lower ones. From e4, side 0
// attacks d5 and f5.
Bitboard pawn_attacks[64][2];
// Indexed [square][6-bit index][line], with lines in the same order as line_mask. The index comes
// from the empty inner squares, so a reader must form it with the same mask and multiplier as
// fill_line_attacks.
Bitboard line_attack_table[64][64][4];
// Line number shared by two squares, without the sense of travel: a1 to c3 and c3 to a1 both hold
// 3. LINE_NONE marks a square paired with itself and pairs on no common line.
int8_t line_direction[64][64];
// Excludes both end squares; it is empty for neighbours and for squares that share no line.
Bitboard between_squares[64][64];
Bitboard straight_rays[64];
Bitboard diagonal_rays[64];
// Row 0 holds the forward step of each line and row 1 the same step backwards. Columns follow the
// line order rank, file, anti-diagonal, diagonal, so a value from line_direction other than
// LINE_NONE can serve as the column.
const int32_t direction_delta[2][4] = {{1, 8, 7, 9}, {-1, -8, -7, -9}};
// One array shared by both kinds: the 64 rook blocks come first, the bishop blocks follow
// directly. A block has 2^n entries for a mask of n squares, which adds up to 102400 entries for
// the rooks.
Bitboard slider_attack_table[ROOK_TABLE_SIZE + BISHOP_TABLE_SIZE];
// Each entry points into slider_attack_table and owns nothing. Mask, multiplier, shift and block
// belong together and are rewritten as a set by fill_slider_kind.
SliderEntry rook_entries[64];
SliderEntry bishop_entries[64];
// Method the slider tables were last filled for. Until init_slider_tables has run this is just the
// starting value, and the tables are still empty.
int slider_method = SLIDER_MAGIC;
// The position of a name is the number that forced_code_kind returns and that is then compared
// with CODE_PORTABLE and CODE_BMI2, so the order here has to stay in step with those constants.
const char* const CODE_KIND_NAMES[3] = {"portable", "popcnt", "pext"};

// Looks up VELMOR_FORCE_CODE among CODE_KIND_NAMES and returns its position, or -1 for no wish.
// The match is exact and case-sensitive.
int forced_code_kind() {
  const char* name = std::getenv("VELMOR_FORCE_CODE");
  if (!name) return -1;
  for (int kind = 0; kind < 3; kind++)
    if (std::strcmp(name, CODE_KIND_NAMES[kind]) == 0) return kind;
  // An unknown name counts as no wish at all, so a misspelt value silently gives automatic
  // selection.
  return -1;
}

// Computed during static initialisation, so a static initialiser in another source file that
// happens to run earlier would read false. Forcing can only switch it off: "portable" makes it
// false, while "popcnt" on a processor lacking the instruction leaves it false.
const bool cpu_has_popcnt = [] {
#if defined(__x86_64__) || defined(__i386__)
  // The feature data has to be set up explicitly here, because this code runs among the static
  // constructors and cannot count on the compiler's runtime having done its own detection yet.
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse2") &&
         forced_code_kind() != CODE_PORTABLE;
#else
  return false;
#endif
}();

// Inner squares of each line through a square (the square itself and the
// end squares excluded), and a collision-free multiplier per square and line
// (lines in the order rank, file, anti-diagonal, diagonal; a line without
// inner squares always has index 0, so its multiplier is arbitrary).
const Bitboard line_mask[64][4] = {
    {0x7eull, 0x1010101010100ull, 0x0ull, 0x40201008040200ull},
    {0x7cull, 0x2020202020200ull, 0x0ull, 0x402010080400ull},
    {0x7aull, 0x4040404040400ull, 0x200ull, 0x4020100800ull},
    {0x76ull, 0x8080808080800ull, 0x20400ull, 0x40201000ull},
    {0x6eull, 0x10101010101000ull, 0x2040800ull, 0x402000ull},
    {0x5eull, 0x20202020202000ull, 0x204081000ull, 0x4000ull},
    {0x3eull, 0x40404040404000ull, 0x20408102000ull, 0x0ull},
    {0x7eull, 0x80808080808000ull, 0x2040810204000ull, 0x0ull},
    {0x7e00ull, 0x1010101010000ull, 0x0ull, 0x20100804020000ull},
    {0x7c00ull, 0x2020202020000ull, 0x0ull, 0x40201008040000ull},
    {0x7a00ull, 0x4040404040000ull, 0x20000ull, 0x402010080000ull},
    {0x7600ull, 0x8080808080000ull, 0x2040000ull, 0x4020100000ull},
    {0x6e00ull, 0x10101010100000ull, 0x204080000ull, 0x40200000ull},
    {0x5e00ull, 0x20202020200000ull, 0x20408100000ull, 0x400000ull},
    {0x3e00ull, 0x40404040400000ull, 0x2040810200000ull, 0x0ull},
    {0x7e00ull, 0x80808080800000ull, 0x4081020400000ull, 0x0ull},
    {0x7e0000ull, 0x1010101000100ull, 0x200ull, 0x10080402000000ull},
    {0x7c0000ull, 0x2020202000200ull, 0x400ull, 0x20100804000000ull},
    {0x7a0000ull, 0x4040404000400ull, 0x2000800ull, 0x40201008000200ull},
    {0x760000ull, 0x8080808000800ull, 0x204001000ull, 0x402010000400ull},
    {0x6e0000ull, 0x10101010001000ull, 0x20408002000ull, 0x4020000800ull},
    {0x5e0000ull, 0x20202020002000ull, 0x2040810004000ull, 0x40001000ull},
    {0x3e0000ull, 0x40404040004000ull, 0x4081020000000ull, 0x2000ull},
    {0x7e0000ull, 0x80808080008000ull, 0x8102040000000ull, 0x4000ull},
    {0x7e000000ull, 0x1010100010100ull, 0x20400ull, 0x8040200000000ull},
    {0x7c000000ull, 0x2020200020200ull, 0x40800ull, 0x10080400000000ull},
    {0x7a000000ull, 0x4040400040400ull, 0x200081000ull, 0x20100800020000ull},
    {0x76000000ull, 0x8080800080800ull, 0x20400102000ull, 0x40201000040200ull},
    {0x6e000000ull, 0x10101000101000ull, 0x2040800204000ull, 0x402000080400ull},
    {0x5e000000ull, 0x20202000202000ull, 0x4081000400000ull, 0x4000100800ull},
    {0x3e000000ull, 0x40404000404000ull, 0x8102000000000ull, 0x201000ull},
    {0x7e000000ull, 0x80808000808000ull, 0x10204000000000ull, 0x402000ull},
    {0x7e00000000ull, 0x1010001010100ull, 0x2040800ull, 0x4020000000000ull},
    {0x7c00000000ull, 0x2020002020200ull, 0x4081000ull, 0x8040000000000ull},
    {0x7a00000000ull, 0x4040004040400ull, 0x20008102000ull, 0x10080002000000ull},
    {0x7600000000ull, 0x8080008080800ull, 0x2040010204000ull, 0x20100004020000ull},
    {0x6e00000000ull, 0x10100010101000ull, 0x4080020400000ull, 0x40200008040200ull},
    {0x5e00000000ull, 0x20200020202000ull, 0x8100040000000ull, 0x400010080400ull},
    {0x3e00000000ull, 0x40400040404000ull, 0x10200000000000ull, 0x20100800ull},
    {0x7e00000000ull, 0x80800080808000ull, 0x20400000000000ull, 0x40201000ull},
    {0x7e0000000000ull, 0x1000101010100ull, 0x204081000ull, 0x2000000000000ull},
    {0x7c0000000000ull, 0x2000202020200ull, 0x408102000ull, 0x4000000000000ull},
    {0x7a0000000000ull, 0x4000404040400ull, 0x2000810204000ull, 0x8000200000000ull},
    {0x760000000000ull, 0x8000808080800ull, 0x4001020400000ull, 0x10000402000000ull},
    {0x6e0000000000ull, 0x10001010101000ull, 0x8002040000000ull, 0x20000804020000ull},
    {0x5e0000000000ull, 0x20002020202000ull, 0x10004000000000ull, 0x40001008040200ull},
    {0x3e0000000000ull, 0x40004040404000ull, 0x20000000000000ull, 0x2010080400ull},
    {0x7e0000000000ull, 0x80008080808000ull, 0x40000000000000ull, 0x4020100800ull},
    {0x7e000000000000ull, 0x10101010100ull, 0x20408102000ull, 0x0ull},
    {0x7c000000000000ull, 0x20202020200ull, 0x40810204000ull, 0x0ull},
    {0x7a000000000000ull, 0x40404040400ull, 0x81020400000ull, 0x20000000000ull},
    {0x76000000000000ull, 0x80808080800ull, 0x102040000000ull, 0x40200000000ull},
    {0x6e000000000000ull, 0x101010101000ull, 0x204000000000ull, 0x80402000000ull},
    {0x5e000000000000ull, 0x202020202000ull, 0x400000000000ull, 0x100804020000ull},
    {0x3e000000000000ull, 0x404040404000ull, 0x0ull, 0x201008040200ull},
    {0x7e000000000000ull, 0x808080808000ull, 0x0ull, 0x402010080400ull},
    {0x7e00000000000000ull, 0x1010101010100ull, 0x2040810204000ull, 0x0ull},
    {0x7c00000000000000ull, 0x2020202020200ull, 0x4081020400000ull, 0x0ull},
    {0x7a00000000000000ull, 0x4040404040400ull, 0x8102040000000ull, 0x2000000000000ull},
    {0x7600000000000000ull, 0x8080808080800ull, 0x10204000000000ull, 0x4020000000000ull},
    {0x6e00000000000000ull, 0x10101010101000ull, 0x20400000000000ull, 0x8040200000000ull},
    {0x5e00000000000000ull, 0x20202020202000ull, 0x40000000000000ull, 0x10080402000000ull},
    {0x3e00000000000000ull, 0x40404040404000ull, 0x0ull, 0x20100804020000ull},
    {0x7e00000000000000ull, 0x80808080808000ull, 0x0ull, 0x40201008040200ull},
};

// Belongs entry by entry to line_mask; changing a mask calls for a new multiplier. The product's
// top 6 bits must differ for every subset of the mask. With six inner squares, as on the first
// rank seen from a1, the 64 subsets take all 64 indices; shorter lines leave some slots unused.
const uint64_t line_multiplier[64][4] = {
    {0x41010286471180b8ull, 0x01c4084010802018ull, 0x9d39247e33776d41ull, 0x1504300401428209ull},
    {0x88410c0400100900ull, 0x0110282040020500ull, 0x9d39247e33776d41ull, 0xc246188a0089001cull},
    {0xc220000240408104ull, 0x0020440201100800ull, 0xa002172824a18288ull, 0x110800490068aa80ull},
    {0x19f800c803e00a23ull, 0x1210081194050228ull, 0xa008c00008114082ull, 0x0000412200520000ull},
    {0x4200000000988000ull, 0x56880c02088902caull, 0x9121a4080024f486ull, 0x0900410002010080ull},
    {0x08200c1100288100ull, 0x4493020820804c00ull, 0x000330c150cc5018ull, 0x2302208898000000ull},
    {0x3052220001405009ull, 0x48010a0080402210ull, 0x208189a301080270ull, 0x9d39247e33776d41ull},
    {0x2600018019000010ull, 0x450008108140a104ull, 0x5284804100a020a0ull, 0x9d39247e33776d41ull},
    {0x100a0400000a2415ull, 0x004041c387a35003ull, 0x9d39247e33776d41ull, 0xa008400820870040ull},
    {0x000220000040008aull, 0x0110400802201100ull, 0x9d39247e33776d41ull, 0x01000888d800b4d0ull},
    {0x035c1006000c0000ull, 0x36001028a01c1a09ull, 0x10000404030000a0ull, 0x005900e381560603ull},
    {0x1994202110c13412ull, 0x0000885042c1a249ull, 0x49b3041000184024ull, 0x0c03020042415082ull},
    {0x4620800080041480ull, 0x0cb454b8241a1040ull, 0x0004e64250a080a4ull, 0x14220498144830d4ull},
    {0x4182000e008a0504ull, 0x580d01012440e98cull, 0x50888910024ac262ull, 0x0982928040340013ull},
    {0x00044010409a0014ull, 0x8809e01180904825ull, 0x210ca25082098229ull, 0x9d39247e33776d41ull},
    {0x0102000001102001ull, 0x2940105a20900928ull, 0x020103184124d410ull, 0x9d39247e33776d41ull},
    {0x49101201002004c0ull, 0x01a02c4c2ca59410ull, 0x002002410a401004ull, 0x8010081204258840ull},
    {0x2440220080401400ull, 0xa092003222484018ull, 0x0030000000202300ull, 0xc02008c671352400ull},
    {0x8406020000482080ull, 0xb39a0111a4180623ull, 0x02025082486ccce6ull, 0x0042405009829100ull},
    {0x0a80410042411000ull, 0x520421028c160925ull, 0x0018001004060800ull, 0x4235151d110c2068ull},
    {0x0c00320114148900ull, 0x12dc00c84a820802ull, 0x010484d4410403f8ull, 0x2410878a4d482663ull},
    {0x1080104000044e00ull, 0x8032020825148400ull, 0x3105c82400a09008ull, 0x0409031c3e004010ull},
    {0xa40020a104100000ull, 0x0141004e4a8200a0ull, 0x1c50b00196726108ull, 0x4081307812089501ull},
    {0x0020020080012000ull, 0x80518041201d1101ull, 0x0204002894005300ull, 0x8201116105804000ull},
    {0x0200000200010c84ull, 0x0d443c109a201084ull, 0xde312c2a1090a108ull, 0x0210030098040a01ull},
    {0x81000948a0000000ull, 0x108840a1114c2590ull, 0x400205e998a84128ull, 0x000000d212110a0aull},
    {0x09c0a032080a0100ull, 0x0112202042a82480ull, 0x10181470e308280aull, 0x00400400927c3090ull},
    {0x04819c260820a242ull, 0x40d1420c44080292ull, 0x1644847420a86014ull, 0xf820246418012221ull},
    {0x4065020249c87190ull, 0x9011b0e00c191801ull, 0x2074220090881806ull, 0x0c81117181508000ull},
    {0x122c840433093010ull, 0x8104108108220f01ull, 0x0404320040410800ull, 0x001e8880890918c4ull},
    {0x2900000400801100ull, 0x01295b8029020514ull, 0x8a10161064005908ull, 0x4421a0807021b310ull},
    {0x121e0102081200a4ull, 0x01b1004821cc0824ull, 0x8029020a4b004110ull, 0x5232003120ce7300ull},
    {0x1c18922648200270ull, 0x0010802011040aa0ull, 0x20228209b0524803ull, 0x128e440902c407c0ull},
    {0x0020a24c38200290ull, 0x5a90324840189c42ull, 0x048380a870048380ull, 0x0a80a0605d20a220ull},
    {0x8830052202010030ull, 0xaea1014206090e03ull, 0x0018250100680480ull, 0xb10a450252182882ull},
    {0x0000100086300088ull, 0x0001841080810208ull, 0x854c230060202034ull, 0x020284304a005482ull},
    {0x5000001220804060ull, 0x50410c941602ca03ull, 0x005e94108d109098ull, 0x402464901020c311ull},
    {0x1034222159d42804ull, 0x01082202cd184c00ull, 0x099c134612822080ull, 0x90080833051158c0ull},
    {0x01080c0003100000ull, 0x0401004010060020ull, 0x0400940004026492ull, 0x803125c040544240ull},
    {0xa208139a20804474ull, 0x8210402008050210ull, 0x280a380c84410032ull, 0x0202002202080084ull},
    {0x0115480260220015ull, 0x40d0e089409a0413ull, 0xb2022110505a15c0ull, 0x0000800100002800ull},
    {0x9084291060420610ull, 0xa0a4102096940901ull, 0x040100a210004440ull, 0x4480808202802141ull},
    {0x200e40221c1a001eull, 0x0214081002112022ull, 0x0881008824400200ull, 0x0000c014a0002404ull},
    {0x0104a00800220000ull, 0x321028009a351100ull, 0x00c3410c110a0692ull, 0x0083908634595e00ull},
    {0x40404004000a8009ull, 0x0102014980801580ull, 0x80894200164c5008ull, 0x4024c044a088c6a0ull},
    {0x42e033916022ac00ull, 0x0100240108492200ull, 0x022094c020841d00ull, 0x4084b10082050212ull},
    {0x14c0a10009cc0000ull, 0x8080289143000080ull, 0x0052584a60020104ull, 0xc0e30508804a0092ull},
    {0x0832d25a04410308ull, 0xc01aa100416a401aull, 0x000000014000817cull, 0x5cba4a4062d01900ull},
    {0x10428608e2641410ull, 0x008060409e480200ull, 0x2c96c8840461914cull, 0x9d39247e33776d41ull},
    {0x4000046408042200ull, 0x0a208410298244a0ull, 0x0924dc30cca02021ull, 0x9d39247e33776d41ull},
    {0x002011060000c0a8ull, 0x5129128d30010c80ull, 0x2340042029142969ull, 0x1280d0c003271416ull},
    {0x40240900a1001208ull, 0x050185028092e453ull, 0x8200006200240444ull, 0x24008080432d8c00ull},
    {0x0480040880808200ull, 0x401451e4080cc000ull, 0x0019003d10322800ull, 0x01110448b0420282ull},
    {0x68181e8e42ce7900ull, 0x404022404644a057ull, 0x8000040400412080ull, 0x85b890ac10040a23ull},
    {0x0040000104101900ull, 0x2088201213084194ull, 0x9d39247e33776d41ull, 0x2860200149602600ull},
    {0xc2120000c0140600ull, 0x8000c18124883014ull, 0x9d39247e33776d41ull, 0x7293131e05202623ull},
    {0x4615818140513202ull, 0x06c810a040058003ull, 0x8d020200a4040223ull, 0x9d39247e33776d41ull},
    {0x4042284080008001ull, 0x048220180c40301aull, 0x02050220904c0823ull, 0x9d39247e33776d41ull},
    {0x8011a1a5802ac006ull, 0x22820c2820191015ull, 0x0444180104b10100ull, 0x0289004000041200ull},
    {0x0404464041022802ull, 0x86011c1008209a01ull, 0x02506204d6611190ull, 0x24a2c5403002f100ull},
    {0x28181c010440c0aeull, 0x98080412008309c8ull, 0x208e20285c110680ull, 0x0a24046814480282ull},
    {0x40bca02a0410a809ull, 0x04840122c48a0108ull, 0x8608478402292be0ull, 0x80200022a0028860ull},
    {0x571080300440911dull, 0x114240a201021180ull, 0x9d39247e33776d41ull, 0x0500c01108048140ull},
    {0x102900c1e4102612ull, 0x01410280a8204410ull, 0x9d39247e33776d41ull, 0x04c4102214411201ull},
};

// Multipliers of the 64-bit index, ((occupied & mask) * magic) >> shift.
const uint64_t ROOK_MAGICS_64[64] = {
    0x2200108041002201ull, 0x00c0200040001002ull, 0x0100200008104101ull, 0x2080040800811000ull,
    0x8100020410080100ull, 0x0100040002010008ull, 0x6100008401000200ull, 0x02000a0040890024ull,
    0x84038000814000a0ull, 0x0100c01000402000ull, 0x1042001200804028ull, 0x04020012000a4020ull,
    0x0010800800040081ull, 0x8420800400800200ull, 0x0204009008020124ull, 0x0001000220408100ull,
    0xc47080800040002aull, 0x04b0014010200240ull, 0x0010008010802002ull, 0x0000828010000800ull,
    0x0020808004000800ull, 0x0814808004000200ull, 0x0000010100040200ull, 0x8182260008810064ull,
    0x3000400080008028ull, 0x0c90014140002000ull, 0x0000110100200840ull, 0x0a90100080080080ull,
    0x0040040080080080ull, 0x0a06840080800200ull, 0x1000080400021081ull, 0x1040106200008c01ull,
    0x9801804002800120ull, 0x0020004000802082ull, 0x4000100088802000ull, 0x1060100080800800ull,
    0x0280800402800800ull, 0x004e000400800280ull, 0x0900081004000201ull, 0x0001040082000041ull,
    0x128006a001504002ull, 0x0001004000810020ull, 0x0860010010410020ull, 0x0000104200220008ull,
    0x0008010010050008ull, 0x0000020004008080ull, 0x480881508a1c0008ull, 0x8101108100420004ull,
    0x010a004021088a00ull, 0x0030002000400040ull, 0x4000410010200100ull, 0x000c100080080080ull,
    0xa008080280040080ull, 0x1020020004008080ull, 0x8012280110023400ull, 0x0061008100440200ull,
    0x0074208004401101ull, 0x8012010020431086ull, 0x0000200840120282ull, 0xa204a00900100085ull,
    0x0809008402100801ull, 0x000200a144081002ull, 0x8100186500821004ull, 0x0000140080410022ull,
};

// Same formula as for the rooks, with the two diagonal masks joined. On d4 the anti-diagonal has 4
// inner squares and the diagonal 5, so the shift is 64 - 9 = 55 and the index runs from 0 to 511.
const uint64_t BISHOP_MAGICS_64[64] = {
    0x800c0896004c0102ull, 0x10600d042d104008ull, 0x006808204180000cull, 0xc05c404084100000ull,
    0x0001104001002110ull, 0x300d100804008802ull, 0x7414011402220080ull, 0x0400228254104000ull,
    0x000010a102008600ull, 0x0018109001004680ull, 0x0002505400802060ull, 0x0000040420800000ull,
    0x0044108820480224ull, 0x0008431128400220ull, 0x0221408808281600ull, 0x0480020284344200ull,
    0x0308014002044400ull, 0x820802a008408088ull, 0x4008086102082200ull, 0x8048132402112002ull,
    0x0001000820084000ull, 0x4088804500414061ull, 0x80010c0054022080ull, 0x0286400101069030ull,
    0x0004200404081093ull, 0x2010041090810220ull, 0x10808200d0002200ull, 0x0104040030410200ull,
    0x0004082004002000ull, 0x4091004208081800ull, 0x400c004404150440ull, 0x280c042400410420ull,
    0x10142005000810c0ull, 0x0029411080600400ull, 0x0140140404421802ull, 0xa044020080080082ull,
    0x0240010010010040ull, 0xa230010200044444ull, 0x0004042060240102ull, 0x8208084082504200ull,
    0x0302412008122021ull, 0x0800a19030201800ull, 0x0010220032001004ull, 0x0800044010400e00ull,
    0x8100400101000610ull, 0x8434608083000200ull, 0x400802040c046041ull, 0x2090020200420028ull,
    0x4484010109200000ull, 0x440605028a102000ull, 0x68108b0088902000ull, 0x2201a20046080048ull,
    0x00000d40104101a0ull, 0x0224c08244010000ull, 0x00d0024805041000ull, 0x002001040110400full,
    0x802021080201a000ull, 0x0688020882280228ull, 0x802034c044044408ull, 0x083a400000460800ull,
    0x1800000120124c02ull, 0x204000082008008cull, 0x002c102042040042ull, 0x4088021008560680ull,
};

// Multipliers of the 32-bit index: the low half of each multiplies the
// occupancy's low word, the high half its high word.
const uint64_t ROOK_MAGICS_32[64] = {
    0x4408b00000200810ull, 0x0840120020400020ull, 0x8a21300200808010ull, 0x5180440000404008ull,
    0x0401000802080006ull, 0x2400400100410205ull, 0x4141000202800082ull, 0x0004408004800021ull,
    0x8401440010080208ull, 0x0442208010640104ull, 0x9420028004108010ull, 0x1024440480004008ull,
    0x40a014000000800aull, 0x000e308100008004ull, 0x0224110800020042ull, 0x0802009409090201ull,
    0x0110c40244803020ull, 0x0860404000100040ull, 0x0082040040680430ull, 0x8802204008c20204ull,
    0x0848040808024408ull, 0x000804200010020aull, 0x0001084608c00202ull, 0x1180042100018601ull,
    0x002a24a000010046ull, 0x02204501220084a2ull, 0x0108104100002101ull, 0x02082a0212001042ull,
    0x9020400400110812ull, 0x28080300180404c1ull, 0x0401000c500c5201ull, 0x0000814408000281ull,
    0x2040006800800020ull, 0x8480200808088440ull, 0x4040100980600048ull, 0x0100082010081130ull,
    0x0810108080202c52ull, 0x0301000800300204ull, 0x0100c4010c0d002aull, 0x0080088000420041ull,
    0x402080000800428dull, 0x40004045001000e0ull, 0x041010018040e092ull, 0x0010100000061029ull,
    0x8162000a02549086ull, 0x040a001022020502ull, 0x854201030001444aull, 0x0400808054028041ull,
    0x2008401010180064ull, 0x6010004020402041ull, 0x2028002010100264ull, 0x8101910009274830ull,
    0x0400041200281008ull, 0x2050220010410816ull, 0x0241004004108142ull, 0x11010080880030c1ull,
    0x2140402105001c80ull, 0x4000e21100914021ull, 0x000a411182910220ull, 0x1c11000500a04870ull,
    0x0024080a0d409022ull, 0x0502040100040089ull, 0x8da6008100410012ull, 0x8000802388405041ull,
};

// Split into halves like the rook multipliers above. The index is taken from a 32-bit value, so
// the 9 mask squares of d4 give a shift of 32 - 9 = 23. These are used when WIDE_MULTIPLY is false
// and cannot be exchanged with the 64-bit set.
const uint64_t BISHOP_MAGICS_32[64] = {
    0x4480202050480444ull, 0x8044801000200296ull, 0x8850209300d02182ull, 0x80208b40400410c2ull,
    0x1024108011041420ull, 0x44040004002e4920ull, 0x044400a800004514ull, 0x0082182580208484ull,
    0x2209010082428410ull, 0x4100420204100828ull, 0x0040c8021248101cull, 0x0050010001480c24ull,
    0x1680100800801045ull, 0x0844000010000101ull, 0x080a1020000040c8ull, 0x0104100210210224ull,
    0x08100d0000248120ull, 0x02220c0000a22010ull, 0x0801281408010088ull, 0x020008021004a028ull,
    0x421004085900c20cull, 0x0096204a0000c842ull, 0x48028a0002244002ull, 0x488230082000a001ull,
    0x0424102903909015ull, 0x22320e0482419002ull, 0x2208020020907408ull, 0x020a000404021802ull,
    0x0010043010218082ull, 0x0303008004040814ull, 0x020202014408106aull, 0x0251008905020200ull,
    0x11082140000c5004ull, 0x1020011008010410ull, 0x0042008002101410ull, 0x00a022000184cc08ull,
    0x2000410802014404ull, 0x000180880000820aull, 0x060041100a2c0404ull, 0x0000208008148116ull,
    0x5000a4000880c220ull, 0x042c180080044844ull, 0x0204212680020104ull, 0x008a040000042603ull,
    0x0110442000028801ull, 0x23040202860220c1ull, 0x4458034800044818ull, 0x01c0c02165110102ull,
    0x34041200a0320124ull, 0xd035200108008854ull, 0x4490101004048273ull, 0x8848000404000001ull,
    0x021a00000101c010ull, 0x1101024220051130ull, 0x280120001120030eull, 0x1400c80420121404ull,
    0x10d404428420a208ull, 0x194128000002022aull, 0x020904805086009aull, 0x630409001c060018ull,
    0x701a0a0006a00000ull, 0xa0020630400042e0ull, 0x08008708400008a1ull, 0x0a04007080083001ull,
};

namespace {

// Square step of each line, in the order of the columns of line_mask: rank, file, anti-diagonal,
// diagonal. The loops below use the line number both here and as a table column, so the orders
// must agree.
const int LINE_STEP[4] = {1, 8, 7, 9};

// The square one step from s along a line in direction dir (+1 or -1), or -1
// when the step leaves the board or wraps across the a/h files.
int step_along(int s, int line, int dir) {
  // The sum may fall outside the board, so the range is tested before the files are compared.
  int t = s + LINE_STEP[line] * dir;
  if (t < 0 || t > 63) return -1;
  // A true step changes the file by at most one. Going right from h1 (7) gives 8, which is a2: the
  // file difference is -7, so the step is refused instead of wrapping round. Anti-diagonal steps
  // from the a-file are caught the same way, as a2 (8) + 7 gives h2 with a difference of 7.
  int df = (t & 7) - (s & 7);
  if (df > 1 || df < -1) return -1;
  return t;
}

// Walks from every square along all four lines in both directions and marks each square reached.
// Two different squares share at most one line, so no mark overwrites another.
void fill_line_directions() {
  for (int a = 0; a < 64; a++) {
    // The whole row is cleared first because the walks touch only squares on a common line; the
    // start square is never reached by them and so keeps LINE_NONE.
    for (int b = 0; b < 64; b++) line_direction[a][b] = LINE_NONE;
    for (int line = 0; line < 4; line++)
      for (int dir = -1; dir <= 1; dir += 2)
        for (int t = step_along(a, line, dir); t >= 0; t = step_along(t, line, dir))
          line_direction[a][t] = (int8_t)line;
  }
}

// For each square and line, goes through every pattern of empty inner squares, walks the two rays
// by hand and stores the result in the slot its multiplier picks. It needs only the constant
// tables, which is why it can run before the sliders are set up.
void fill_line_attacks() {
  for (int s = 0; s < 64; s++) {
    for (int line = 0; line < 4; line++) {
      // End squares are left out of the mask because their state does not matter: a ray that gets
      // that far includes the end square and stops there whether it is occupied or not.
      const Bitboard mask = line_mask[s][line];
      Bitboard empty = 0;
      // The body has to run at least once: a line without inner squares has mask 0, and its single
      // pattern still needs slot 0 filled.
      do {
        // Subtracting the mask makes the carry skip the bits outside it, so all subsets are
        // visited in rising order. For a mask of 0x6 the values are 2, 4, 6 and then 0.
        empty = (empty - mask) & mask;  // next subset; ends with the empty one
        Bitboard attacks = 0;
        for (int dir = 1; dir >= -1; dir -= 2) {
          for (int t = step_along(s, line, dir); t >= 0; t = step_along(t, line, dir)) {
            attacks |= square_bit(t);
            // The test comes after the square is added, so the first occupied square counts as
            // attacked, whichever side owns the piece. From a1 along the rank with only b1 and c1
            // empty, the walk adds b1, c1 and d1 and stops, giving 0x0e.
            if (!(empty & square_bit(t))) break;
          }
        }
        // Shifting by 58 keeps the top 6 bits, so the index stays within 0 to 63 however many
        // inner squares the line has.
        uint64_t index = (empty * line_multiplier[s][line]) >> 58;
        line_attack_table[s][index][line] = attacks;
      } while (empty);
    }
  }
}

// Fills the knight, king and pawn tables by adding fixed offsets on a bordered board, where
// stepping off an edge lands on a marked cell and needs no file or rank arithmetic.
void fill_step_tables() {
  // 10x12 mailbox: 64 marks a border cell.
  int mailbox[120];
  // Every cell starts as border; the next loop then overwrites the 64 real squares.
  for (int i = 0; i < 120; i++) mailbox[i] = 64;
  // The squares occupy cells 21 (a1) to 98 (h8). Two border rows lie below and above, and one
  // border column on each side. The side columns of neighbouring rows adjoin, so a knight moving
  // two files past the edge still meets a border cell.
  for (int s = 0; s < 64; s++) mailbox[21 + (s >> 3) * 10 + (s & 7)] = s;
  // The largest offset is 21, so the cells reached run from 21 - 21 = 0 to 98 + 21 = 119, just
  // inside the array. From a1, only +12 (c2) and +21 (b3) land on real squares.
  const int knight[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
  const int king[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
  // Capture directions only, first index the side. One rank is 10 cells, so 9 and 11 are the two
  // forward diagonals: e4 is cell 55, and cells 64 and 66 are d5 and f5.
  const int pawn[2][2] = {{9, 11}, {-9, -11}};
  for (int s = 0; s < 64; s++) {
    const int cell = 21 + (s >> 3) * 10 + (s & 7);
    // Clearing before the bits are joined in lets the function run again without keeping old
    // contents.
    knight_attacks[s] = king_attacks[s] = 0;
    for (int i = 0; i < 8; i++) {
      if (mailbox[cell + knight[i]] != 64) knight_attacks[s] |= square_bit(mailbox[cell + knight[i]]);
      if (mailbox[cell + king[i]] != 64) king_attacks[s] |= square_bit(mailbox[cell + king[i]]);
    }
    for (int c = 0; c < 2; c++) {
      // Pawn attacks are filled for all 64 squares, including the first and last ranks where no
      // pawn can stand, so a lookup needs no rank test.
      pawn_attacks[s][c] = 0;
      for (int i = 0; i < 2; i++) {
        int t = cell + pawn[c][i];
        if (t >= 0 && t < 120 && mailbox[t] != 64) pawn_attacks[s][c] |= square_bit(mailbox[t]);
      }
    }
  }
}

// A rook's (or bishop's) attacks joined from its two lines.
Bitboard joined_line_attacks(Square s, bool rook, Bitboard occupied) {
  // The two lines meet only on s, which is in neither attack set, so joining them loses nothing.
  // The line tables must already be filled.
  return rook ? line_attacks(s, LINE_RANK, occupied) | line_attacks(s, LINE_FILE, occupied)
              : line_attacks(s, LINE_ANTI, occupied) | line_attacks(s, LINE_DIAG, occupied);
}

// Sets up the entries of one kind and fills its part of the table, from
// `table` on, for every subset of each mask. Returns the end of its part.
Bitboard* fill_slider_kind(SliderEntry* entries, const uint64_t* magics, bool rook, int method,
                           Bitboard* table) {
  // The kind's second line is taken as first_line + 1 below, which relies on rank and file, and
  // likewise anti-diagonal and diagonal, having consecutive numbers.
  const int first_line = rook ? LINE_RANK : LINE_ANTI;
  for (Square s = 0; s < 64; s++) {
    SliderEntry& e = entries[s];
    e.mask = line_mask[s][first_line] | line_mask[s][first_line + 1];
    // The mask size fixes the block size and the shift. A rook on a1 has 6 + 6 = 12 relevant
    // squares: 4096 entries, with a shift of 52 for the 64-bit index or 20 for the 32-bit one.
    const int bits = pop_count(e.mask);
    e.magic = magics[s];
    e.shift = (WIDE_MULTIPLY ? 64 : 32) - bits;
    // Number of mask squares in the low word, a1 to h4, for pext_index. For a rook on a1 that is
    // b1 to g1 plus a2 to a4, so 9 of its 12.
    e.low_bits = (uint32_t)pop_count((uint32_t)e.mask);
    e.attacks = table;
    // Starts with the empty occupancy and ends when the subset step comes back to it, so each of
    // the 2^bits occupancies is handled once.
    Bitboard occupied = 0;
    do {
      // A lookup must compute its index in the same way as this fill, since each method arranges a
      // block differently. PEXT gives every occupancy its own slot. A multiplier may send two
      // occupancies to one slot, which works only if both have the same attacks, because the later
      // write replaces the earlier.
      const uint32_t index = method == SLIDER_PEXT ? pext_index(occupied, e.mask, e.low_bits)
                             : WIDE_MULTIPLY ? magic_index_64(occupied, e.mask, e.magic, e.shift)
                                             : magic_index_32(occupied, e.mask, e.magic, e.shift);
      table[index] = joined_line_attacks(s, rook, occupied);
      occupied = (occupied - e.mask) & e.mask;
    } while (occupied);
    // The next square's block starts right after this one; for the rook on a1 the pointer moves on
    // by 4096 entries.
    table += 1 << bits;
  }
  return table;
}

}  // namespace

// Reports what the processor can do, regardless of VELMOR_FORCE_CODE, and is false on other
// architectures. init_slider_tables relies on it to keep PEXT from being executed where the
// instruction does not exist.
bool cpu_has_bmi2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") != 0;
#else
  return false;
#endif
}

// Tells whether PEXT is worth choosing, not merely present. It guides the automatic choice only; a
// forced "pext" bypasses it.
bool cpu_has_fast_pext() {
  if (!cpu_has_bmi2()) return false;
#if defined(__x86_64__) || defined(__i386__)
  // AMD's families 15h and 17h (up to Zen 2) run PEXT as microcode, tens to
  // hundreds of cycles, slower than the multiply.
  if (__builtin_cpu_is("amd") && (__builtin_cpu_is("amdfam15h") || __builtin_cpu_is("amdfam17h")))
    return false;
#endif
  return true;
}

// Sets up both slider kinds for one index method. It may be called again to change the method, but
// it rewrites the entries and table in place, so no lookup may run meanwhile. fill_line_attacks
// has to come first, because the contents are joined from the line tables.
void init_slider_tables(int method) {
  // A request for PEXT without BMI2 falls back silently, as the fill itself would already execute
  // the instruction. Callers that need to know the outcome must read slider_method.
  if (method == SLIDER_PEXT && !cpu_has_bmi2()) method = SLIDER_MAGIC;
  const bool wide = WIDE_MULTIPLY;
  // Rooks go first, and the end of their part is where the bishops begin. The multiplier set has
  // to match WIDE_MULTIPLY, because the shift and the index function in fill_slider_kind depend on
  // it too.
  Bitboard* end = fill_slider_kind(rook_entries, wide ? ROOK_MAGICS_64 : ROOK_MAGICS_32, true,
                                   method, slider_attack_table);
  fill_slider_kind(bishop_entries, wide ? BISHOP_MAGICS_64 : BISHOP_MAGICS_32, false, method, end);
  // Stored after the possible fallback, so it names the method actually used rather than the one
  // asked for.
  slider_method = method;
}

// Fills everything in order of dependence: the sliders read the line tables, and the rays and
// between sets read the tables filled before them. Moving the final loop up would store sets taken
// from empty tables.
void init_attack_tables() {
  fill_line_directions();
  fill_line_attacks();
  fill_step_tables();
  const int forced = forced_code_kind();
  // Without a forced kind, PEXT is used only where it is fast. Forcing "pext" skips the speed test
  // but still asks for cpu_has_popcnt, and init_slider_tables checks for BMI2 itself. Forcing
  // either of the other names gives the multiply method.
  const bool pext = forced < 0 ? cpu_has_fast_pext() : forced == CODE_BMI2 && cpu_has_popcnt;
  init_slider_tables(pext ? SLIDER_PEXT : SLIDER_MAGIC);
  for (int s = 0; s < 64; s++) {
    // An occupancy of 0 lets the rays run to the edge of the board; from a1 the straight rays are
    // 0x01010101010101fe.
    straight_rays[s] = rook_attacks(s, 0);
    diagonal_rays[s] = bishop_attacks(s, 0);
    for (int t = 0; t < 64; t++) {
      const int line = line_direction[s][t];
      // Each square looks towards the other, which acts as the blocker, and only the squares
      // between appear in both sets. For a1 and d1, a1 sees b1 to d1 (0x0e) and d1 sees the rest
      // of the rank (0xf7); the common part is b1 and c1 (0x06). The test for LINE_NONE also
      // covers s equal to t.
      between_squares[s][t] = line == LINE_NONE ? 0
                              : line_attacks(s, line, square_bit(t)) & line_attacks(t, line, square_bit(s));
    }
  }
}
