// Buffered file streams shared by the reader, the data source and sink and the
// member extraction. Opening goes through the platform layer so that the
// sharing mode is honoured where the system has one.
#include "archive/stream.h"

#include <climits>

#include "platform/os.h"

FILE* OpenShared(const char* path, const char* mode, int shareIndex) {
    return OsOpenShared(path, mode, shareIndex);
}

void CloseStream(FILE* stream) {
    if (stream != nullptr) {
        fclose(stream);
    }
}

size_t ReadBytes(FILE* stream, void* buffer, size_t n) {
    if (stream == nullptr || n == 0) {
        return 0;
    }
    return fread(buffer, 1, n, stream);
}

size_t WriteBytes(FILE* stream, const void* buffer, size_t n) {
    if (stream == nullptr || n == 0) {
        return 0;
    }
    return fwrite(buffer, 1, n, stream);
}

namespace {

// Forward skips up to this size are read through instead of sought.
constexpr int32_t kSkipByReading = 4096;

// The reader seeks to every block and data start, most often where the stream
// already stands or a few bytes ahead; the C library turns every seek into a
// system call, even inside its buffer. A seek to the present position, or a
// short skip ahead that reads through, leaves the stream where the seek would
// leave it, with the end-of-file and error flags cleared as a seek clears
// them. False when the seek is still to be made.
bool SkipForward(FILE* stream, int32_t offset) {
    int32_t here = StreamPosition(stream);
    if (here < 0 || offset < here || offset - here > kSkipByReading) return false;
    uint8_t scratch[kSkipByReading];
    size_t gap = static_cast<size_t>(offset - here);
    if (gap > 0 && fread(scratch, 1, gap, stream) != gap) return false;
    clearerr(stream);
    return true;
}

}  // namespace

int SeekStream(FILE* stream, int32_t offset, int origin) {
    if (stream == nullptr) {
        return -1;
    }
    if (origin == kSeekFromStart && offset >= 0 && SkipForward(stream, offset)) return 0;
    return fseek(stream, static_cast<long>(offset), origin);
}

// Positions are signed 32-bit throughout the reader; a position that does not
// fit (or a failed tell) comes back as -1, which no block start can equal.
int32_t StreamPosition(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    long position = ftell(stream);
    if (position < 0 || position > static_cast<long>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(position);
}
