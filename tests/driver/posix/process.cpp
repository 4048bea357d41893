// The harness on POSIX systems: fork and exec, pipes and poll, a pseudo-terminal, iconv.
#include "../harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The program's command line, built before fork so that the child only has to exec.
struct CommandLine {
    CommandLine(const std::vector<std::string> &program, const Run &run) : words(program)
    {
        words.insert(words.end(), run.args.begin(), run.args.end());
        std::transform(words.begin(), words.end(), std::back_inserter(argv),
                       [](std::string &word) { return word.data(); });
        argv.push_back(nullptr);
    }
    std::vector<std::string> words;
    std::vector<char *> argv;
};

[[noreturn]] void exec_program(const Run &run, const CommandLine &command)
{
    if (std::signal(SIGPIPE, SIG_DFL) == SIG_ERR)
        _exit(127);
    for (const auto &[name, value] : run.env)
        setenv(name.c_str(), value.c_str(), 1);
    execvp(command.argv[0], command.argv.data());
    std::perror(command.argv[0]);
    _exit(127);
}

int status_of(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends what is ready on fd to text; returns false at end of file.
bool drain(int fd, std::string &text)
{
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
        return true;
    }
    // A pseudo-terminal reports EIO once the program has closed its side.
    return got < 0 && errno == EINTR;
}

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe make_pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
    return {Descriptor(fds[0]), Descriptor(fds[1])};
}

Descriptor open_device(const char *path)
{
    Descriptor device(open(path, O_WRONLY | O_CLOEXEC));
    if (!device.is_open())
        fail(path);
    return device;
}

Descriptor temporary_file(const std::string &content)
{
    char name[] = "/tmp/absval-input-XXXXXX";
    Descriptor file(mkstemp(name));
    if (!file.is_open())
        fail("mkstemp");
    unlink(name);
    if (write(file.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        lseek(file.get(), 0, SEEK_SET) != 0)
        fail("temporary input file");
    return file;
}

// Starts the program with copies of in, out and err as its standard descriptors;
// -1 leaves that descriptor closed.
pid_t spawn(const Run &run, const CommandLine &command, int in, int out, int err)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        const int sources[] = {in, out, err};
        for (int fd = 0; fd <= 2; ++fd)
            if (sources[fd] < 0)
                close(fd);
            else
                dup2(sources[fd], fd);
        exec_program(run, command);
    }
    return pid;
}

// Writes what the program will take of the rest of its input; closes the pipe once all is
// written, or once the program has stopped reading.
void feed(Descriptor &to_program, const std::string &input, size_t &written, short revents)
{
    if ((revents & POLLOUT) != 0) {
        const ssize_t sent = write(to_program.get(), input.data() + written, input.size() - written);
        if (sent < 0 && errno != EINTR) {
            to_program.reset();
            return;
        }
        written += static_cast<size_t>(std::max<ssize_t>(sent, 0));
    }
    if (written == input.size() || (revents & POLLOUT) == 0)
        to_program.reset();
}

} // namespace

bool prepare()
{
    // Descriptors 0 to 2 must be taken, so that no pipe of the harness lands on one of them.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            return false;
    // A program that ends without reading all of its input must not end the harness.
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

std::string recode(const std::string &text, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv's own failure value
        fail("iconv_open");
    std::string out(text.size() * 2 + 1, '\0'); // CP949 to UTF-8 takes 3 bytes for 2
    char *in = const_cast<char *>(text.data());
    char *next = out.data();
    size_t in_left = text.size();
    size_t out_left = out.size();
    const size_t done = iconv(cd, &in, &in_left, &next, &out_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1))
        fail("iconv");
    out.resize(out.size() - out_left);
    return out;
}

Result run(const Run &run, const std::vector<std::string> &program)
{
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const Descriptor file = run.in == Input::file ? temporary_file(run.input) : Descriptor();
    const Descriptor full = run.out == Output::full ? open_device("/dev/full") : Descriptor();
    const int input[] = {in.read.get(), file.get(), -1};
    const int output[] = {out.write.get(), full.get(), -1};
    const pid_t pid = spawn(run, CommandLine(program, run), input[static_cast<int>(run.in)],
                            output[static_cast<int>(run.out)], err.write.get());
    in.read.reset();
    out.write.reset();
    err.write.reset();
    if (run.in != Input::pipe)
        in.write.reset();

    Result result;
    size_t written = 0;
    const auto start = Clock::now();
    while (out.read.is_open() || err.read.is_open()) {
        if (Clock::now() - start > run_limit) {
            kill(pid, SIGKILL);
            break;
        }
        const bool may_write = result.out.size() >= run.wait_for.size() || Clock::now() - start > prompt_limit;
        pollfd fds[] = {
            {out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}, {may_write ? in.write.get() : -1, POLLOUT, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0 && !drain(out.read.get(), result.out))
            out.read.reset();
        if (fds[1].revents != 0 && !drain(err.read.get(), result.err))
            err.read.reset();
        if (fds[2].revents != 0) {
            if (written == 0)
                result.out_before_input = result.out;
            feed(in.write, run.input, written, fds[2].revents);
        }
    }
    in.write.reset();
    result.status = status_of(pid);
    if (file.is_open())
        result.input_offset = lseek(file.get(), 0, SEEK_CUR);
    return result;
}

Result run_on_terminal(const std::string &wait_for, const std::string &typed)
{
    int terminal_fd = -1;
    const Run no_arguments;
    const CommandLine command(setup().command, no_arguments);
    const pid_t pid = forkpty(&terminal_fd, nullptr, nullptr, nullptr);
    if (pid < 0)
        fail("forkpty");
    if (pid == 0)
        exec_program(no_arguments, command);
    const Descriptor terminal(terminal_fd);

    Result result;
    bool typed_yet = false;
    const auto start = Clock::now();
    bool open = true;
    while (open && Clock::now() - start < run_limit) {
        if (!typed_yet && (result.out.size() >= wait_for.size() || Clock::now() - start > prompt_limit)) {
            result.out_before_input = result.out;
            if (write(terminal.get(), typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                fail("write to terminal");
            typed_yet = true;
        }
        pollfd fds[] = {{terminal.get(), POLLIN, 0}};
        if (poll(fds, 1, 100) < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0)
            open = drain(terminal.get(), result.out);
    }
    if (open)
        kill(pid, SIGKILL);
    result.status = status_of(pid);
    return result;
}

} // namespace harness
