// The ExtractionContext: everything one extraction run knows, obtained
// zero-filled at the run's start and released at its end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/format.h"
#include "platform/os.h"
#include "unpack/decoder_state.h"

constexpr uint32_t kMaxPath = 260;  // MAX_PATH: every path buffer has this size

// What a run does with the members it decodes.
enum RunMode : int32_t {
    kRunInstall = 0,  // install into destDir as the hooks select
    kRunTest = 1,     // decode every member into a counting sink and verify it
    kRunCheck = 2,    // check the blocks and the archive checksum, decode nothing
};

struct ExtractionContext;

// Called once per member after its verdict in a test run; `result` is 0 for
// a verified member, else the code the member set.
typedef void (*MemberReportFn)(void* user, const ExtractionContext* ctx, int result);

struct ExtractionContext {
    uint8_t marker[kMarkerSize];
    MainHeader mainHeader;
    FileHeader fileHeader;
    BlockHeader blockHeader;
    char* destDir;
    const char* archivePath;
    uint8_t* windowBuffer;
    char memberName[kMaxPath];
    FILE* archiveStream;
    uint32_t splitAfter;
    int32_t archiveKind;
    int32_t archiveStart;
    uint32_t skipMode;
    uint32_t mainHeaderRead;
    int32_t blockStart;
    int32_t nextBlock;
    FILE* inputStream;
    FILE* outputStream;
    int32_t packedLeft;
    int32_t unpackedLeft;
    uint32_t dataChecksum;
    int32_t formatGeneration;
    uint32_t crcTable[256];
    // crcSlices[k][i]: the CRC of byte i followed by k + 1 zero bytes, so that
    // eight bytes advance the CRC with eight lookups and no dependency chain
    // between them. Built with crcTable at the start of every run.
    uint32_t crcSlices[7][256];

    // Test mode: members go to a sink that accepts and counts every byte, so
    // the checksum covers all of them; the walk reports each member and goes on
    // after a failure.
    int32_t runMode;
    uint32_t countingSink;
    uint64_t unpackedCount;
    MemberReportFn memberReport;
    void* memberReportUser;

    // Soundness of the archive, checked as the blocks are walked: the size of
    // the file (the bound of every block), where the end block stands and the
    // whole-archive checksum it carries, and the first damage found. A walk
    // that ends with damageReason set did not reach the archive's real end.
    int32_t fileSize;
    int32_t endBlockStart;  // 0 until the end block has been met
    uint32_t hasArchiveChecksum;
    uint32_t archiveChecksum;
    int32_t damageOffset;
    const char* damageReason;
    // A test's whole-archive checksum, taken as the walk reads (or null): each
    // block found sound lets it take the bytes up to the block's end.
    struct ArchiveChecksumWatch* checksumWatch;

    DecoderState decoder;
};
