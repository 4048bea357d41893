// The harness on Windows: CreateProcess with the standard handles on pipes and nothing else
// inherited, a thread for each pipe, and the code pages of Windows. Every wait is bounded by
// the run's deadline; a program still running then is terminated.
#include "../harness.hpp"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

// A handle, closed when it goes out of scope.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle &operator=(Handle &&other) noexcept
    {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    bool is_open() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ != nullptr)
            CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    Handle read;
    Handle write;
};

// A pipe whose end `kept` stays with the driver; the other end is inherited by the program.
Pipe make_pipe(Handle Pipe::*kept)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (CreatePipe(&read, &write, &inheritable, 0) == 0)
        fail("CreatePipe");
    Pipe pipe{Handle(read), Handle(write)};
    if (SetHandleInformation((pipe.*kept).get(), HANDLE_FLAG_INHERIT, 0) == 0)
        fail("SetHandleInformation");
    return pipe;
}

// One argument as the C run-time's start-up splits the command line (CommandLineToArgvW's rules).
std::string quoted(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + '"';
}

// The driver's environment with the run's variables set, sorted by name as Windows keeps it;
// empty when the run sets none, so that the program inherits the driver's.
std::string environment_block(const std::vector<std::pair<std::string, std::string>> &changes)
{
    if (changes.empty())
        return {};
    const auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=', 1)); };
    const auto same_name = [](const std::string &a, const std::string &b) {
        return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
    };
    std::vector<std::string> entries;
    char *inherited = GetEnvironmentStringsA();
    for (const char *entry = inherited; *entry != '\0'; entry += std::strlen(entry) + 1)
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const auto &change) { return same_name(change.first, name_of(entry)); }))
            entries.emplace_back(entry);
    FreeEnvironmentStringsA(inherited);
    for (const auto &[name, value] : changes)
        entries.emplace_back(name).append("=").append(value);
    std::sort(entries.begin(), entries.end(), [&](const std::string &a, const std::string &b) {
        return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name_of(a).c_str(), -1, name_of(b).c_str(), -1) ==
               CSTR_LESS_THAN;
    });
    std::string block;
    for (const std::string &entry : entries)
        block += entry + '\0';
    return block + '\0';
}

DWORD milliseconds_until(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::max<long long>(left.count(), 0));
}

// A thread for one blocking pipe operation. Joined by a deadline: past it, its I/O is cancelled.
class Worker {
  public:
    explicit Worker(std::function<void()> work)
        : work_(std::move(work)), thread_(CreateThread(nullptr, 0, &Worker::main, this, 0, nullptr))
    {
        if (!thread_.is_open())
            fail("CreateThread");
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker() { join(Clock::now()); }

    void join(Clock::time_point deadline)
    {
        if (!thread_.is_open())
            return;
        // A cancelled read or write fails, and the work ends; one not yet begun is cancelled at the next try.
        for (int tries = 0; WaitForSingleObject(thread_.get(), milliseconds_until(deadline)) != WAIT_OBJECT_0;
             ++tries) {
            if (tries == 100) {
                (void)std::fputs("absval_tests: a pipe of the program is still held open after it ended\n", stderr);
                std::_Exit(2);
            }
            CancelSynchronousIo(thread_.get());
            deadline = Clock::now() + std::chrono::milliseconds(50);
        }
        thread_.reset();
    }

  private:
    static DWORD WINAPI main(void *self)
    {
        static_cast<Worker *>(self)->work_();
        return 0;
    }

    std::function<void()> work_;
    Handle thread_; // last, so that it starts once the rest is ready
};

// What the program writes on one pipe, read by a thread of its own until the pipe closes or
// output_cap is reached.
class Collector {
  public:
    explicit Collector(Handle from) : from_(std::move(from)), reader_([this] { collect(); }) {}

    // What has arrived once it is at least `size` bytes, the pipe has closed, or the deadline passed.
    std::string wait_for(size_t size, Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [&] { return text_.size() >= size || closed_; });
        return text_;
    }

    // All the program wrote, once the pipe has closed or the deadline has passed.
    std::string finish(Clock::time_point deadline)
    {
        reader_.join(deadline);
        return text_;
    }

