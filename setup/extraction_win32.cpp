// The setup's extraction: the core's install run, given the product's
// selection rules, the "Cannot install file." box and the dialog's progress
// label as its hooks.
#include "setup/extraction_win32.h"

#include "archive/extract.h"
#include "archive/hooks.h"
#include "setup/member_selection.h"
#include "setup/product.h"
#include "setup/product_win32.h"

namespace {

void ReportFileError(void* owner, const char* caption) {
    ShowInstallFileError(static_cast<HWND>(owner), caption);
}

void ShowProgress(void* owner, const char* memberName) {
    SetDlgItemTextA(static_cast<HWND>(owner), kProgressLabelId, memberName);
}

}  // namespace

int ExtractArchive(HWND owner, const char* archivePath, char* destDir) {
    ExtractionHooks hooks = {owner, SelectMemberHook, ReportFileError, ShowProgress};
    return InstallArchive(&hooks, archivePath, destDir);
}
