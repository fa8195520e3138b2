// The extraction run: locates the archive in a file and installs (or tests)
// its members in archive order.
#pragma once

#include <cstdint>

#include "archive/context.h"
#include "archive/hooks.h"

// Result codes of a run.
constexpr int kExtractOk = 0;
constexpr int kExtractFailed = 1;     // no context; a file that cannot be created; bad version
constexpr int kExtractNoArchive = 2;  // cannot open; no archive; starts mid-volume
constexpr int kExtractBadChecksum = 3;
constexpr int kExtractIncomplete = 4;  // the archive ends inside a member continued in a next volume
constexpr int kExtractDamaged = 5;     // cut short, a header or the archive checksum does not match
constexpr int kExtractNoWindow = 9;
constexpr int kExtractNoChunkBuffer = -1;

// Where and why an archive was found damaged.
struct ArchiveDamage {
    int32_t offset;      // file offset of the block (or end) at fault
    const char* reason;  // a static text; null when nothing was found
};

// Checks, without decoding or writing anything, that the archive inside
// archivePath is whole: every block's header checksum and place in the file,
// the end where the archive really ends, and the whole-archive checksum when
// the end block carries one. Returns 0, kExtractNoArchive (cannot open, no
// archive), kExtractDamaged (damage filled in when not null) or
// kExtractFailed (no context).
int CheckArchive(const char* archivePath, ArchiveDamage* damage);

// Installs the archive inside archivePath into destDir, asking the hooks
// which members to take and telling them of progress and failed files.
// destDir is changed in place (a trailing backslash is added) and needs room
// for one more byte. The archive is checked whole (CheckArchive) before
// anything is created; the result is nonzero when any selected member was not
// installed and verified.
int InstallArchive(const ExtractionHooks* hooks, const char* archivePath, char* destDir);

// Decodes and verifies every member without writing files. report, when not
// null, is called once per member with its verdict. A damaged archive gives
// kExtractDamaged (after the verdicts of the members before the damage), with
// damage filled in when not null.
int TestArchive(const char* archivePath, MemberReportFn report, void* user, ArchiveDamage* damage = nullptr);

// The walk of an install run over an opened context (the run's second half).
int ExtractMembers(const ExtractionHooks* hooks, ExtractionContext* ctx);
