// The perft table of counts: keys, the lock-free probe and store with their
// check words, and the allocation (on huge pages where the system has them).
#include "tools/perft_table.h"

#include <cstdlib>

#include "core/memory.h"

PerftTable perft_table;
uint64_t table_ep_keys[65];
uint64_t table_depth_keys[PERFT_MAX_PLY + 1];

namespace {

uint64_t table_castle_keys[6][65];  // by colour and castling square kind

// The next value of the splitmix64 sequence kept in *state.
uint64_t split_mix(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Draws the table's own keys, the same in every run.
void draw_table_keys() {
  uint64_t state = 0x5eed0f7e4f7ull;
  for (uint64_t& k : table_ep_keys) k = split_mix(&state);
  table_ep_keys[NO_SQUARE] = 0;
  for (uint64_t& k : table_depth_keys) k = split_mix(&state);
  for (auto& row : table_castle_keys)
    for (uint64_t& k : row) k = split_mix(&state);
}

}  // namespace

uint64_t castle_squares_key(const Position& p) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 3; i++) key ^= table_castle_keys[c * 3 + i][p.castle_squares[c][i]];
  return key;
}

namespace {

inline uint32_t load_word(const uint32_t* w) { return __atomic_load_n(w, __ATOMIC_RELAXED); }
inline void store_word(uint32_t* w, uint32_t v) { __atomic_store_n(w, v, __ATOMIC_RELAXED); }

// Mixes one data word into the running check value.
inline uint64_t mix_word(uint64_t h, uint32_t w) {
  h = (h ^ w) * 0x9fb21c651e98df25ull;
  return h ^ (h >> 28);
}

// The counter words of one ply record in table order.
constexpr int WORDS_PER_PLY = 6;

// Bytes of the table's block, the span lines past its end included.
size_t table_bytes() {
  return (size_t)(perft_table.lines + TABLE_SPAN_LINES) * TABLE_LINE_WORDS * sizeof(uint32_t);
}

}  // namespace

bool table_probe(uint64_t key, int depth, PerftPly* plies) {
  const uint32_t* e = table_entry(key);
  const int n = entry_words(depth);
  uint32_t data[entry_words(PERFT_MAX_PLY)];
  uint64_t h = 0;
  for (int i = 2; i < n; i++) h = mix_word(h, data[i] = load_word(e + i));
  const uint64_t check = load_word(e) | (uint64_t)load_word(e + 1) << 32;
  if ((check ^ h) != key) return false;
  const uint32_t* d = data + 2;
  for (int r = 0; r < depth; r++, d += WORDS_PER_PLY) {
    PerftPly& p = plies[r];
    p.all += d[0];
    p.captures += d[1];
    p.promotions += d[2];
    p.castles += d[3];
    p.en_passant += d[4];
    p.quiet += (int64_t)d[0] - d[1] - d[2] - d[3] - d[4];
    if (r + 1 < depth) p.checks += d[5];
  }
  return true;
}

void save_counts(const PerftPly* plies, int depth, PlyCounts* saved) {
  for (int r = 0; r < depth; r++)
    saved[r] = {plies[r].all,     plies[r].captures,   plies[r].promotions,
                plies[r].castles, plies[r].en_passant, plies[r].checks};
}

void table_store(uint64_t key, int depth, const PerftPly* plies, const PlyCounts* saved) {
  uint32_t data[entry_words(PERFT_MAX_PLY)];
  uint32_t* d = data + 2;
  for (int r = 0; r < depth; r++, d += WORDS_PER_PLY) {
    const int64_t v[WORDS_PER_PLY] = {
        plies[r].all - saved[r].all,         plies[r].captures - saved[r].captures,
        plies[r].promotions - saved[r].promotions, plies[r].castles - saved[r].castles,
        plies[r].en_passant - saved[r].en_passant, plies[r].checks - saved[r].checks};
    const int words = r + 1 < depth ? WORDS_PER_PLY : WORDS_PER_PLY - 1;
    for (int i = 0; i < words; i++) {
      if (v[i] > (int64_t)UINT32_MAX) return;
      d[i] = (uint32_t)v[i];
    }
  }
  const int n = entry_words(depth);
  uint64_t h = 0;
  for (int i = 2; i < n; i++) h = mix_word(h, data[i]);
  const uint64_t check = key ^ h;
  uint32_t* e = table_entry(key);
  for (int i = 2; i < n; i++) store_word(e + i, data[i]);
  store_word(e, (uint32_t)check);
  store_word(e + 1, (uint32_t)(check >> 32));
}

void table_free() {
  if (perft_table.huge)
    free_huge_pages(perft_table.words, table_bytes());
  else
    free(perft_table.words);
  perft_table.words = nullptr;
  perft_table.lines = 0;
  perft_table.line_mask = 0;
  perft_table.megabytes = 0;
  perft_table.huge = false;
}

bool table_allocate(int megabytes) {
  table_free();
  if (megabytes > PERFT_MAX_TABLE_MB) megabytes = PERFT_MAX_TABLE_MB;
  int mb = 1;
  while (mb * 2 <= megabytes) mb *= 2;
  for (; mb >= 1; mb /= 2) {
    const uint64_t lines = ((uint64_t)mb << 20) / (TABLE_LINE_WORDS * sizeof(uint32_t));
    const uint64_t bytes = (lines + TABLE_SPAN_LINES) * TABLE_LINE_WORDS * sizeof(uint32_t);
    if (bytes > (uint64_t)SIZE_MAX) continue;
    // Zeroed memory, on huge pages where the system gives them: each first
    // write to a 4 KB page costs a fault and the clearing of the page, which
    // for a large table adds up to seconds, and the probes, all on random
    // lines, would miss the address-translation cache nearly every time.
    void* block = allocate_on_huge_pages((size_t)bytes);
    perft_table.huge = block != nullptr;
    if (!block) block = calloc((size_t)bytes, 1);
    if (!block) continue;
    perft_table.words = (uint32_t*)block;
    perft_table.lines = lines;
    perft_table.line_mask = lines - 1;
    perft_table.megabytes = mb;
    draw_table_keys();
    return true;
  }
  return false;
}

void fit_table_to_walk(int root_moves, int depth) {
  double positions = 1;
  for (int i = 2; i < depth; i++) positions *= root_moves > 1 ? root_moves : 1;
  uint64_t lines = 1 << 14;
  while ((double)lines < 2 * positions && lines < perft_table.lines) lines *= 2;
  if (lines > perft_table.lines) lines = perft_table.lines;
  perft_table.line_mask = lines - 1;
}
