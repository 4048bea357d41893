// The harness on POSIX systems: posix_spawn into a process group of its own, pipes and poll,
// a pseudo-terminal, iconv(1). Every wait is bounded by the run's deadline; whatever ends a
// run, the program and all it started are killed.
#include "../harness.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        // Limits and an ignored SIGXFSZ are set by a shell, which then becomes the program.
        std::string limits;
        if (run.memory_limited)
            limits += "ulimit -v " + std::to_string(setup().memory_limit_mib * 1024) + " && ";
        if (run.out == Output::size_limited_file)
            limits += "ulimit -f 0 && ";
        if (run.sigxfsz_ignored)
            limits += "trap '' XFSZ && ";
        if (!limits.empty())
            words_ = {"/bin/sh", "-c", limits + "exec \"$@\"", "sh"};
        words_.insert(words_.end(), program.begin(), program.end());
        words_.insert(words_.end(), run.args.begin(), run.args.end());
        // The program's environment is the harness's own, never the caller's, whose
        // LD_PRELOAD or locale would reach it: the system's standard PATH, which the shell of
        // a memory-limited run and the test fixtures' shells use, and what the run sets.
        std::string path(confstr(_CS_PATH, nullptr, 0), '\0');
        confstr(_CS_PATH, path.data(), path.size());
        path.pop_back(); // the terminating null
        variables_.push_back("PATH=" + path);
        for (const auto &[name, value] : run.env)
            variables_.push_back(std::string(name).append("=").append(value));
        argv_ = c_strings(words_);
        envp_ = c_strings(variables_);
    }

    char *const *argv() const { return argv_.data(); }
    char *const *envp() const { return envp_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<std::string> variables_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

// Starts the program in a process group of its own, with copies of fds as its standard
// descriptors (-1 leaves one closed), or, given a terminal, in a session of its own with the
// terminal as all three.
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
        flags |= POSIX_SPAWN_SETPGROUP; // the group of the program's own pid
        // Every other descriptor of the driver is above 2 and closes on exec (prepare).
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

// The started program, the leader of a process group (or session) of its own. Whatever ends
// the run, an exception included, the program and its whole group are killed and the program
// reaped, so that nothing it started outlives the case.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { end(); }

    // The exit status, or 128 + the signal that ended it, once the program has ended. It is
    // left unreaped until end(), so that its pid, the group's, cannot be taken meanwhile.
    std::optional<int> ended() const
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                return std::nullopt;
            fail("waitid");
        }
        if (info.si_pid == 0)
            return std::nullopt;
        return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }

    // Kills the program and what is left of its group, and reaps the program. A program
    // that cannot be reaped even so ends the driver, rather than a wait without end.
    void end() noexcept
    {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        for (pid_t reaped = 0; reaped == 0 || (reaped < 0 && errno == EINTR);
             reaped = waitpid(pid_, nullptr, WNOHANG)) {
            if (Clock::now() > give_up) {
                (void)std::fputs("absval_tests: a killed program was not reaped in 10 s\n", stderr);
                std::_Exit(2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pid_ = -1;
    }

  private:
    pid_t pid_;
};

// What a run has seen of the program's end: it throws the run's failure once the program has
// run past the deadline, or has ended while something it started holds its output open.
class Watch {
  public:
    Watch(const Child &child, Clock::time_point deadline) : child_(child), deadline_(deadline) {}

    // Called after each poll of the outputs, with whether it found nothing ready. Throws a
    // failure due now; returns whether the program has ended. The output counts as held only
    // once a poll has found nothing on it for the grace after the end was seen, so that a
    // stall of the harness itself is never taken for it.
    bool check(bool idle)
    {
        const auto now = Clock::now();
        if (!ended_) {
            const std::optional<int> exit_status = child_.ended();
            if (exit_status) {
                ended_ = true;
                status_ = *exit_status;
                ended_at_ = now;
            } else if (now >= deadline_) {
                still_running();
            }
        } else if (idle && now - ended_at_ > output_grace) {
            output_held();
        }
        return ended_;
    }

    // The exit status of a program whose outputs have closed, once it ends.
    int status()
    {
        while (!check(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status_;
    }

  private:
    const Child &child_;
    Clock::time_point deadline_;
    bool ended_ = false;
    int status_ = -1;
    Clock::time_point ended_at_;
};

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

// How long a poll waits, in milliseconds: short, so that each loop soon sees the program's
// end, the deadline, and the end of the wait for the prompt.
constexpr int poll_interval = 10;

// Appends what is ready on from to text, and closes from at its end. A run whose output is
// past output_cap fails at once.
void collect(Descriptor &from, std::string &text, const char *stream)
{
    if (!drain(from.get(), text))
        from.reset();
    if (text.size() > output_cap)
        over_cap(stream);
}

// Feeds the program its input and collects its output until both outputs have closed; then
// waits for its end.
int exchange(const Run &run, Descriptor &in, Descriptor &out, Descriptor &err, Watch &watch, Clock::time_point start,
             Result &result)
{
    size_t written = 0;
    while (out.is_open() || err.is_open()) {
        const bool may_write = result.out.size() >= run.input_after_output || Clock::now() - start > prompt_limit;
        pollfd fds[] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {may_write ? in.get() : -1, POLLOUT, 0}};
        const int ready = poll(fds, 3, poll_interval);
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0)
            collect(out, result.out, "standard output");
        if (fds[1].revents != 0)
            collect(err, result.err, "standard error");
        if (fds[2].revents != 0) {
            if (written == 0)
                result.out_before_input = result.out;
            feed(in, run.input, written);
        }
        watch.check(ready == 0);
    }
    in.reset();
    return watch.status();
}

int input_of(const Run &run, const Pipe &in, const Descriptor &file)
{
    switch (run.in) {
    case Input::pipe:
    case Input::nonblocking_pipe: return in.read.get();
    case Input::file: return file.get();
    case Input::closed: break;
    }
    return -1;
}

// The file that standard output goes to, for the outputs that are files.
Descriptor output_file_of(Output out)
{
    switch (out) {
    case Output::full_device: return open_device("/dev/full");
    case Output::size_limited_file: return temporary_file("");
    case Output::pipe:
    case Output::reader_gone:
    case Output::closed: break;
    }
    return {};
}

int output_of(const Run &run, const Pipe &out, const Descriptor &output_file, const Pipe &gone)
{
    switch (run.out) {
    case Output::pipe: return out.write.get();
    case Output::full_device:
    case Output::size_limited_file: return output_file.get();
    case Output::reader_gone: return gone.write.get();
    case Output::closed: break;
    }
    return -1;
}

// Marks every descriptor above 2 close-on-exec: at once where the system has close_range,
// else each one that /dev/fd lists.
bool inherited_close_on_exec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return true;
#endif
    DIR *listing = opendir("/dev/fd");
    if (listing == nullptr)
        return false;
    std::vector<int> open_fds;
    for (const dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing))
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) != 0)
            open_fds.push_back(static_cast<int>(std::strtol(entry->d_name, nullptr, 10)));
    closedir(listing);
    return std::all_of(open_fds.begin(), open_fds.end(), [](int fd) {
        const int flags = fcntl(fd, F_GETFD);
        return fd <= 2 || flags < 0 || (flags & FD_CLOEXEC) != 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
    });
}

} // namespace

