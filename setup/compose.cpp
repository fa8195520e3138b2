// Joins text parts into a caller's buffer, all or nothing.
#include "setup/compose.h"

#include <cstring>

int ComposeText(char* out, size_t size, const char* first, const char* second, const char* third) {
    size_t a = strlen(first);
    size_t b = strlen(second);
    size_t c = strlen(third);
    // With no room even for the NUL, out is left untouched.
    if (size == 0) {
        return kComposeTooLong;
    }
    // The >= keeps a byte for the NUL: parts of 3, 4 and 2 characters need a size of at least 10.
    if (a + b + c >= size) {
        out[0] = '\0';
        return kComposeTooLong;
    }
    memcpy(out, first, a);
    memcpy(out + a, second, b);
    // Copying c + 1 bytes brings the third part's NUL along.
    memcpy(out + a + b, third, c + 1);
    return kComposeOk;
}
