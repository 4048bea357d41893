// The program's behaviour, seen from outside: bytes in; bytes and exit status out.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>
#include <tuple>

using harness::bytes;
using harness::Input;
using harness::Output;
using harness::Text;

namespace {

// The numbers are passed as text, so a test states the exact spelling it expects: input "+8" must
// come back as "8".
std::string sentence(const std::string &num, const std::string &absolute)
{
    return bytes(Text::lead_in) + num + bytes(Text::middle) + absolute + bytes(Text::closing);
}

// One run and what the program must make of it: a sentence with two numbers, or a refusal
// with its message.
struct Case {
    // Becomes part of the GoogleTest name through name_of, so it must be unique in its suite and
    // hold only letters, digits and underscores.
    const char *name;
    harness::Run run;
    std::string num;
    std::string absolute;
    // Empty for an answer. When it is set, num and absolute are empty and the test does not read
    // them.
    std::optional<Text> refusal;
};

// The other fields of the run keep their defaults: plain pipes, no arguments and no added
// environment.
harness::Run given(std::string input)
{
    harness::Run run;
    run.input = std::move(input);
    return run;
}

Case answers(const char *name, std::string input, std::string num, std::string absolute)
{
    return {name, given(std::move(input)), std::move(num), std::move(absolute), {}};
}

Case refuses(const char *name, std::string input, Text message)
{
    return {name, given(std::move(input)), {}, {}, message};
}

// GoogleTest finds this by the type of its argument and uses it to print a parameter; without it,
// a failure would show the raw bytes of the object.
std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.name; }

// Serves Case and Unwritable alike, as it needs nothing but a name member in the parameter.
template <typename Param> std::string name_of(const testing::TestParamInfo<Param> &tested) { return tested.param.name; }

std::vector<Case> cases()
{
    // Placed before a number these zeros change nothing, and placed after a 1 they push it far out
    // of range; the cases below use them both ways.
    const std::string zeros(100000, '0');
    return {
        answers("negative", "-15\n", "-15", "15"),
        answers("zero", "0\n", "0", "0"),
        answers("minus_one", "-1\n", "-1", "1"),
        answers("largest", "2147483647\n", "2147483647", "2147483647"),
        answers("negated_largest", "-2147483647\n", "-2147483647", "2147483647"),
        answers("smallest_has_a_true_absolute_value", "-2147483648\n", "-2147483648", "2147483648"),
        answers("plus_sign_is_not_echoed", "+8\n", "8", "8"),
        answers("leading_zeros", "007\n", "7", "7"),
        answers("minus_zero", "-0\n", "0", "0"),
        answers("letters_after_the_number", "42abc\n", "42", "42"),
        answers("decimal_point", "42.9\n", "42", "42"),
        answers("white_space_before_the_number", "\n\n \t\v\f\r-3\n", "-3", "3"),
        answers("no_line_feed", "12", "12", "12"),
        answers("long_run_of_zeros_in_range", "-" + zeros + "2147483648\n", "-2147483648", "2147483648"),
        [] {
            // answers() takes no program arguments, so this case is completed inside a lambda that
            // is called on the spot. The reply must still be 3, from the input, and not 5 or a
            // help text.
            Case c = answers("arguments_change_nothing", "3\n", "3", "3");
            c.run.args = {"--help", "-5"};
            return c;
        }(),
        refuses("empty_input", "", Text::no_integer),
        refuses("only_white_space", " \n\t\n", Text::no_integer),
        refuses("lone_sign_at_the_end", "-", Text::no_integer),
        refuses("letters", "abc\n", Text::not_an_integer),
        refuses("sign_then_blank", "- 5\n", Text::not_an_integer),
        refuses("sign_then_line_feed", "-\n", Text::not_an_integer),
        refuses("two_signs", "--5\n", Text::not_an_integer),
        refuses("leading_point", ".5\n", Text::not_an_integer),
        refuses("nul_byte",
                std::string("\0"
                            "5\n",
                            3),
                Text::not_an_integer),
        refuses("just_above_range", "2147483648\n", Text::out_of_range),
        refuses("just_below_range", "-2147483649\n", Text::out_of_range),
        refuses("far_out_of_range_with_letters", "99999999999abc\n", Text::out_of_range),
        refuses("long_run_of_digits", "1" + zeros + "\n", Text::out_of_range),
    };
}

