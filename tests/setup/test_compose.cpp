// Path composition refuses what does not fit instead of cutting it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/compose.h"

namespace {

TEST(ComposeText, JoinsParts) {
    char out[260];
    EXPECT_EQ(ComposeText(out, sizeof out, "C:\\Tavrin\\", "QXTV", ".INI"), kComposeOk);
    EXPECT_STREQ(out, "C:\\Tavrin\\QXTV.INI");
    EXPECT_EQ(ComposeText(out, sizeof out, "C:\\Tavrin\\", "UnInst.exe"), kComposeOk);
    EXPECT_STREQ(out, "C:\\Tavrin\\UnInst.exe");
}

TEST(ComposeText, FullLengthFitsOneMoreIsRefused) {
    char out[260];
    std::string folder(250, 'a');
    // 250 + 9 = 259 characters and the NUL: exactly 260 bytes.
    EXPECT_EQ(ComposeText(out, sizeof out, folder.c_str(), "\\QXTV.EXE"), kComposeOk);
    EXPECT_EQ(std::string(out), folder + "\\QXTV.EXE");
    // Filling the buffer first shows that a refused call empties the output rather than leaving
    // the old text.
    strcpy(out, "old");
    // 250 + 11 = 261 characters, two over the 259 that fit beside the NUL.
    EXPECT_EQ(ComposeText(out, sizeof out, folder.c_str(), "\\UnInst.exe"), kComposeTooLong);
    EXPECT_STREQ(out, "");
    // 250 + 5 + 5 = 260 characters, one too many.
    EXPECT_EQ(ComposeText(out, sizeof out, folder.c_str(), "\\QXTV", ".INI."), kComposeTooLong);
    EXPECT_STREQ(out, "");
}

}  // namespace
