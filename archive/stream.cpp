// Buffered file streams shared by the reader, the data source and sink and the
// member extraction. Opening goes through the platform layer so that the
// sharing mode is honoured where the system has one.
//
// A stream opened for reading gets a read cache of its own: the reader walks
// the archive with many small reads and seeks, back to a header to verify its
// checksum and on to the next block, and the C library turns every seek into
// a system call and drops its buffer, even for a position inside it. The
// cache keeps the logical position itself and touches the file only to fill
// its buffer. Streams opened any other way, or when every cache is in use,
// go straight to the C library.
//
// Outside the setup's compact build the cache maps the whole file where the
// system allows it once a reader goes on past its first fill, as a test or an
// extraction does: its buffer is then the file itself, which never needs a
// fill, and the bytes reach the reader without a copy into the buffer first.
// A reader that looks at the file's start only, as a probe does, never pays
// for a view of all of it.
#include "archive/stream.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"

namespace {

constexpr size_t kCacheSize = 64 * 1024;
constexpr int kCacheCount = 4;  // the archive, and room for a caller's own
// How far behind a fetch a watcher's next byte may lie for the fetch to start
// there instead.
constexpr int64_t kWatchGap = 16 * 1024;

struct ReadCache {
    FILE* stream;         // null while the slot is free
    const uint8_t* data;  // the buffer's bytes: the allocated buffer or the view
    uint8_t* buffer;      // null for a view of the whole file
    int64_t bufferStart;  // file offset of data[0]
    size_t length;        // bytes held
    int64_t position;     // where the next read starts
    StreamWatcher* watcher;
    uint32_t fills;  // of the allocated buffer
};

// The streams are used by one thread at a time: the setup's extraction and
// the tools run their archive work on a single thread.
ReadCache gCaches[kCacheCount];

ReadCache* CacheOf(FILE* stream) {
    for (ReadCache& c : gCaches) {
        if (c.stream == stream) return &c;
    }
    return nullptr;
}

#ifndef TAVRIN_COMPACT_DECODER
bool gMapFiles = true;
#endif

void AttachCache(FILE* stream) {
    ReadCache* c = CacheOf(nullptr);
    if (c == nullptr) return;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kCacheSize));
    if (buffer == nullptr) return;
    *c = ReadCache{stream, buffer, buffer, 0, 0, 0, nullptr, 0};
}

#ifndef TAVRIN_COMPACT_DECODER
// Replaces the buffer with a view of the whole file; false, with the buffer
// kept, where the file cannot be mapped.
bool MapWholeFile(ReadCache* c) {
    size_t size = 0;
    const uint8_t* view = OsMapFile(c->stream, &size);
    if (view == nullptr) return false;
    std::free(c->buffer);
    c->buffer = nullptr;
    c->data = view;
    c->bufferStart = 0;
    c->length = size;
    return true;
}
#endif

#ifdef TAVRIN_STREAM_WATCH
// Shows the watcher the bytes from its next one up to its end that the buffer
// holds.
void ShowWatcher(ReadCache* c) {
    StreamWatcher* w = c->watcher;
    const int64_t bufferEnd = c->bufferStart + static_cast<int64_t>(c->length);
    if (w != nullptr && w->next >= c->bufferStart && w->next < bufferEnd && w->next < w->end) {
        const int64_t upTo = bufferEnd < w->end ? bufferEnd : w->end;
        w->take(w->user, c->data + (w->next - c->bufferStart), static_cast<size_t>(upTo - w->next));
        w->next = upTo;
    }
}
#endif

// Fills the buffer from the position on (or from a watcher's next byte a
// little before it) and shows the watcher its bytes; false when the buffer
// holds nothing from the position on: the end of the file or a read error.
bool FillCache(ReadCache* c) {
#ifndef TAVRIN_COMPACT_DECODER
    // A view holds the whole file: nothing lies beyond it.
    if (c->buffer == nullptr) return false;
    // The view is tried once, at the second fill; a file that cannot be
    // mapped goes on through the buffer.
    if (c->fills == 1 && gMapFiles && MapWholeFile(c)) {
        ShowWatcher(c);
        return c->position < static_cast<int64_t>(c->length);
    }
    c->fills++;
#endif
    int64_t start = c->position;
#ifdef TAVRIN_STREAM_WATCH
    StreamWatcher* w = c->watcher;
    if (w != nullptr && w->next < start && start - w->next <= kWatchGap) start = w->next;
#endif
    if (start > LONG_MAX || fseek(c->stream, static_cast<long>(start), SEEK_SET) != 0) {
        return false;
    }
    c->bufferStart = start;
    c->length = fread(c->buffer, 1, kCacheSize, c->stream);
#ifdef TAVRIN_STREAM_WATCH
    ShowWatcher(c);
#endif
    return c->position < start + static_cast<int64_t>(c->length);
}

