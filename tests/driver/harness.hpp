// Runs the program under test as a process: bytes in; bytes and exit status out. The parts
// that start processes have one implementation for each platform: posix/ and windows/.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// How the program is started and how it writes its texts; set from the command line.
struct Setup {
    std::vector<std::string> command; // the launcher, if any, then the program
    std::vector<std::string> twin;    // the same, for the program with its texts in the other encoding
    std::string encoding = "CP949";   // CP949 or UTF-8
    std::string line_end = "\n";      // what the program writes for each line feed
    int memory_limit_mib = 0;         // the address-space limit of memory-limited runs; 0: none fits
    // Generous, for a program started under an emulator on a loaded machine. A run still going
    // at its limit is killed, and run() throws.
    std::chrono::seconds run_limit{60};
};

// How long the input is held back for the output it waits for.
constexpr auto prompt_limit = std::chrono::seconds(20);
// How long a program's outputs may stay open after it has ended: longer, and what it started
// holds them, and the run fails.
constexpr auto output_grace = std::chrono::seconds(1);
// Far more than any run of the program writes on one stream: a run past it fails at once, so
// that a failure shows a bounded excerpt.
constexpr std::size_t output_cap = std::size_t{64} << 10;

// The failures of a run other than by what the program wrote; run() throws them once it has
// ended the program and all it started.
[[noreturn]] void still_running();
[[noreturn]] void output_held();
[[noreturn]] void over_cap(const char *stream);

// The driver's arguments, in UTF-8 on every platform.
std::vector<std::string> arguments(int argc, char **argv);

// Makes the driver's own process ready to start programs; false when it cannot be.
bool prepare();

// Reads "[--encoding=CP949|UTF-8] [--line-end=LF|CRLF] [--launcher=PROGRAM] [--twin=PROGRAM]
// [--memory-limit=MIB] [--run-limit=SECONDS] -- COMMAND..." into setup().
// Returns false, with a message on stderr, when the arguments are wrong.
bool configure(int argc, char **argv);
const Setup &setup();

// text converted between two encodings (CP949 and UTF-8).
std::string recode(const std::string &text, const char *from, const char *to);

// text with each line feed replaced by line_end.
std::string with_line_end(std::string text, const std::string &line_end);

// Pointers to the strings' characters, then a null pointer: an argv or envp for them.
std::vector<char *> c_strings(std::vector<std::string> &strings);

// The program's texts, in the setup's encoding and line end.
enum class Text : std::uint8_t {
    prompt,
    lead_in,
    middle,
    closing,
    no_integer,
    not_an_integer,
    out_of_range,
    read_failed,
    write_failed
};
std::string bytes(Text text);

// What the program's standard input and output are. Windows has the pipes alone, and a pipe
// whose reader has gone. A non-blocking pipe holds the whole input from the start, and its
// writer stays open until the program ends, so that the program's read past the input fails
// instead of waiting. A size-limited file is a file under a file-size limit of 0 bytes.
enum class Input : std::uint8_t { pipe, file, closed, nonblocking_pipe };
enum class Output : std::uint8_t { pipe, full_device, reader_gone, closed, size_limited_file };

struct Run {
    std::string input;
    Input in = Input::pipe;
    Output out = Output::pipe;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    // Hold the input back until this many bytes of output have arrived (or prompt_limit passes).
    std::size_t input_after_output = 0;
    bool sigpipe_ignored = false; // started with SIGPIPE ignored, where there are signals
    bool sigxfsz_ignored = false; // started with SIGXFSZ ignored, where there are signals
    bool memory_limited = false;  // under the address-space limit of setup().memory_limit_mib
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;              // exit status, or 128 + signal number
    std::string out_before_input; // stdout received before any input was written
    long input_offset = -1;       // for a file input: where the next reader of it starts
};

Result run(const Run &run, const std::vector<std::string> &program = setup().command);

#ifndef _WIN32
// Whether the system has the locale NAME (as "ko_KR.UTF-8"), by `locale -a`.
bool has_locale(const std::string &name);

// Runs the program on a pseudo-terminal: waits for `shown_first` bytes, types `typed`, and
// returns all the terminal showed, echo included.
Result run_on_terminal(std::size_t shown_first, const std::string &typed);
#endif

} // namespace harness
