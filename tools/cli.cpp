// The conventions both command-line tools follow; see cli.h.
#include "tools/cli.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "setup/product.h"

namespace cli {

namespace {
// "?" names the program in messages until SetProgram is called.
const char* program = "?";
}

// Only the pointer is kept, so the string passed must live as long as messages are printed.
void SetProgram(const char* name) {
    program = name;
}
const char* Program() {
    return program;
}

void PrintVersion() {
    std::printf("%s %s\n", program, versionText);
}

bool AnswerHelpOrVersion(const std::string& argument, const char* usage) {
    if (argument == "--help" || argument == "-h") {
        std::fputs(usage, stdout);
        return true;
    }
    if (argument == "--version") {
        PrintVersion();
        return true;
    }
    return false;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", program, message.c_str(), program);
    return kUsageStatus;
}

void Error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

void Warning(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", program, message.c_str());
}

std::string Reason(int error) {
    return std::strerror(error);
}

// errno is cleared so that a failing fopen that leaves errno unset reports ENOENT rather than an
// older value.
bool CheckReadable(const std::string& path, std::string* message) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        int error = errno;
        *message = path + ": " + Reason(error != 0 ? error : ENOENT);
        return false;
    }
    std::fclose(f);
    // Opening a folder for reading can succeed on POSIX, hence the separate folder test; with the
    // error_code overload a failing status check counts as not a folder instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(path), ec)) {
        *message = path + ": " + Reason(EISDIR);
        return false;
    }
    return true;
}

bool MakeFolders(const std::string& folder, std::string* message) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(folder);
    // A status error leaves the status as not existing, so creation is attempted, and its own
    // error is what gets reported.
    fs::file_status status = fs::status(p, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return true;
        *message = folder + ": " + Reason(ENOTDIR);
        return false;
    }
    fs::create_directories(p, ec);
    if (ec) {
        *message = folder + ": " + ec.message();
        return false;
    }
    return true;
}

// For example, on POSIX DisplayPath("out\\a\\b", 3) gives "out/a/b"; a prefixLength past the end
// is clamped to the length, so nothing is converted.
std::string DisplayPath(const std::string& path, size_t prefixLength) {
    std::string shown = path;
#ifdef _WIN32
    const char from = '/', to = '\\';
#else
    const char from = '\\', to = '/';
#endif
    for (size_t i = prefixLength < shown.size() ? prefixLength : shown.size(); i < shown.size(); i++) {
        if (shown[i] == from) shown[i] = to;
    }
    return shown;
}

// The per-argument state is reset before each argument; "--" is consumed and the recursion returns
// the argument after it; a lone "-" stays an operand because options need more than one character.
bool Arguments::Next() {
    if (next_ >= argc_) return false;
    std::string a = argv_[next_++];
    option_ = false;
    hasInline_ = false;
    inline_.clear();
    if (!optionsEnded_ && a == "--") {
        optionsEnded_ = true;
        return Next();
    }
    if (!optionsEnded_ && a.size() > 1 && a[0] == '-') {
        option_ = true;
        size_t eq = a.find('=');
        // Only long options are split at '=': "-m=3" keeps its whole text and carries no inline
        // value.
        if (a[1] == '-' && eq != std::string::npos) {
            hasInline_ = true;
            inline_ = a.substr(eq + 1);
            a.resize(eq);
        }
    }
    text_ = a;
    return true;
}

// The next argument is taken as the value even when it begins with '-'.
bool Arguments::TakeValue(std::string* value) {
    if (hasInline_) {
        *value = inline_;
        return true;
    }
    if (next_ >= argc_) {
        UsageError("option " + text_ + " needs a value");
        return false;
    }
    *value = argv_[next_++];
    return true;
}

bool Arguments::NoValue() {
    if (!hasInline_) return true;
    UsageError("option " + text_ + " takes no value");
    return false;
}

bool IsTerminal(FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

ProgressLine::ProgressLine(FILE* stream, bool wanted)
    : stream_(stream), active_(wanted && IsTerminal(stream)) {}

// The first draw always happens because shown_ is still false; afterwards draws less than 250 ms
// apart are dropped unless forced.
void ProgressLine::Show(const std::string& text, bool force) {
    if (!active_) return;
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    if (shown_ && !force && now - lastMs_ < 250) return;
    lastMs_ = now;
    shown_ = true;
    // Blanks over what a longer earlier line left behind.
    size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    width_ = text.size() > width_ ? text.size() : width_;
    std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(stream_);
}

// Resetting width_ lets the next progress line start without padding sized to the old one.
void ProgressLine::Finish() {
    if (!shown_) return;
    std::fputc('\n', stream_);
    std::fflush(stream_);
    shown_ = false;
    width_ = 0;
}

}  // namespace cli
