// Writing the output safely: the archive goes to a new temporary file beside
// the output, and only a complete, verified file is renamed into place. An
// interruption (SIGINT, SIGTERM, SIGHUP) or any failure removes the
// temporary file and nothing else; an earlier output stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pack {

// False with a one-line message naming the output when it must not be
// written: it exists but is not a regular file (a folder, a device node, a
// link, a pipe), it lies inside the folder being packed, or it is one of the
// inputs (same file, by path or as a hard link).
bool CheckOutputPath(const std::string& output, const std::string& folder,
                     const std::vector<std::string>& inputs, std::string* error);

struct TempOutput {
    std::string finalPath;
    std::string path;  // the temporary file, in the output's folder
    FILE* file = nullptr;
};

// Installs the handlers that remove the temporary file when the process is
// interrupted; the signal then ends the process as it would have.
void InstallInterruptCleanup();

// Creates a new temporary file beside output (never an existing one) and
// opens it for writing; it is removed on interruption until committed or
// discarded.
bool CreateTempOutput(const std::string& output, TempOutput* t, std::string* error);

// Flushes and closes the temporary file; false with a message when the data
// did not reach the disk.
bool CloseTempOutput(TempOutput* t, std::string* error);

// Renames the closed temporary file to the output, replacing an earlier
// regular file. False with a message (and the temporary file removed) when
// the output became something else meanwhile or the rename fails.
bool CommitTempOutput(TempOutput* t, std::string* error);

// Closes and removes the temporary file; the output is not touched.
void DiscardTempOutput(TempOutput* t);

}  // namespace pack
