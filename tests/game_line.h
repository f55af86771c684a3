// Long legal game lines for the tests of the "position" command.
#pragma once

#include <string>
#include <vector>

#include "core/position.h"

// Coordinate text of a move (castling as the king's move of standard chess).
std::string coordinate_text(Move move, const Position& position);

// Plays `plies` legal moves from the start position on `position`, each
// picked by a fixed pseudo-random rule that avoids moves leaving the other
// side without a reply, and returns their texts. Old undo records are
// dropped as needed, so any length can be played. Needs the attack tables
// and keys.
std::vector<std::string> legal_game_line(int plies, Position& position);

// "position startpos moves ..." with the given moves, line feed included.
std::string position_line(const std::vector<std::string>& moves);
