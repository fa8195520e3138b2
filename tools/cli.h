// The command-line conventions rarcheck and rarpack share: one-line usage
// errors that point to --help (exit 2), the system's reason in every I/O
// error, --opt=value as well as --opt value, "--" ending the options, and a
// steady progress line that is only drawn on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// The exit status of a command line that cannot be run as given.
constexpr int kUsageStatus = 2;

// Names the program in every message ("rarcheck: ...").
void SetProgram(const char* name);
const char* Program();

// Prints "PROGRAM VERSION" on standard output.
void PrintVersion();

// For the first argument: "--help" or "-h" prints the usage text, "--version"
// the version, both on standard output. True when it was one of them (the
// program then ends with status 0).
bool AnswerHelpOrVersion(const std::string& argument, const char* usage);

// Prints "PROGRAM: MESSAGE (try 'PROGRAM --help')" on standard error and
// returns kUsageStatus.
int UsageError(const std::string& message);

// Prints "PROGRAM: MESSAGE" on standard error.
void Error(const std::string& message);
void Warning(const std::string& message);

// The system's text for an errno value ("No such file or directory").
std::string Reason(int error);

// Checks that path names an existing file that can be opened for reading;
// otherwise sets *message to "PATH: REASON" with the system's reason, taken
// right after the failing call (a folder gives "Is a directory").
bool CheckReadable(const std::string& path, std::string* message);

// Creates folder and its missing parents; false with "FOLDER: REASON" when
// it cannot, or when folder exists and is not a folder.
bool MakeFolders(const std::string& folder, std::string* message);

// A path as printed: on POSIX the archive's '\' separators after prefix
// become '/', on Windows '/' become '\', so that one path never mixes both.
// The prefix (a folder the user named) is printed as given.
std::string DisplayPath(const std::string& path, size_t prefixLength = 0);

// Walks a command line: options (short "-x", long "--name" with "=value" or
// the next argument as value) and operands; "--" ends the options, and a
// lone "-" is an operand.
class Arguments {
public:
    Arguments(int argc, char** argv, int first) : argc_(argc), argv_(argv), next_(first) {}

    // Moves to the next argument; false at the end.
    bool Next();
    bool IsOption() const { return option_; }
    // The option's name without its value ("--lang", "-m3") or the operand.
    const std::string& Text() const { return text_; }
    // Whether the option carries "=value" in the same argument.
    bool HasInlineValue() const { return hasInline_; }
    // Takes the option's value, inline or the next argument; false (and a
    // usage message printed) when there is none.
    bool TakeValue(std::string* value);
    // For options without a value: false (and a usage message printed) when
    // one was given with "=".
    bool NoValue();

private:
    int argc_;
    char** argv_;
    int next_;
    bool optionsEnded_ = false;
    bool option_ = false;
    bool hasInline_ = false;
    std::string text_;
    std::string inline_;
};

// A progress line redrawn in place on a terminal at most four times a
// second, each field at a fixed width so that the line does not jitter.
// Quiet (draws nothing) when its stream is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(FILE* stream, bool wanted);
    bool Active() const { return active_; }
    // Redraws the line with text unless the last draw was less than a
    // quarter second ago; force draws regardless.
    void Show(const std::string& text, bool force = false);
    // Ends the line when one was drawn.
    void Finish();

private:
    FILE* stream_;
    bool active_;
    bool shown_ = false;
    size_t width_ = 0;
    int64_t lastMs_ = 0;
};

bool IsTerminal(FILE* stream);

}  // namespace cli
