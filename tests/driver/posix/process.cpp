// The harness on POSIX systems: posix_spawn, pipes and poll, a pseudo-terminal, iconv(1). Every
// wait is bounded by the run's deadline; a program still running then is killed.
#include "../harness.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ; // NOLINT(readability-redundant-declaration): <unistd.h> declares it only for _GNU_SOURCE

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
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
    Descriptor file(mkostemp(name, O_CLOEXEC));
    if (!file.is_open())
        fail("mkostemp");
    unlink(name);
    if (write(file.get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        lseek(file.get(), 0, SEEK_SET) != 0)
        fail("temporary input file");
    return file;
}

// The program's arguments and environment, built whole before it is started.
class Launch {
  public:
    Launch(const std::vector<std::string> &program, const Run &run)
    {
        if (run.memory_limited)
            words_ = {"/bin/sh", "-c",
                      "ulimit -v " + std::to_string(setup().memory_limit_mib * 1024) + " && exec \"$@\"", "sh"};
        words_.insert(words_.end(), program.begin(), program.end());
        words_.insert(words_.end(), run.args.begin(), run.args.end());
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (std::none_of(run.env.begin(), run.env.end(), [&](const auto &set) { return set.first == name; }))
                variables_.push_back(variable);
        }
        for (const auto &[name, value] : run.env)
            variables_.push_back(std::string(name).append("=").append(value));
        argv_ = pointers(words_);
        envp_ = pointers(variables_);
    }

    char *const *argv() const { return argv_.data(); }
    char *const *envp() const { return envp_.data(); }

  private:
    static std::vector<char *> pointers(std::vector<std::string> &strings)
    {
        std::vector<char *> out;
        std::transform(strings.begin(), strings.end(), std::back_inserter(out),
                       [](std::string &text) { return text.data(); });
        out.push_back(nullptr);
        return out;
    }

    std::vector<std::string> words_;
    std::vector<std::string> variables_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

