// Thin wrappers over the buffered file streams that the reader, the data
// source and sink and the member extraction share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kSeekFromStart = SEEK_SET;
constexpr int kSeekFromCurrent = SEEK_CUR;
constexpr int kSeekFromEnd = SEEK_END;

FILE* OpenShared(const char* path, const char* mode, int shareIndex);
void CloseStream(FILE* stream);
size_t ReadBytes(FILE* stream, void* buffer, size_t n);
size_t WriteBytes(FILE* stream, const void* buffer, size_t n);  // 0 when stream is null
int SeekStream(FILE* stream, int32_t offset, int origin);
int32_t StreamPosition(FILE* stream);

// Sees the bytes of a cached read stream as they come from the file, in file
// order: `take` gets the bytes from `next` up to `end` as reads fetch them,
// and `next` moves on past them. A fetch that would start a little behind
// `next` starts at `next` instead, so reads that pass over a few bytes leave
// no gap; a fetch further on leaves `next` where it is, for the owner to read
// the rest itself.
struct StreamWatcher {
    int64_t next;
    int64_t end;
    void (*take)(void* user, const uint8_t* data, size_t n);
    void* user;
};

// The compact build (the setup's, built for size) has no watchers: the setup
// never tests an archive, and its check reads the archive for the checksum.
#ifndef TAVRIN_COMPACT_DECODER
#define TAVRIN_STREAM_WATCH 1
#endif

#ifndef TAVRIN_COMPACT_DECODER
// Whether a stream opened for reading may map its whole file (true at first):
// false gives every stream the buffer that the setup's compact build uses.
// For tests, so that they can check both ways of reading.
void AllowStreamMapping(bool allow);
#endif

// Attaches watcher (null detaches). False when the stream has no read cache
// or the build no watchers: then nothing is watched.
// AdvanceStreamWatch moves the watcher's end on to `end` and shows it the
// bytes up to there that the cache holds already.
#ifdef TAVRIN_STREAM_WATCH
bool WatchStream(FILE* stream, StreamWatcher* watcher);
void AdvanceStreamWatch(FILE* stream, int64_t end);
#else
inline bool WatchStream(FILE*, StreamWatcher*) {
    return false;
}
inline void AdvanceStreamWatch(FILE*, int64_t) {}
#endif
