// Block table headers: the length code, the delta-coded code-length list and
// the decode tables built from it.
#pragma once

#include "unpack/primitives.h"

struct ExtractionContext;

TAVRIN_DECODER_BEGIN

void ReadCodeTables(ExtractionContext* ctx);
void ReadTrailingTables(ExtractionContext* ctx);

TAVRIN_DECODER_END
