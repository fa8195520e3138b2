// Makes a fuzzed archive's header checksums right again. The archive walk
// refuses a header whose HEAD_CRC does not match, so a mutated header field
// would almost never reach the extraction behind it; the fuzz target runs each
// input a second time with every header resealed, to reach that code too.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzzsupport {

// Walks the blocks behind the first archive marker that is followed by a
// main header and recomputes every HEAD_CRC by the rule of its block type
// (main header: its first 13 bytes; file header: fixed part and name; other
// blocks: the whole header). Stops at the first block that does not fit.
void ResealHeaders(std::vector<uint8_t>* bytes);

}  // namespace fuzzsupport
