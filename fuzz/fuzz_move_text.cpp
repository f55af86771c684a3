// text_to_move and text_to_legal_move on arbitrary text in a few positions
// (castling on both wings in standard chess and Chess960, en passant,
// promotions, check). The first byte picks the position; the rest is the
// text. A word the filter accepts is one of the generated moves, makes and
// unmakes cleanly and reads back from its own text; a generated move is
// never refused by the filter.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/fen.h"
#include "core/move_text.h"
#include "fuzz_common.h"

namespace {

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1",
    "1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1",
    "2r1kr2/8/8/8/8/8/8/2R1KR2 w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 2",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",
};
constexpr int FEN_COUNT = (int)(sizeof FENS / sizeof FENS[0]);

Position positions[FEN_COUNT];
Position before;
MoveEntry moves[MAX_MOVES];

bool generated(Position& p, Move move) {
  MoveList list;
  init_move_list(list, moves, p);
  generate_all(list);
  for (const MoveEntry* e = list.begin; e != list.end; ++e)
    if (e->move == move) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_tables();
  for (int i = 0; i < FEN_COUNT; i++) {
    int stop_index = 0;
    if (!read_fen(positions[i], FENS[i], &stop_index)) {
      fprintf(stderr, "fuzz_move_text: the FEN reader refuses %s\n", FENS[i]);
      abort();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Position& p = positions[data[0] % FEN_COUNT];
  // An exact-size copy, so a read past the terminating zero is caught.
  char* text = (char*)malloc(size);
  memcpy(text, data + 1, size - 1);
  text[size - 1] = 0;

  memcpy(&before, &p, sizeof p);
  const Move word = text_to_move(text, p);
  FUZZ_CHECK(same_position(p, before));
  const Move legal = text_to_legal_move(text, p);
  FUZZ_CHECK(same_position(p, before));
  FUZZ_CHECK(legal == NO_MOVE_PARSED || legal == word);
  if (word != NO_MOVE_PARSED) FUZZ_CHECK((legal == word) == generated(p, word));
  if (legal != NO_MOVE_PARSED) {
    for (int notation : {DIALECT_STANDARD, DIALECT_XFEN, DIALECT_SHREDDER}) {
      char written[6];
      move_to_text(written, legal, p, notation);
      if (written[4] == ' ') written[4] = 0;
      FUZZ_CHECK(text_to_legal_move(written, p) == legal);
    }
    make_move(p, legal);
    check_position(p);
    unmake_move(p);
    FUZZ_CHECK(same_position(p, before));
  }
  free(text);
  return 0;
}