std::vector<std::string> arguments(int argc, char **argv) { return {argv, argv + argc}; }

bool prepare()
{
    // Descriptors 0 to 2 must be taken, so that no pipe of the harness lands on one of them.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            return false;
    // Those the driver inherited above them close on exec, as the harness's own do, so that the
    // program gets its three standard descriptors alone.
    if (!inherited_close_on_exec())
        return false;
    // Started with SIGCHLD ignored, as some CI runners leave it, the driver would have the
    // program reaped by the system as it ends, with no status for waitid. A program that ends
    // without reading all of its input must not end the harness.
    return std::signal(SIGCHLD, SIG_DFL) != SIG_ERR && std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

Result run(const Run &run, const std::vector<std::string> &program)
{
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const Descriptor file = run.in == Input::file ? temporary_file(run.input) : Descriptor();
    const Descriptor output_file = output_file_of(run.out);
    Pipe gone = run.out == Output::reader_gone ? make_pipe() : Pipe();
    gone.read.reset();
    // The whole of a non-blocking input is in the pipe before the program starts; one that
    // the pipe cannot hold fails the run at once.
    if (run.in == Input::nonblocking_pipe &&
        (fcntl(in.write.get(), F_SETFL, O_NONBLOCK) != 0 || fcntl(in.read.get(), F_SETFL, O_NONBLOCK) != 0 ||
         write(in.write.get(), run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size())))
        fail("non-blocking input of " + std::to_string(run.input.size()) + " bytes, more than the pipe holds");
    const auto start = Clock::now();
    const Child child(spawn(Launch(program, run),
                            {input_of(run, in, file), output_of(run, out, output_file, gone), err.write.get()},
                            run.sigpipe_ignored));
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
    Watch watch(child, start + setup().run_limit);
    result.status = exchange(run, in.write, out.read, err.read, watch, start, result);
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

bool has_locale(const std::string &name)
{
    // locale -a spells "ko_KR.UTF-8" as "ko_KR.utf8".
    const auto spelled = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const Result listed = run(Run(), {"locale", "-a"});
    if (listed.status != 0)
        throw std::runtime_error("locale -a failed: " + listed.err);
    return (spelled("\n" + listed.out).find(spelled("\n" + name + "\n")) != std::string::npos);
}

Result run_on_terminal(std::size_t shown_first, const std::string &typed)
{
    Descriptor terminal(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.is_open() || grantpt(terminal.get()) != 0 || unlockpt(terminal.get()) != 0)
        fail("pseudo-terminal");
    const char *name = ptsname(terminal.get());
    if (name == nullptr)
        fail("ptsname");
    // Held open until the program has its own, so that the terminal is never without a far
    // side before the program ends: then reading it fails, which is how its end is seen.
    Descriptor far_side(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    const auto start = Clock::now();
    const Child child(spawn(Launch(setup().command, Run()), {}, false, name));
    far_side.reset(); // posix_spawn returns once the program runs

    Result result;
    Watch watch(child, start + setup().run_limit);
    bool typed_yet = false;
    while (terminal.is_open()) {
        if (!typed_yet && (result.out.size() >= shown_first || Clock::now() - start > prompt_limit)) {
            result.out_before_input = result.out;
            if (write(terminal.get(), typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                fail("write to terminal");
            typed_yet = true;
        }
        pollfd fds[] = {{terminal.get(), POLLIN, 0}};
        const int ready = poll(fds, 1, poll_interval);
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (fds[0].revents != 0)
            collect(terminal, result.out, "the terminal");
        watch.check(ready == 0);
    }
    result.status = watch.status();
    return result;
}

} // namespace harness
