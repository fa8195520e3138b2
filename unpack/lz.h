// LZ decoding of one member over the 1 MiB sliding window.
#pragma once

#include <cstdint>

#include "unpack/primitives.h"

struct ExtractionContext;

TAVRIN_DECODER_BEGIN

void UnpackMember(ExtractionContext* ctx, uint8_t* window, uint32_t solid);
void ResetDecoderState(ExtractionContext* ctx, uint32_t solid);
void CopyMatch(ExtractionContext* ctx);
void FlushWindow(ExtractionContext* ctx);

#ifndef TAVRIN_DECODER_PLAIN
// Which form of the fast step loop the product decoder runs (the plain
// decoder has none): chosen by the CPU on first use, or set by tests and
// benchmarks. Off leaves every step to the careful loop. Returns the form in
// force, which is the portable one where BMI2 is asked for but the build or
// the CPU lacks it.
enum FastLoop : int { kFastLoopAuto = -1, kFastLoopOff = 0, kFastLoopPortable = 1, kFastLoopBmi2 = 2 };
int ChooseFastLoop(int which);
#endif

// Points the four channel-table pointers at their storage; done once when a
// context is created.
void AttachChannelTables(ExtractionContext* ctx);

TAVRIN_DECODER_END
