// A hidden stand-in for the setup dialog: a top-level window with child
// controls under the setup dialog's ids, enough for the operations that
// check, read and label controls by id.
#pragma once

#include <windows.h>

#include <string>

namespace setuptest {

class TestDialog {
public:
    TestDialog();
    ~TestDialog();
    TestDialog(const TestDialog&) = delete;
    TestDialog& operator=(const TestDialog&) = delete;

    HWND handle() const { return window_; }
    bool ok() const { return window_ != nullptr; }
    bool checked(int id) const;
    void setChecked(int id, bool on) const;
    std::string text(int id) const;

private:
    HWND window_;
};

}  // namespace setuptest
