// The extraction run: locates the archive in a file and installs (or tests)
// its members in archive order.
#pragma once

#include <cstdint>

#include "platform/os.h"

struct ExtractionContext;

// Result codes of a run.
constexpr int kExtractOk = 0;
constexpr int kExtractFailed = 1;        // no context; a file that cannot be created; bad version
constexpr int kExtractNoArchive = 2;     // cannot open; no archive; starts mid-volume
constexpr int kExtractBadChecksum = 3;
constexpr int kExtractIncomplete = 4;    // the archive ends inside a member continued in a next volume
constexpr int kExtractNoWindow = 9;
constexpr int kExtractNoChunkBuffer = -1;

constexpr int kProgressLabelId = 107;

// Installs the archive inside archivePath into destDir. destDir is changed in
// place (a trailing backslash is added) and needs room for one more byte.
int ExtractArchive(OwnerWindow owner, const char* archivePath, char* destDir);

// Decodes and verifies every member without writing files. report, when not
// null, is called once per member with its verdict.
int TestArchive(const char* archivePath,
                void (*report)(void* user, const ExtractionContext* ctx, int result), void* user);

int ExtractMembers(OwnerWindow owner, ExtractionContext* ctx);
