// Extraction hooks for the tests: the product's selection rules, and a
// transcript of what the run showed, one line per event in order: the name of
// each member that reached the progress label, and "error: " followed by the
// caption of each file error.
#pragma once

#include <string>

#include "archive/hooks.h"

namespace archtest {

ExtractionHooks RecordingHooks(std::string* transcript);

}  // namespace archtest
