// The parts of the harness that are the same on every platform: the command line and the
// program's texts.
#include "harness.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {
namespace {

// The one Setup of the process, created at the first call and so independent of the order in which
// globals are initialised. configure writes to it; code outside this file gets the const view from
// setup().
Setup &the_setup()
{
    static Setup instance;
    return instance;
}

// Expects two-digit pairs with a single space between them. In "C1 A4" the first step is 3, over
// the space, and the last is 2, which lands on the terminating null; a lone digit at the end would
// take the step past it.
std::string from_hex(const char *hex)
{
    std::string out;
    for (const char *p = hex; p[0] != '\0'; p += p[2] == ' ' ? 3 : 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

// A count of up to six digits.
bool is_count(const std::string &text)
{
    return !text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool configure(int argc, char **argv)
{
    Setup &options = the_setup();
    // Launcher and twin are collected first and joined after the loop, so the options may come in
    // any order.
    std::vector<std::string> launcher;
    std::string twin;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        const std::string arg = argv[at];
        // Without a "=", find returns npos, adding 1 wraps to 0, and value is the whole argument.
        // No branch below then matches, as each one requires the "=".
        const std::string value = arg.substr(arg.find('=') + 1);
        if (arg == "--encoding=CP949" || arg == "--encoding=UTF-8")
            options.encoding = value;
        else if (arg == "--line-end=LF" || arg == "--line-end=CRLF")
            options.line_end = value == "LF" ? "\n" : "\r\n";
        else if (arg.rfind("--launcher=", 0) == 0)
            launcher.push_back(value);
        else if (arg.rfind("--twin=", 0) == 0)
            twin = value;
        else if (arg.rfind("--memory-limit=", 0) == 0 && is_count(value))
            options.memory_limit_mib = std::stoi(value);
        else if (arg.rfind("--run-limit=", 0) == 0 && is_count(value) && value != "0")
            options.run_limit = std::chrono::seconds(std::stoi(value));
        else
            break;
    }
    // Covers three cases: no "--" at all, a "--" with no command after it, and a loop stopped by
    // an unknown or malformed option. The bounds test comes first, so argv[at] is read only within
    // argc.
    if (at + 1 >= argc || std::strcmp(argv[at], "--") != 0) {
        std::cerr << "usage: " << argv[0]
                  << " [gtest options] [--encoding=CP949|UTF-8] [--line-end=LF|CRLF] [--launcher=PROGRAM]"
                     " [--twin=PROGRAM] [--memory-limit=MIB] [--run-limit=SECONDS] -- COMMAND...\n";
        return false;
    }
    // Each --launcher adds one word: --launcher=a --launcher=b -- prog gives the command a b prog.
    options.command = launcher;
    options.command.insert(options.command.end(), argv + at + 1, argv + argc);
    if (!twin.empty()) {
        options.twin = launcher;
        options.twin.push_back(twin);
    }
    return true;
}

const Setup &setup() { return the_setup(); }

void still_running()
{
    throw std::runtime_error("the program was still running at the run limit of " +
                             std::to_string(setup().run_limit.count()) + " s, and was killed");
}

void output_held()
{
    throw std::runtime_error("the program ended, but its output was still held open " +
                             std::to_string(output_grace.count()) +
                             " s later, by a process it left running, which was killed");
}

void over_cap(const char *stream)
{
    // The cap is in bytes, and the shift by 10 turns 65536 into 64 KiB.
    throw std::runtime_error(std::string("the program wrote more than the output cap of ") +
                             std::to_string(output_cap >> 10) + " KiB on " + stream + ", and was killed");
}

std::string with_line_end(std::string text, const std::string &line_end)
{
    // The search resumes behind the inserted line end. With "\r\n", resuming at the same place
    // would find the new line feed again without end: "a\nb" is replaced at 1 and searched on from
    // 3.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += line_end.size())
        text.replace(at, 1, line_end);
    return text;
}

// The pointers stay valid only while the strings are neither changed nor destroyed.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    // The strings are not const: a const string's data() is a const char *, which no argv takes.
    // cppcheck-suppress constParameterReference
    const auto characters = [](std::string &text) { return text.data(); };
    std::transform(strings.begin(), strings.end(), std::back_inserter(out), characters);
    out.push_back(nullptr);
    return out;
}

std::string bytes(Text text)
{
    // The Korean of each text, and the code page 949 bytes the program is held to.
    struct Spelling {
        const char *korean;
        const char *cp949; // nullptr: converted from the Korean
    };
    // Indexed by the value of Text, so the entries must keep the order of that enum, and a new
    // text needs its entry at the same position.
    static const Spelling spellings[] = {
        {"정수를 입력하시오:", "C1 A4 BC F6 B8 A6 20 C0 D4 B7 C2 C7 CF BD C3 BF C0 3A"},
        {"입력한 수", "C0 D4 B7 C2 C7 D1 20 BC F6"},
        {"의 절댓값은", "C0 C7 20 C0 FD B4 F1 B0 AA C0 BA"},
        {"입니다\n", "C0 D4 B4 CF B4 D9 0A"},
        {"입력된 정수가 없습니다\n", nullptr},
        {"입력한 값이 정수가 아닙니다\n", nullptr},
        {"입력한 수가 범위(-2147483648~2147483647)를 벗어났습니다\n", nullptr},
        {"입력을 읽을 수 없습니다\n", nullptr},
        {"결과를 출력할 수 없습니다\n", nullptr},
    };
    const Spelling &spelling = spellings[static_cast<int>(text)];
    if (the_setup().encoding == "UTF-8")
        return with_line_end(spelling.korean, the_setup().line_end);
    return with_line_end(spelling.cp949 != nullptr ? from_hex(spelling.cp949)
                                                   : recode(spelling.korean, "UTF-8", "CP949"),
                         the_setup().line_end);
}

} // namespace harness
