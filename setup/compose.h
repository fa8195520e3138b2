// Composing a text from parts into a fixed buffer: the paths the setup builds
// (a folder and a file name), the title line and the success message. A text
// that does not fit is refused whole: a cut path would name another file.
#pragma once

#include <cstddef>

constexpr int kComposeOk = 0;
constexpr int kComposeTooLong = 1;

// Writes first, second and third joined into out (size bytes, NUL included).
// When the result does not fit, out is left empty and kComposeTooLong is
// returned. The parts must not overlap out.
int ComposeText(char* out, size_t size, const char* first, const char* second, const char* third = "");
