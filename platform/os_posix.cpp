// The platform layer on POSIX systems, used by the command-line tool and the
// native tests. Paths arrive with '\' separators, as the setup builds them,
// and are read with '/' instead. Names that Windows refuses are refused here
// too, so that an archive gives the same outcome on both systems.
#include <fcntl.h>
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
