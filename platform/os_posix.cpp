// The platform layer on POSIX systems, used by the command-line tool and the
// native tests. Paths arrive with '\' separators, as the setup builds them,
// and are read with '/' instead. Names that Windows refuses are refused here
// too, so that an archive gives the same outcome on both systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/os.h"

namespace {

constexpr size_t kPosixPathSize = 4096;

// Copies the path with every '\' turned into '/'; false when it does not fit.
bool ToPosixPath(const char* path, char* out) {
    size_t len = strlen(path);
    if (len >= kPosixPathSize) {
        return false;
    }
    for (size_t i = 0; i <= len; ++i) {
        out[i] = path[i] == '\\' ? '/' : path[i];
    }
    return true;
}

// Characters that Windows does not accept in file or folder names.
bool HasForbiddenNameChar(const char* path) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0; ++p) {
        if (*p < 32 || strchr("<>\"|?*", *p) != nullptr) {
            return true;
        }
    }
    return false;
}

bool ModeCreates(const char* mode) {
    return strpbrk(mode, "wa+") != nullptr;
}

// The Windows read-only attribute is the absence of the owner's write bit
// (OsSetFileAttributes). Tested on the mode itself, so that it holds for root
// too, as the attribute holds for every Windows user.
bool IsReadOnlyFile(const char* native) {
    struct stat info;
    return stat(native, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

// MS-DOS date and time fields, checked as strictly as the Windows conversion
// checks them; false for an impossible value.
bool DosToLocalTm(uint32_t dosDateTime, struct tm* out) {
    uint32_t date = dosDateTime >> 16;
    uint32_t time = dosDateTime & 0xFFFF;
    int day = static_cast<int>(date & 0x1F);
    int month = static_cast<int>((date >> 5) & 0x0F);
    int year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    int seconds = static_cast<int>(time & 0x1F) * 2;
    int minutes = static_cast<int>((time >> 5) & 0x3F);
    int hours = static_cast<int>(time >> 11);
    if (day < 1 || month < 1 || month > 12 || hours > 23 || minutes > 59 || seconds > 59) {
        return false;
    }
    memset(out, 0, sizeof(*out));
    out->tm_year = year - 1900;
    out->tm_mon = month - 1;
    out->tm_mday = day;
    out->tm_hour = hours;
    out->tm_min = minutes;
    out->tm_sec = seconds;
    out->tm_isdst = -1;  // let the time zone rules decide, as for any local time
    return true;
}

}  // namespace

bool OsPathExists(const char* path) {
    char native[kPosixPathSize];
    struct stat info;
    return ToPosixPath(path, native) && stat(native, &info) == 0;
}

int OsCreateDirectory(const char* path) {
    char native[kPosixPathSize];
    if (!ToPosixPath(path, native) || HasForbiddenNameChar(path)) {
        return kOsOtherError;
    }
    if (mkdir(native, 0777) == 0) {
        return kOsOk;
    }
    if (errno == ENOENT) {
        return kOsParentMissing;
    }
    if (errno == EEXIST) {
        return kOsAlreadyExists;
    }
    return kOsOtherError;
}

// POSIX has no sharing modes; the index is accepted and ignored.
FILE* OsOpenShared(const char* path, const char* mode, int shareIndex) {
    (void)shareIndex;
    char native[kPosixPathSize];
    if (!ToPosixPath(path, native)) {
        return nullptr;
    }
    if (ModeCreates(mode) && (HasForbiddenNameChar(path) || IsReadOnlyFile(native))) {
        return nullptr;
    }
    return fopen(native, mode);
}

namespace {

// Reading a view past the end of a file that another program cut short
// raises SIGBUS. The process cannot go on with bytes that are gone, so it
// says so in one line and ends with status 1, as for a damaged archive,
// instead of dying with the bare signal.
void OnViewCutShort(int) {
    static const char kTail[] = ": a file being read was cut short by another program\n";
    const char* name = program_invocation_short_name;
    ssize_t ignored = write(STDERR_FILENO, name, strlen(name));
    ignored = write(STDERR_FILENO, kTail, sizeof kTail - 1);
    (void)ignored;
    _exit(1);
}

void CatchCutShortViews() {
    static bool installed = false;
    if (installed) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnViewCutShort;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace

const uint8_t* OsMapFile(FILE* stream, size_t* size) {
    struct stat info;
    const int fd = fileno(stream);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        return nullptr;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Every page is read anyway: mapping them all at once spares a fault for
    // each run of pages.
    flags |= MAP_POPULATE;
#endif
    void* view = mmap(nullptr, length, PROT_READ, flags, fd, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    CatchCutShortViews();
    *size = length;
    return static_cast<const uint8_t*>(view);
}

void OsUnmapFile(const uint8_t* view, size_t size) {
    if (view != nullptr) {
        munmap(const_cast<uint8_t*>(view), size);
    }
}

// unlink rather than remove: like the Windows call, it never removes a folder.
int OsRemoveFile(const char* path) {
    char native[kPosixPathSize];
    if (!ToPosixPath(path, native) || IsReadOnlyFile(native)) {
        return -1;
    }
    return unlink(native);
}

bool OsSetFileTimeFromDos(const char* path, uint32_t dosDateTime) {
    char native[kPosixPathSize];
    struct stat info;
    if (!ToPosixPath(path, native) || stat(native, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;  // the Windows side opens existing files only
    }
    if (IsReadOnlyFile(native)) {
        return false;  // ... and for writing, which a read-only file refuses
    }
    struct tm local;
    if (!DosToLocalTm(dosDateTime, &local)) {
        return false;
    }
    time_t when = mktime(&local);
    if (when == static_cast<time_t>(-1)) {
        return false;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, native, times, 0) == 0;
}

// Only the read-only bit has a POSIX counterpart: it takes away every write
// permission; without it the owner may write.
bool OsSetFileAttributes(const char* path, uint32_t attributes) {
    char native[kPosixPathSize];
    struct stat info;
    if (!ToPosixPath(path, native) || stat(native, &info) != 0) {
        return false;
    }
    mode_t mode = info.st_mode & 07777;
    if (attributes & 0x01) {
        mode &= static_cast<mode_t>(~0222);
    } else {
        mode |= 0200;
    }
    return chmod(native, mode) == 0;
}

void OsAdviseLargePages(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}
