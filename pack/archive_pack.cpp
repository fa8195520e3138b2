/*
 * Writes the archive through one Writer, which checks the size limit, writes the bytes, counts
 * them for progress and keeps a running CRC-32 for the end block. WriteArchive emits the marker,
 * the main header and the folder entries, then the files along one of three paths. The stored path
 * reads each file twice, once for its CRC and once to copy it. The solid path feeds every file
 * into one stream and holds headers in a queue until their packed data is complete. The separate
 * path uses a fresh stream per file and stores a file when packing does not shrink it.
 */
#include "pack/archive_pack.h"

#include <deque>
#include <memory>
#include <vector>

#include "pack/archive_headers.h"
#include "pack/pack_stream.h"

namespace pack {

namespace {

constexpr size_t kReadChunk = 0x40000;

// Shared by every step: error points at the caller's message, and progress is updated in place and
// handed to report together with user.
struct Writer {
    FILE* out;
    uint64_t written;
    uint64_t start;  // bytes in front of the archive
    uint64_t limit;  // largest size of the whole file
    std::string* error;
    PackProgress progress;
    ProgressFn report;
    void* user;
    uint32_t crc;  // CRC-32 of every archive byte written so far
};

bool Emit(Writer* w, const uint8_t* data, size_t n) {
    if (n == 0) return true;
    // The stub bytes in front count against the limit, and the check comes before any byte of this
    // chunk is written. For example, with start 100000 the archive itself may hold at most limit -
    // 100000 bytes.
    if (w->start + w->written + n > w->limit) {
        *w->error = "the file would grow beyond " + std::to_string(w->limit) +
                    " bytes, the last position the setup can read";
        return false;
    }
    if (std::fwrite(data, 1, n, w->out) != n) {
        *w->error = "cannot write the archive";
        return false;
    }
    w->written += n;
    w->progress.bytesOut += n;
    // Every header and data byte passes through here, so the end block's CRC covers everything
    // from the marker on.
    w->crc = DataCrc(w->crc, data, n);
    return true;
}

bool EmitBytes(Writer* w, const std::vector<uint8_t>& bytes) {
    return Emit(w, bytes.data(), bytes.size());
}

void Report(Writer* w) {
    if (w->report != nullptr) w->report(w->user, w->progress);
}

// Reads the whole file in chunks; each chunk goes to `take`. Fails when the
// file cannot be read or its size differs from the scan.
template <typename Take>
bool ReadFileChunks(Writer* w, const TreeEntry& e, Take take) {
    FILE* f = std::fopen(e.path.c_str(), "rb");
    if (f == nullptr) {
        *w->error = "cannot open " + e.path;
        return false;
    }
    std::vector<uint8_t> buffer(kReadChunk);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n == 0) break;
        total += n;
        // A file that grew since the scan stops here without passing the extra chunk on, and the
        // size check below then reports it.
        if (total > e.size) break;
        if (!take(buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    // A read error is reported ahead of a size mismatch; a failure inside take keeps the message
    // take set.
    if (std::ferror(f)) {
        *w->error = "cannot read " + e.path;
        ok = false;
    } else if (ok && total != e.size) {
        *w->error = "file changed while packing: " + e.path;
        ok = false;
    }
    std::fclose(f);
    return ok;
}

uint32_t FileAttributes(const TreeEntry& e) {
    return kAttrFile | (e.readOnly ? kAttrReadOnlyBit : 0);
}

FileHeaderFields FieldsFor(const TreeEntry& e, uint16_t flags) {
    FileHeaderFields f;
    f.name = e.name;
    f.flags = flags;
    f.packSize = 0;
    f.unpSize = static_cast<uint32_t>(e.size);
    f.fileCrc = 0;
    f.ftime = e.ftime;
    f.method = kMethodBest;
    f.attr = FileAttributes(e);
    return f;
}

bool WriteMember(Writer* w, FileHeaderFields f, const std::vector<uint8_t>& packed) {
    // The header is built only once the packed data is complete, since it carries that data's
    // size.
    f.packSize = static_cast<uint32_t>(packed.size());
    std::vector<uint8_t> header;
    AppendFileHeader(&header, f);
    return EmitBytes(w, header) && EmitBytes(w, packed);
}

// The header goes out before the data, so the CRC must already be known; the data is then copied
// from a second read of the file.
bool WriteStored(Writer* w, const TreeEntry& e, FileHeaderFields f, uint32_t crc) {
    f.method = kMethodStore;
    f.packSize = f.unpSize;
    f.fileCrc = crc;
    std::vector<uint8_t> header;
    AppendFileHeader(&header, f);
    if (!EmitBytes(w, header)) return false;
    return ReadFileChunks(w, e, [&](const uint8_t* d, size_t n) { return Emit(w, d, n); });
}

bool ComputeCrc(Writer* w, const TreeEntry& e, uint32_t* crc) {
    *crc = 0;
    // A first pass over the stored file, needed only for the header's CRC.
    return ReadFileChunks(w, e, [&](const uint8_t* d, size_t n) {
        *crc = DataCrc(*crc, d, n);
        return true;
    });
}

// Feeds one file into the stream as a member and returns its CRC.
bool FeedMember(Writer* w, PackStream* s, const TreeEntry& e, uint32_t* crc) {
    *crc = 0;
    bool ok = ReadFileChunks(w, e, [&](const uint8_t* d, size_t n) {
        *crc = DataCrc(*crc, d, n);
        AddMemberData(s, d, n);
        w->progress.bytesIn += n;
        Report(w);
        return true;
    });
    // Closes the member in the stream even when reading failed.
    EndMember(s);
    return ok;
}

bool FileDone(Writer* w) {
    w->progress.filesDone++;
    Report(w);
    return true;
}

bool WriteFolders(Writer* w, const TreeListing& listing) {
    for (const TreeEntry& e : listing.folders) {
        FileHeaderFields f = FieldsFor(e, kDirectoryFlags);
        // A folder carries no data: stored, with both sizes 0 and an empty packed part.
        f.unpSize = 0;
        f.method = kMethodStore;
        f.attr = kAttrFolder;
        if (!WriteMember(w, f, {})) return false;
    }
    return true;
}

bool WriteAllStored(Writer* w, const TreeListing& listing, bool solid) {
    for (size_t i = 0; i < listing.files.size(); i++) {
        const TreeEntry& e = listing.files[i];
        // In a solid archive every file after the first is flagged solid, even when stored.
        uint16_t flags = solid && i > 0 ? kFileFlagsFirst | kFileFlagSolid : kFileFlagsFirst;
        uint32_t crc;
        if (!ComputeCrc(w, e, &crc) || !WriteStored(w, e, FieldsFor(e, flags), crc)) return false;
        // Input progress rises by a whole file at once here, while the packing paths report it
        // chunk by chunk.
        w->progress.bytesIn += e.size;
        FileDone(w);
    }
    return true;
}

// One stream for all files; a member's header goes out once its packed data
// is complete, which may be several members later.
bool WriteSolid(Writer* w, const TreeListing& listing, PackStream* s) {
    std::deque<FileHeaderFields> waiting;
    std::vector<uint8_t> packed;
    // Writes waiting headers in file order as long as the stream yields the oldest one's packed
    // data, and stops at the first member not ready. It fails only when a write fails.
    auto drain = [&]() {
        while (!waiting.empty()) {
            if (!TakeMember(s, &packed)) break;
            if (!WriteMember(w, waiting.front(), packed)) return false;
            waiting.pop_front();
            FileDone(w);
        }
        return true;
    };
    StartStream(s);
    for (size_t i = 0; i < listing.files.size(); i++) {
        const TreeEntry& e = listing.files[i];
        FileHeaderFields f = FieldsFor(e, i > 0 ? kFileFlagsFirst | kFileFlagSolid : kFileFlagsFirst);
        if (!FeedMember(w, s, e, &f.fileCrc)) return false;
        waiting.push_back(f);
        if (!drain()) return false;
    }
    // Finishing the stream completes the last members; any header still waiting afterwards means
    // the stream gave back fewer members than it was fed.
    FinishStream(s);
    if (!drain()) return false;
    if (!waiting.empty()) {
        *w->error = "internal error: a member's packed data is missing";
        return false;
    }
    return true;
}

// A stream per file; a file that does not get smaller is stored.
bool WriteSeparate(Writer* w, const TreeListing& listing, PackStream* s) {
    std::vector<uint8_t> packed;
    for (const TreeEntry& e : listing.files) {
        FileHeaderFields f = FieldsFor(e, kFileFlagsFirst);
        StartStream(s);
        if (!FeedMember(w, s, e, &f.fileCrc)) return false;
        FinishStream(s);
        if (!TakeMember(s, &packed)) {
            *w->error = "internal error: a member's packed data is missing";
            return false;
        }
        // A file that packs to no fewer bytes is stored, so a 1000-byte file packed to 1000 bytes
        // is stored.
        bool ok = packed.size() >= e.size ? WriteStored(w, e, f, f.fileCrc) : WriteMember(w, f, packed);
        if (!ok) return false;
        FileDone(w);
    }
    return true;
}

}  // namespace

bool WriteArchive(FILE* out, const TreeListing& listing, const PackOptions& options, ProgressFn progress,
                  void* user, std::string* error) {
    // crc starts at 0, the starting value DataCrc expects.
    Writer w = {out, 0, options.startOffset, options.fileLimit, error, {}, progress, user, 0};
    w.progress.filesTotal = static_cast<uint32_t>(listing.files.size());
    for (const TreeEntry& e : listing.files) w.progress.bytesTotal += e.size;

    std::vector<uint8_t> head;
    AppendMarker(&head);
    AppendMainHeader(&head, options.solid);
    if (!EmitBytes(&w, head) || !WriteFolders(&w, listing)) return false;

    bool ok;
    // Level 0 or below stores every file and creates no stream.
    if (options.level <= 0) {
        ok = WriteAllStored(&w, listing, options.solid);
    } else {
        std::unique_ptr<PackStream> stream(new PackStream());
        InitPackStream(stream.get(), options.level);
        ok = options.solid ? WriteSolid(&w, listing, stream.get()) : WriteSeparate(&w, listing, stream.get());
    }
    if (!ok) return false;
    std::vector<uint8_t> tail;
    // The CRC covers every byte written so far, but not the end block itself.
    AppendEndBlock(&tail, w.crc);
    return EmitBytes(&w, tail);
}

}  // namespace pack
