// The core's small API for one run over an archive: create and free the run's
// context, open the archive, and take up one member after another. The
// extraction, the tester, the fuzz targets and the tests go through it rather
// than filling in a context themselves.
#pragma once

#include <cstdint>

struct ExtractionContext;

// A zero-filled context for the archive at archivePath (null for a run that
// only decodes), with the CRC tables built and the decoder's channel tables
// attached. Null when the memory cannot be had.
ExtractionContext* CreateRun(const char* archivePath);

// Closes the archive stream, releases the window and the context.
void FreeRun(ExtractionContext* ctx);

// Opens the archive file and locates the archive in it; the stream then
// stands at the first block behind the main header. Returns the ArchiveKind,
// kArchiveNone when the file cannot be opened (archiveStream stays null) or
// holds no archive (the stream stays open until FreeRun).
int32_t OpenRun(ExtractionContext* ctx);

// Takes up the next member: the file header and name are read and
// normalised, the host attributes mapped, and sub-blocks and other blocks
// stepped over. Returns false at the end of the archive, or at damage
// (damageReason is then set).
bool NextMember(ExtractionContext* ctx);