size_t ReadCached(ReadCache* c, uint8_t* to, size_t n) {
    size_t done = 0;
    while (done < n) {
        int64_t offset = c->position - c->bufferStart;
        if (offset < 0 || offset >= static_cast<int64_t>(c->length)) {
            if (!FillCache(c)) break;
            offset = c->position - c->bufferStart;
        }
        size_t take = c->length - static_cast<size_t>(offset);
        if (take > n - done) take = n - done;
        std::memcpy(to + done, c->data + offset, take);
        done += take;
        c->position += static_cast<int64_t>(take);
    }
    return done;
}

// As fseek: a target before the start fails and leaves the position alone;
// one beyond the end is allowed, and reads from there deliver nothing.
int SeekCached(ReadCache* c, int32_t offset, int origin) {
    int64_t base = 0;
    if (origin == kSeekFromCurrent) {
        base = c->position;
    } else if (origin == kSeekFromEnd) {
        if (fseek(c->stream, 0, SEEK_END) != 0) return -1;
        long size = ftell(c->stream);
        if (size < 0) return -1;
        base = size;
    }
    int64_t target = base + offset;
    if (target < 0) return -1;
    c->position = target;
    return 0;
}

}  // namespace

#ifndef TAVRIN_COMPACT_DECODER
void AllowStreamMapping(bool allow) {
    gMapFiles = allow;
}
#endif

FILE* OpenShared(const char* path, const char* mode, int shareIndex) {
    FILE* stream = OsOpenShared(path, mode, shareIndex);
    if (stream != nullptr && std::strcmp(mode, "rb") == 0) AttachCache(stream);
    return stream;
}

void CloseStream(FILE* stream) {
    if (stream == nullptr) {
        return;
    }
    ReadCache* c = CacheOf(stream);
    if (c != nullptr) {
#ifndef TAVRIN_COMPACT_DECODER
        if (c->buffer == nullptr) OsUnmapFile(c->data, c->length);
#endif
        std::free(c->buffer);
        *c = ReadCache{};
    }
    fclose(stream);
}

size_t ReadBytes(FILE* stream, void* buffer, size_t n) {
    if (stream == nullptr || n == 0) {
        return 0;
    }
    ReadCache* c = CacheOf(stream);
    if (c != nullptr) return ReadCached(c, static_cast<uint8_t*>(buffer), n);
    return fread(buffer, 1, n, stream);
}

#ifdef TAVRIN_STREAM_WATCH
bool WatchStream(FILE* stream, StreamWatcher* watcher) {
    ReadCache* c = stream != nullptr ? CacheOf(stream) : nullptr;
    if (c == nullptr) return false;
    c->watcher = watcher;
    return true;
}

void AdvanceStreamWatch(FILE* stream, int64_t end) {
    ReadCache* c = stream != nullptr ? CacheOf(stream) : nullptr;
    if (c == nullptr || c->watcher == nullptr || end <= c->watcher->end) return;
    c->watcher->end = end;
    ShowWatcher(c);
}
#endif

size_t WriteBytes(FILE* stream, const void* buffer, size_t n) {
    if (stream == nullptr || n == 0) {
        return 0;
    }
    return fwrite(buffer, 1, n, stream);
}

int SeekStream(FILE* stream, int32_t offset, int origin) {
    if (stream == nullptr) {
        return -1;
    }
    ReadCache* c = CacheOf(stream);
    if (c != nullptr) return SeekCached(c, offset, origin);
    return fseek(stream, static_cast<long>(offset), origin);
}

// Positions are signed 32-bit throughout the reader; a position that does not
// fit (or a failed tell) comes back as -1, which no block start can equal.
int32_t StreamPosition(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    ReadCache* c = CacheOf(stream);
    int64_t position = c != nullptr ? c->position : int64_t{ftell(stream)};
    if (position < 0 || position > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(position);
}
