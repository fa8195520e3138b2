// Block table headers: the length code, the delta-coded code-length list and
// the decode tables built from it.
#pragma once

struct ExtractionContext;

void ReadCodeTables(ExtractionContext* ctx);
void ReadTrailingTables(ExtractionContext* ctx);