class Dialogue : public testing::TestWithParam<Case> {};

// Standard output is compared in full for a refusal too: it must hold the prompt and nothing else,
// with the message on standard error alone.
TEST_P(Dialogue, Answer)
{
    const Case &c = GetParam();
    const auto result = harness::run(c.run);
    if (c.refusal) {
        EXPECT_EQ(result.out, bytes(Text::prompt));
        EXPECT_EQ(result.err, bytes(*c.refusal));
        EXPECT_EQ(result.status, 1);
    } else {
        EXPECT_EQ(result.out, bytes(Text::prompt) + sentence(c.num, c.absolute));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// GoogleTest calls cases() while it registers the tests, which main starts before it configures
// the harness. The encoding and line end are not known by then, so a Case holds a Text and the
// test body turns it into bytes.
INSTANTIATE_TEST_SUITE_P(Inputs, Dialogue, testing::ValuesIn(cases()), name_of<Case>);

// A program that wrote its numbers in the form of the locale would group these digits there.
TEST(Environment, ChangesNothing)
{
#ifndef _WIN32
    if (!harness::has_locale("ko_KR.UTF-8"))
        GTEST_SKIP() << "no ko_KR.UTF-8 locale here, so digits grouped by the locale would go unseen "
                        "(Debian: apt-get install locales; localedef -i ko_KR -f UTF-8 ko_KR.UTF-8)";
#endif
    // Seven digits are enough for two separators: grouped, the number would read -1,234,567 and
    // the comparison would fail.
    harness::Run run = given("-1234567\n");
    run.env = {{"LANG", "ko_KR.UTF-8"}, {"LC_ALL", "ko_KR.UTF-8"}};
    const auto result = harness::run(run);
    EXPECT_EQ(result.out, bytes(Text::prompt) + sentence("-1234567", "1234567"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Prompt, IsShownBeforeTheProgramWaitsForInput)
{
    harness::Run run = given("-15\n");
    // The harness keeps the input back until the whole prompt has arrived. A program that read
    // before it flushed its prompt would get the input only after prompt_limit, and
    // out_before_input would then lack the prompt.
    run.input_after_output = bytes(Text::prompt).size();
    const auto result = harness::run(run);
    EXPECT_EQ(result.out_before_input, bytes(Text::prompt));
    EXPECT_EQ(result.out, bytes(Text::prompt) + sentence("-15", "15"));
    EXPECT_EQ(result.status, 0);
}

TEST(Encodings, BothBuildsCarryTheSameTexts)
{
    // ASSERT leaves the test here, since an empty twin gives the runs below no command to start.
    ASSERT_FALSE(harness::setup().twin.empty()) << "needs --twin";
    const bool cp949 = harness::setup().encoding == "CP949";
    // The program under test may be either build. Sorting the two by encoding lets the comparisons
    // below convert in one direction only, from CP949 to UTF-8.
    const auto &cp949_build = cp949 ? harness::setup().command : harness::setup().twin;
    const auto &utf8_build = cp949 ? harness::setup().twin : harness::setup().command;
    // One run for each text: a sentence, each refusal, a failed read and a failed write.
    for (const auto &[input, in, out] : {std::tuple{"-15\n", Input::pipe, Output::pipe},
                                         {"", Input::pipe, Output::pipe},
                                         {"abc", Input::pipe, Output::pipe},
                                         {"2147483648", Input::pipe, Output::pipe},
                                         {"5", Input::nonblocking_pipe, Output::pipe},
                                         {"5", Input::pipe, Output::reader_gone}}) {
        harness::Run run = given(input);
        run.in = in;
        run.out = out;
        // This matters for the reader_gone run: with the default action, SIGPIPE would end both
        // builds before they could write the write_failed text that is to be compared.
        run.sigpipe_ignored = true;
        const auto from_cp949 = harness::run(run, cp949_build);
        const auto from_utf8 = harness::run(run, utf8_build);
        EXPECT_EQ(harness::recode(from_cp949.out, "CP949", "UTF-8"), from_utf8.out) << "input " << input;
        EXPECT_EQ(harness::recode(from_cp949.err, "CP949", "UTF-8"), from_utf8.err) << "input " << input;
        EXPECT_EQ(from_cp949.status, from_utf8.status) << "input " << input;
        // Two runs that wrote nothing would pass the comparisons above, so at least one stream
        // must hold some text.
        EXPECT_FALSE(from_utf8.out.empty() && from_utf8.err.empty()) << "input " << input;
    }
}

// A read that fails in the middle of the number, or before it, is not the end of the input:
// the digits read so far are not the number. The input is a non-blocking pipe that holds them.
TEST(FailedRead, IsNeverAnswered)
{
    for (const auto &[what, input] :
         {std::pair{"digits alone", "12"}, {"white space then digits", " \n\t12"}, {"sign then digits", "-7"}}) {
        harness::Run run = given(input);
        // Over an ordinary pipe the bytes "12" are followed by the end of the input and are
        // answered, as the no_line_feed case shows. Here the read after them fails instead, and
        // the same digits must be refused.
        run.in = Input::nonblocking_pipe;
        const auto result = harness::run(run);
        EXPECT_EQ(result.out, bytes(Text::prompt)) << what;
        EXPECT_EQ(result.err, bytes(Text::read_failed)) << what;
        EXPECT_EQ(result.status, 1) << what;
    }
}

// One run whose standard output cannot be written, with what must still reach standard error.
struct Unwritable {
    const char *name;
    Output out;
    std::string input;
    // In the order they must appear, as the test joins them into one expected text. Empty where a
    // signal ends the program before it can report.
    std::vector<Text> messages;
    int status = 1; // with the messages; 128 + a signal where that signal ends the program
    bool sigxfsz_ignored = false;
};

std::ostream &operator<<(std::ostream &out, const Unwritable &u) { return out << u.name; }

class WriteFailure : public testing::TestWithParam<Unwritable> {};

// Standard output is not compared, because none of these outputs is the pipe that the harness
// collects it from.
TEST_P(WriteFailure, IsReported)
{
    const Unwritable &u = GetParam();
    harness::Run run = given(u.input);
    run.out = u.out;
    // Set for each case, though only a pipe without a reader raises SIGPIPE. The write then fails
    // with an error that the program can report; the default action has its own test below.
    run.sigpipe_ignored = true;
    run.sigxfsz_ignored = u.sigxfsz_ignored;
    const auto result = harness::run(run);
    std::string err;
    for (const Text message : u.messages)
        err += bytes(message);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, u.status);
}

// A pipe whose reader has gone, to a program started with SIGPIPE ignored where there are signals.
INSTANTIATE_TEST_SUITE_P(
    ReaderGone, WriteFailure,
    testing::Values(Unwritable{"after_the_sentence", Output::reader_gone, "5\n", {Text::write_failed}},
                    Unwritable{"with_no_integer", Output::reader_gone, "", {Text::no_integer, Text::write_failed}}),
    name_of<Unwritable>);

#ifndef _WIN32
// The checks below rely on the descriptors, C library and terminals of a POSIX system.

INSTANTIATE_TEST_SUITE_P(
    Posix, WriteFailure,
    testing::Values(
        Unwritable{"full_device", Output::full_device, "5\n", {Text::write_failed}},
        Unwritable{"full_device_with_no_integer", Output::full_device, "", {Text::no_integer, Text::write_failed}},
        Unwritable{"closed_output", Output::closed, "5\n", {Text::write_failed}},
        Unwritable{"file_size_limit", Output::size_limited_file, "5\n", {}, 128 + SIGXFSZ},
        Unwritable{
            "file_size_limit_with_sigxfsz_ignored", Output::size_limited_file, "5\n", {Text::write_failed}, 1, true}),
    name_of<Unwritable>);

// With SIGPIPE at its default action the first write to the pipe kills the program, so it has no
// chance to print write_failed and standard error stays empty.
TEST(Posix, ReaderGoneEndsTheProgramBySigpipe)
{
    harness::Run run = given("5\n");
    run.out = Output::reader_gone;
    const auto result = harness::run(run);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 128 + SIGPIPE);
}

// Digits four times the address-space limit: a reader that kept them would run out of memory.
TEST(Posix, LongNumbersNeedNoMoreMemory)
{
    const int limit = harness::setup().memory_limit_mib;
    if (limit == 0)
        GTEST_SKIP() << "no --memory-limit: this build cannot run under an address-space limit";
    // The limit is in MiB, and a shift by 22 multiplies it by 4 MiB: a limit of 256 gives 1 GiB of
    // zeros. The cast comes before the shift because a 32-bit int would overflow from a limit of
    // 512 on.
    const std::string zeros(static_cast<std::size_t>(limit) << 22, '0');
    // Holds finished bytes rather than a Text, which works here because the values are built while
    // the test runs, after the harness has been configured.
    struct Expected {
        const char *what;
        std::string input;
        std::string out;
        std::string err;
        int status;
    };
    // The first input has to be read to its last digit to find the 1; the second is out of range
    // early, yet its remaining digits must not be stored either.
    for (const Expected &expected :
         {Expected{"zeros then 1", zeros + "1\n", bytes(Text::prompt) + sentence("1", "1"), "", 0},
          Expected{"1 then zeros", "1" + zeros + "\n", bytes(Text::prompt), bytes(Text::out_of_range), 1}}) {
        harness::Run run = given(expected.input);
        run.memory_limited = true;
        const auto result = harness::run(run);
        EXPECT_EQ(result.out, expected.out) << expected.what;
        EXPECT_EQ(result.err, expected.err) << expected.what;
        EXPECT_EQ(result.status, expected.status) << expected.what;
    }
}

// A closed input is no empty one: its first read fails.
TEST(Posix, ClosedInputIsAFailedRead)
{
    harness::Run run;
    // The default input would be an empty pipe, which the program answers with no_integer instead.
    run.in = Input::closed;
    const auto result = harness::run(run);
    EXPECT_EQ(result.out, bytes(Text::prompt));
    EXPECT_EQ(result.err, bytes(Text::read_failed));
    EXPECT_EQ(result.status, 1);
}

TEST(Posix, RestOfASeekableInputStaysForTheNextReader)
{
    harness::Run run = given("42abc\nmore\n");
    run.in = Input::file;
    const auto result = harness::run(run);
    EXPECT_EQ(result.out, bytes(Text::prompt) + sentence("42", "42"));
    // The number ends after two bytes, so the next reader must start at the "a". The program may
    // have buffered more than that, and has to move the file position back before it ends. The
    // harness can see this because its descriptor shares the position with the program's.
    EXPECT_EQ(result.input_offset, 2);
    EXPECT_EQ(result.status, 0);
}

TEST(Posix, ConsoleShowsPromptEchoAndSentence)
{
    // The carriage return is what the Enter key sends; the terminal turns it into a line feed,
    // which completes the line for the program.
    const auto result = harness::run_on_terminal(bytes(Text::prompt).size(), "-15\r");
    EXPECT_EQ(result.out_before_input, bytes(Text::prompt));
    // The terminal echoes the typed line, and shows each line feed as CR LF.
    EXPECT_EQ(result.out, harness::with_line_end(bytes(Text::prompt) + "-15\n" + sentence("-15", "15"), "\r\n"));
    EXPECT_EQ(result.status, 0);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments = harness::arguments(argc, argv);
    // These point into the strings of arguments, which must therefore stay alive and unchanged
    // while words is in use.
    std::vector<char *> words = harness::c_strings(arguments);
    // Taken from arguments and not from words, which has a null pointer more at its end.
    int count = static_cast<int>(arguments.size());
    // Listing the tests needs no program to test.
    const bool listing = std::find(arguments.begin(), arguments.end(), "--gtest_list_tests") != arguments.end();
    // Removes the options that GoogleTest knows from words and lowers count, so configure sees
    // only the rest. It would remove --gtest_list_tests too, which is why listing is worked out
    // first.
    testing::InitGoogleTest(&count, words.data());
    if (!listing && !harness::configure(count, words.data()))
        return 2;
    // Has to come before the first run, as it readies this process for starting programs. Status 2
    // keeps a setup failure apart from the 1 that RUN_ALL_TESTS returns for failed tests.
    if (!harness::prepare())
        return 2;
    return RUN_ALL_TESTS();
}
