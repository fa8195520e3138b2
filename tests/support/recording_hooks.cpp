/*
 * Puts the transcript pointer in the hooks' user slot beside the product's SelectMemberHook; each
 * callback casts it back and appends one newline-ended line.
 */
#include "support/recording_hooks.h"

#include "setup/member_selection.h"

namespace archtest {

namespace {

void RecordFileError(void* user, const char* caption) {
    *static_cast<std::string*>(user) += std::string("error: ") + caption + "\n";
}

void RecordProgress(void* user, const char* memberName) {
    *static_cast<std::string*>(user) += std::string(memberName) + "\n";
}

}  // namespace

ExtractionHooks RecordingHooks(std::string* transcript) {
    return ExtractionHooks{transcript, SelectMemberHook, RecordFileError, RecordProgress};
}

}  // namespace archtest
