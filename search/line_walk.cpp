// The walk along the table's moves that completes a reported line.
#include "search/line_walk.h"

#include <cstring>

#include "core/makemove.h"
#include "search/engine.h"
#include "search/search.h"
#include "search/tt.h"

namespace {

struct LineStep {
  uint64_t key;
  Move move;
};

// Slots by the key's low bits; a newer line's step replaces what is there.
constexpr uint32_t LINE_MEMORY_SLOTS = 1u << 15;
LineStep line_memory[LINE_MEMORY_SLOTS];

inline LineStep& memory_slot(uint64_t key) { return line_memory[key & (LINE_MEMORY_SLOTS - 1)]; }

Move remembered_move(uint64_t key) {
  const LineStep& step = memory_slot(key);
  return step.key == key ? step.move : 0;
}

bool listed(const MoveList& list, Move move) {
  for (const MoveEntry* it = list.begin; it != list.end; ++it)
    if (it->move == move) return true;
  return false;
}

}  // namespace

bool is_legal_move(Position& position, Move move, MoveEntry* scratch) {
  MoveList list;
  init_move_list(list, scratch, position);
  generate_all(list);
  return listed(list, move);
}

namespace {

// walk_line with at most `room` moves; the line memory is read and written
// only for a reported line.
int walk(Position& position, Move* line, int room, MoveEntry* scratch, bool reported) {
  // keys[i] is the key after i moves of the line.
  uint64_t keys[MAX_PLY];
  keys[0] = position.key;
  int length = 0;
  while (length < room && line[length] && is_legal_move(position, line[length], scratch)) {
    make_move(position, line[length]);
    keys[++length] = position.key;
  }
  int end = LINE_OPEN;
  for (;;) {
    MoveList list;
    init_move_list(list, scratch, position);
    generate_all(list);
    if (list.end == list.begin) {
      end = position.in_check ? LINE_MATED : LINE_DRAWN;
      break;
    }
    if (is_draw_by_rule(position) || insufficient_material(position)) {
      end = LINE_DRAWN;
      break;
    }
    bool repeated = false;
    // Positions of one side to move and since the last irreversible move only.
    for (int back = 2; back <= length && back <= position.halfmove_clock; back += 2)
      if (keys[length - back] == position.key) repeated = true;
    if (repeated) {
      end = LINE_REPEATS;
      break;
    }
    if (length >= WALK_LIMIT || length >= room) break;
    uint64_t data;
    Move next = tt_probe(position.key, &data) ? tt_move(data) : 0;
    if (reported && (!next || !listed(list, next))) next = remembered_move(position.key);
    if (!next || !listed(list, next)) break;
    line[length] = next;
    make_move(position, next);
    keys[++length] = position.key;
  }
  line[length] = 0;
  for (int i = 0; i < length; ++i) {
    if (reported) {
      LineStep& step = memory_slot(keys[i]);
      step.key = keys[i];
      step.move = line[i];
    }
    unmake_move(position);
  }
  return end;
}

}  // namespace

int walk_line(Position& position, Move* line, MoveEntry* scratch) {
  return walk(position, line, MAX_PLY - 1, scratch, true);
}

void walk_table_line(Position& position, Move* line, int room, MoveEntry* scratch) {
  walk(position, line, room, scratch, false);
}

void line_memory_clear() { std::memset(line_memory, 0, sizeof line_memory); }
