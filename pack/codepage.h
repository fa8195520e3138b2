// Member names in the code page the setup reads them in. The setup takes a
// member's name as text in the system's ANSI code page, so the packer turns
// the UTF-8 names of the source tree into that code page's bytes and refuses
// a name with a character the code page does not have.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct CodePage {
    int number;             // 1252, 1250, 1251, 437, 850
    const uint16_t* upper;  // Unicode of the bytes 0x80..0xFF; 0 where undefined
};

// The code page with that number, or null when it is not one of ours.
const CodePage* FindCodePage(int number);
// "1250, 1251, 1252, 437, 850", for messages and the usage text.
const char* SupportedCodePages();

// The Unicode code point of one byte of the code page (0 when undefined).
uint32_t CodePointOf(const CodePage& cp, uint8_t byte);

enum class ConvertResult {
    kOk,
    kBadUtf8,     // the text is not valid UTF-8
    kUnmappable,  // a character the code page does not have; see *badCodePoint
};

// Converts UTF-8 text into the code page's bytes. ASCII stays as it is.
ConvertResult ConvertFromUtf8(const CodePage& cp, const std::string& utf8, std::string* out,
                              uint32_t* badCodePoint);

// The name as Windows compares file names: every letter in upper case, so
// that two names with equal keys name the same file there.
std::string CaseFoldKey(const CodePage& cp, const std::string& encoded);

}  // namespace pack
