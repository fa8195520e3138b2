// The plain variant of the decoder (see the header). With TAVRIN_DECODER_PLAIN
// defined, every header and source of unpack/ puts its functions into
// namespace reference and uses the plain primitives; the sources are the
// product's own, compiled once more here.
#define TAVRIN_DECODER_PLAIN 1

#include "reference/reference_decoder.h"

#include "unpack/bit_input.cpp"
#include "unpack/huffman.cpp"
#include "unpack/lz.cpp"
#include "unpack/tables.cpp"