  private:
    void collect()
    {
        char buffer[65536];
        DWORD got = 0;
        while (from_.is_open() && text_.size() < output_cap &&
               ReadFile(from_.get(), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
            const std::lock_guard lock(mutex_);
            text_.append(buffer, got);
            arrived_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        closed_ = true;
        arrived_.notify_all();
    }

    Handle from_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
    bool closed_ = false;
    Worker reader_; // last, so that it starts once the rest is ready
};

UINT code_page(const char *encoding) { return std::strcmp(encoding, "UTF-8") == 0 ? CP_UTF8 : 949; }

} // namespace

bool prepare()
{
    // A program that crashes ends with its status, not with a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return true;
}

std::string recode(const std::string &text, const char *from, const char *to)
{
    if (text.empty())
        return text;
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(code_page(from), MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    if (wide_size == 0 ||
        MultiByteToWideChar(code_page(from), MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_size) == 0)
        fail(std::string("text not in ") + from);
    const int out_size = WideCharToMultiByte(code_page(to), 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(out_size), '\0');
    if (out_size == 0 ||
        WideCharToMultiByte(code_page(to), 0, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr) == 0)
        fail(std::string("text not in ") + to);
    return out;
}

Result run(const Run &run, const std::vector<std::string> &program)
{
    const bool nonblocking = run.in == Input::nonblocking_pipe;
    if ((run.in != Input::pipe && !nonblocking) || (run.out != Output::pipe && run.out != Output::reader_gone))
        throw std::logic_error("on Windows the harness gives the program pipes alone");
    Pipe in = make_pipe(&Pipe::write);
    if (nonblocking) {
        // A read of an empty pipe in no-wait mode fails with ERROR_NO_DATA.
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        DWORD written = 0;
        if (WriteFile(in.write.get(), run.input.data(), static_cast<DWORD>(run.input.size()), &written, nullptr) == 0 ||
            written != run.input.size() || SetNamedPipeHandleState(in.read.get(), &mode, nullptr, nullptr) == 0)
            fail("non-blocking input");
    }
    Pipe out = make_pipe(&Pipe::read);
    Pipe err = make_pipe(&Pipe::read);
    if (run.out == Output::reader_gone)
        out.read.reset();

    std::string command_line;
    for (const std::string &word : program)
        command_line += quoted(word) + ' ';
    for (const std::string &arg : run.args)
        command_line += quoted(arg) + ' ';
    std::string environment = environment_block(run.env);
    // The program inherits its three standard handles and no other handle of the driver's.
    HANDLE inherited[] = {in.read.get(), out.write.get(), err.write.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.read.get();
    startup.StartupInfo.hStdOutput = out.write.get();
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) == 0 ||
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  sizeof inherited, nullptr, nullptr) == 0)
        fail("handle list");
    PROCESS_INFORMATION started{};
    const BOOL created =
        CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                       environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo, &started);
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (created == 0)
        fail("CreateProcess " + command_line);
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    in.read.reset();
    out.write.reset();
    err.write.reset();

    const auto start = Clock::now();
    const auto deadline = start + run_limit;
    Collector out_text(std::move(out.read));
    Collector err_text(std::move(err.read));
    Result result;
    result.out_before_input = out_text.wait_for(run.input_after_output, start + prompt_limit);
    // WriteFile waits while the pipe is full; it fails once the program has ended without
    // reading all, so the writer ends with the program.
    Worker writer([&in, &run, nonblocking] {
        if (nonblocking) // written before the start, and held open until the end
            return;
        DWORD written = 0;
        if (!run.input.empty())
            WriteFile(in.write.get(), run.input.data(), static_cast<DWORD>(run.input.size()), &written, nullptr);
        in.write.reset();
    });
    const bool killed = WaitForSingleObject(process.get(), milliseconds_until(deadline)) != WAIT_OBJECT_0;
    if (killed) {
        TerminateProcess(process.get(), 128 + 9);
        WaitForSingleObject(process.get(), milliseconds_until(Clock::now() + prompt_limit));
    }
    // The program's end closed its side of the pipes, so these end at once.
    const auto ends = Clock::now() + prompt_limit;
    writer.join(ends);
    result.out = out_text.finish(ends);
    result.err = err_text.finish(ends);
    if (killed)
        out_of_time();
    DWORD status = 0;
    if (GetExitCodeProcess(process.get(), &status) == 0)
        fail("GetExitCodeProcess");
    result.status = static_cast<int>(status);
    return result;
}

} // namespace harness