// Starts the program with copies of fds as its standard descriptors (-1 leaves one closed),
// or, given a terminal, in a session of its own with the terminal as all three.
pid_t spawn(const Launch &launch, const std::array<int, 3> &fds, bool sigpipe_ignored, const char *terminal = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    if (!sigpipe_ignored) { // the harness ignores it; the program gets the default
        sigaddset(&signals, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    if (terminal != nullptr) {
        // Opened by the leader of a new session, the terminal becomes its controlling terminal.
        flags |= POSIX_SPAWN_SETSID;
        posix_spawn_file_actions_addopen(&actions, 0, terminal, O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
    } else {
        // The harness's descriptors are all above 2 (prepare) and close on exec.
        for (int fd = 0; fd <= 2; ++fd)
            if (fds[static_cast<std::size_t>(fd)] < 0)
                posix_spawn_file_actions_addclose(&actions, fd);
            else
                posix_spawn_file_actions_adddup2(&actions, fds[static_cast<std::size_t>(fd)], fd);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, launch.argv()[0], &actions, &attributes, launch.argv(), launch.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        fail(std::string("cannot start ") + launch.argv()[0], error);
    return pid;
}

// The program's exit status, or 128 + the signal that ended it. A program still running at
// the deadline is killed first; killed tells whether it was.
int status_of(pid_t pid, Clock::time_point deadline, bool &killed)
{
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid, &status, killed ? 0 : WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
        if (Clock::now() >= deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        } else if (!killed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (waited < 0)
        fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status of a program whose output is over, or is still going at the deadline: then
// the program is killed, and the run fails.
int ended(pid_t pid, Clock::time_point deadline, bool still_writing)
{
    if (still_writing)
        kill(pid, SIGKILL);
    bool killed = still_writing;
    const int status = status_of(pid, deadline, killed);
    if (killed)
        out_of_time();
    return status;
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
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// Writes what the pipe takes now of the rest of the input; closes it once all is written,
// or once the program can no longer read it.
void feed(Descriptor &to_program, const std::string &input, size_t &written)
{
    const ssize_t sent = write(to_program.get(), input.data() + written, input.size() - written);
    if (sent > 0)
        written += static_cast<size_t>(sent);
    else if (sent < 0 && errno != EINTR && errno != EAGAIN)
        to_program.reset();
    if (written == input.size())
        to_program.reset();
}

// Milliseconds from now until the sooner of two times, for poll.
int until(Clock::time_point a, Clock::time_point b)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(a, b) - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60000));
}

// The descriptor to poll for more of text: none once text has reached output_cap, so that a
// program that writes without end waits until the deadline ends it.
int listened(const Descriptor &from, const std::string &text) { return text.size() < output_cap ? from.get() : -1; }

// Feeds the program its input and collects its output until both outputs have closed or the
// run limit has passed.
void exchange(const Run &run, Descriptor &in, Descriptor &out, Descriptor &err, Clock::time_point start, Result &result)
{
    const auto deadline = start + run_limit;
    size_t written = 0;
    while ((out.is_open() || err.is_open()) && Clock::now() < deadline) {
        const bool may_write = result.out.size() >= run.input_after_output || Clock::now() - start > prompt_limit;
        pollfd fds[] = {{listened(out, result.out), POLLIN, 0},
                        {listened(err, result.err), POLLIN, 0},
                        {may_write ? in.get() : -1, POLLOUT, 0}};
        if (poll(fds, 3, until(deadline, may_write ? deadline : start + prompt_limit)) < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0 && !drain(out.get(), result.out))
            out.reset();
        if (fds[1].revents != 0 && !drain(err.get(), result.err))
            err.reset();
        if (fds[2].revents != 0) {
            if (written == 0)
                result.out_before_input = result.out;
            feed(in, run.input, written);
        }
    }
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

Result run(const Run &run, const std::vector<std::string> &program)
{
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const Descriptor file = run.in == Input::file ? temporary_file(run.input) : Descriptor();
    const Descriptor full = run.out == Output::full_device ? open_device("/dev/full") : Descriptor();
    Pipe gone = run.out == Output::reader_gone ? make_pipe() : Pipe();
    gone.read.reset();
    if (run.in == Input::nonblocking_pipe &&
        (write(in.write.get(), run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()) ||
         fcntl(in.read.get(), F_SETFL, O_NONBLOCK) != 0))
        fail("non-blocking input");
    const int input[] = {in.read.get(), file.get(), -1, in.read.get()};
    const int output[] = {out.write.get(), full.get(), gone.write.get(), -1};
    const auto start = Clock::now();
    const auto deadline = start + run_limit;
    const pid_t pid = spawn(Launch(program, run),
                            {input[static_cast<int>(run.in)], output[static_cast<int>(run.out)], err.write.get()},
                            run.sigpipe_ignored);
    in.read.reset();
    out.write.reset();
    err.write.reset();
    gone.write.reset();
    const Descriptor held_writer = run.in == Input::nonblocking_pipe ? std::move(in.write) : Descriptor();
    if (run.in != Input::pipe)
        in.write.reset();
    else if (fcntl(in.write.get(), F_SETFL, O_NONBLOCK) != 0)
        fail("fcntl");

    Result result;
    exchange(run, in.write, out.read, err.read, start, result);
    in.write.reset();
    result.status = ended(pid, deadline, out.read.is_open() || err.read.is_open());
    if (file.is_open())
        result.input_offset = lseek(file.get(), 0, SEEK_CUR);
    return result;
}

// Through iconv(1) rather than iconv(3): the command is the system's own, while a cross-built
// driver, run under an emulator, may have no conversion modules of its architecture.
std::string recode(const std::string &text, const char *from, const char *to)
{
    Run conversion;
    conversion.input = text;
    const Result converted = run(conversion, {"iconv", "-f", from, "-t", to});
    if (converted.status != 0 || !converted.err.empty())
        throw std::runtime_error(std::string("iconv -f ") + from + " -t " + to + " failed: " + converted.err);
    return converted.out;
}

Result run_on_terminal(std::size_t shown_first, const std::string &typed)
{
    const Descriptor terminal(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.is_open() || grantpt(terminal.get()) != 0 || unlockpt(terminal.get()) != 0)
        fail("pseudo-terminal");
    const char *name = ptsname(terminal.get());
    if (name == nullptr)
        fail("ptsname");
    // Held open until the program has its own, so that the terminal is never without a far
    // side before the program ends: then reading it fails, which is how its end is seen.
    Descriptor far_side(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    const auto start = Clock::now();
    const auto deadline = start + run_limit;
    const pid_t pid = spawn(Launch(setup().command, Run()), {}, false, name);
    far_side.reset(); // posix_spawn returns once the program runs

    Result result;
    bool typed_yet = false;
    bool open = true;
    while (open && Clock::now() < deadline) {
        if (!typed_yet && (result.out.size() >= shown_first || Clock::now() - start > prompt_limit)) {
            result.out_before_input = result.out;
            if (write(terminal.get(), typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                fail("write to terminal");
            typed_yet = true;
        }
        pollfd fds[] = {{terminal.get(), POLLIN, 0}};
        if (poll(fds, 1, until(deadline, typed_yet ? deadline : start + prompt_limit)) < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0)
            open = drain(terminal.get(), result.out);
    }
    result.status = ended(pid, deadline, open);
    return result;
}

} // namespace harness
