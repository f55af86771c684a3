// The engine's message protocol, the same for every build and entry: the
// engine is a worker that speaks UCI.

/** To the engine: one or more UCI lines (a line feed between lines), e.g. "position startpos moves e2e4". */
export type VelmorInput = string;

/** From the engine: one line of output without its line feed, e.g. "bestmove e7e5 ponder g1f3". */
export type VelmorOutput = string;
