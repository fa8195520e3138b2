/*
 * Guards the archive output: checks that the output path may be written, creates a uniquely named
 * temporary file beside it, and later flushes, syncs and renames that file into place or removes
 * it. The globals g_tempPath and g_tempArmed are shared with a signal handler that unlinks the
 * temporary file on an interrupting signal. Every change to the file together with that record
 * happens inside a SignalBlock. The expected order is InstallInterruptCleanup, CheckOutputPath,
 * CreateTempOutput, writing through TempOutput::file, CloseTempOutput, then CommitTempOutput, with
 * DiscardTempOutput on any failure.
 */
#include "pack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pack {

namespace fs = std::filesystem;

namespace {

// The path the signal handler removes; written only while no signal can
// find it half-written (the flag is cleared first and set last).
char g_tempPath[4096];
// Read by the handler before it touches g_tempPath; while it is 0 the path buffer may be
// rewritten.
volatile std::sig_atomic_t g_tempArmed = 0;

// After the removal the default action is restored and the signal raised again, so the process
// still ends as that signal would end it. Clearing the flag keeps a second signal from unlinking
// the same path.
void RemoveTempOnSignal(int sig) {
    if (g_tempArmed) {
#ifdef _WIN32
        _unlink(g_tempPath);
#else
        unlink(g_tempPath);
#endif
        g_tempArmed = 0;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Arm(const std::string& path) {
    // The flag drops before the copy and rises after it, and the fences keep the compiler from
    // moving the buffer writes across either flag store.
    g_tempArmed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A longer path is cut at 4095 bytes; the last byte is set by hand because strncpy leaves no
    // terminator when it cuts.
    std::strncpy(g_tempPath, path.c_str(), sizeof g_tempPath - 1);
    g_tempPath[sizeof g_tempPath - 1] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_tempArmed = 1;
}

void Disarm() {
    g_tempArmed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Holds off the interrupting signals while the temporary file and the
// handler's record of it change together, so that the handler never removes
// a path that is not (or no longer) our temporary file.
class SignalBlock {
public:
    // On POSIX, blocks the three signals and keeps the previous mask. A signal arriving meanwhile
    // stays pending until the destructor restores that mask, when file and record agree again. On
    // Windows nothing is blocked.
    SignalBlock() {
#ifndef _WIN32
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigprocmask(SIG_BLOCK, &set, &saved_);
#endif
    }
    ~SignalBlock() {
#ifndef _WIN32
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
#endif
    }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;
#endif
};

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// Exclusive creation fails with EEXIST when anything already has the name, even a dangling link,
// so an existing file is never opened or truncated; mode 0666 is reduced by the umask.
int OpenNew(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// The output exists and is not a regular file (a link counts as not).
bool ExistsAsOtherThanFile(const std::string& path, std::string* what) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a regular file is still reported as a
    // link; any error reading the status counts as not existing.
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return false;
    switch (st.type()) {
        case fs::file_type::directory:
            *what = "a folder";
            break;
        case fs::file_type::symlink:
            *what = "a symbolic link";
            break;
        case fs::file_type::block:
            *what = "a block device";
            break;
        case fs::file_type::character:
            *what = "a character device";
            break;
        case fs::file_type::fifo:
            *what = "a named pipe";
            break;
        case fs::file_type::socket:
            *what = "a socket";
            break;
        default:
            *what = "not a regular file";
            break;
    }
    return true;
}

// Compares path components, not characters: base /a/b holds /a/b/c and /a/b itself, but not /a/bc,
// since "bc" differs from "b".
bool IsWithin(const fs::path& p, const fs::path& base) {
    auto b = base.begin(), i = p.begin();
    for (; b != base.end(); ++b, ++i) {
        if (i == p.end() || *i != *b) return false;
    }
    return true;
}

}  // namespace

bool CheckOutputPath(const std::string& output, const std::string& folder,
                     const std::vector<std::string>& inputs, std::string* error) {
    std::string what;
    if (ExistsAsOtherThanFile(output, &what)) {
        *error = output + ": exists and is " + what + ", not a regular file; it is left alone";
        return false;
    }
    std::error_code ec;
    // weakly_canonical resolves the existing leading part of the path, so an output that does not
    // exist yet can still be compared.
    fs::path out = fs::weakly_canonical(fs::absolute(output, ec), ec);
    if (ec) {
        *error = output + ": cannot resolve the output path: " + ec.message();
        return false;
    }
    // When the folder cannot be resolved, the inside check is skipped rather than failing.
    fs::path dir = fs::canonical(folder, ec);
    if (!ec && IsWithin(out, dir)) {
        *error = output + ": the output lies inside the folder being packed, " + folder;
        return false;
    }
    // An existing output is compared by file identity, which also catches hard links; a new one
    // can only match by resolved path.
    bool exists = fs::exists(output, ec);
    for (const std::string& input : inputs) {
        std::error_code e2;
        bool same = exists ? fs::equivalent(output, input, e2)
                           : fs::weakly_canonical(fs::absolute(input, e2), e2) == out;
        // A comparison that failed counts as different.
        if (same && !e2) {
            *error = output + ": the output is one of the inputs (" + input + ")";
            return false;
        }
    }
    return true;
}

void InstallInterruptCleanup() {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    int signals[] = {
        SIGINT,
        SIGTERM,
#ifndef _WIN32
        SIGHUP,
#endif
    };
    for (int sig : signals) {
        // signal returns the previous handler; when that was SIG_IGN, ignoring is put back.
        if (std::signal(sig, RemoveTempOnSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
}

bool CreateTempOutput(const std::string& output, TempOutput* t, std::string* error) {
    fs::path out(output);
    fs::path parent = out.parent_path();
    std::string base = out.filename().string();
    for (int attempt = 0; attempt < 100; attempt++) {
        // For output out.rar and process 123, the first try is ".out.rar.rarpack-123.tmp" and the
        // third ".out.rar.rarpack-123-2.tmp"; only a name clash moves on to the next attempt.
        std::string name = ".";
        name += base;
        name += ".rarpack-";
        name += std::to_string(ProcessId());
        if (attempt > 0) {
            name += '-';
            name += std::to_string(attempt);
        }
        name += ".tmp";
        std::string path = parent.empty() ? name : (parent / name).string();
        int fd;
        int openError = 0;
        {
            // Creating and arming under one block means a signal finds either no file or a file
            // already recorded; errno is saved before the block's destructor makes further calls.
            SignalBlock block;
            fd = OpenNew(path);
            if (fd >= 0)
                Arm(path);
            else
                openError = errno;
        }
        if (fd < 0) {
            if (openError == EEXIST) continue;
            *error = path + ": cannot create the temporary output: " + std::strerror(openError);
            return false;
        }
#ifdef _WIN32
        FILE* f = _fdopen(fd, "wb");
#else
        FILE* f = fdopen(fd, "wb");
#endif
        if (f == nullptr) {
            // Undoes the create: closing, unlinking and disarming happen together, so the handler
            // never holds a path that is gone.
            SignalBlock block;
#ifdef _WIN32
            _close(fd);
            _unlink(path.c_str());
#else
            close(fd);
            unlink(path.c_str());
#endif
            Disarm();
            *error = path + ": cannot open the temporary output";
            return false;
        }
        t->finalPath = output;
        t->path = path;
        t->file = f;
        return true;
    }
    *error = output + ": cannot find a free name for the temporary output beside it";
    return false;
}

bool CloseTempOutput(TempOutput* t, std::string* error) {
    if (t->file == nullptr) return true;
    bool ok = std::fflush(t->file) == 0 && !std::ferror(t->file);
#ifndef _WIN32
    // The data is forced to disk before a rename can replace an earlier output.
    ok = ok && fsync(fileno(t->file)) == 0;
#endif
    // fclose is evaluated before ok, so the stream is released even when the flush or the sync
    // failed.
    ok = std::fclose(t->file) == 0 && ok;
    // path is kept, so DiscardTempOutput can still remove the file after a failure.
    t->file = nullptr;
    if (!ok) *error = t->path + ": cannot write the temporary output: " + std::strerror(errno);
    return ok;
}

bool CommitTempOutput(TempOutput* t, std::string* error) {
    std::string what;
    // Checked again because the output may have become a folder or a link since CheckOutputPath.
    if (ExistsAsOtherThanFile(t->finalPath, &what)) {
        *error = t->finalPath + ": became " + what + " while packing; it is left alone";
        DiscardTempOutput(t);
        return false;
    }
    std::error_code ec;
    {
        SignalBlock block;
        // On success the temporary name no longer exists, so the handler's record is dropped
        // inside the same block.
        fs::rename(t->path, t->finalPath, ec);
        if (!ec) {
            Disarm();
            // An empty path tells DiscardTempOutput there is nothing left to remove.
            t->path.clear();
        }
    }
    if (ec) {
        *error = t->finalPath + ": cannot rename the temporary output into place: " + ec.message();
        DiscardTempOutput(t);
        return false;
    }
    return true;
}

// Calling it again, or after a successful commit, does nothing, since file is then null and path
// empty.
void DiscardTempOutput(TempOutput* t) {
    if (t->file != nullptr) {
        std::fclose(t->file);
        t->file = nullptr;
    }
    if (!t->path.empty()) {
        SignalBlock block;
        // Removal and disarming share one block, so the handler cannot act on the record while it
        // is being cleared.
        std::remove(t->path.c_str());
        Disarm();
        t->path.clear();
    }
}

}  // namespace pack
