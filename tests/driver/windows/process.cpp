// The harness on Windows: CreateProcess with the standard handles on pipes and nothing else
// inherited, in a job that ends all it starts, a thread for each pipe, and the code pages of
// Windows. Every wait is bounded by the run's deadline; a program still running then is
// terminated.
#include "../harness.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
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

// text, in UTF-8 as the driver keeps its strings, in UTF-16 as Windows takes them.
std::wstring wide(const std::string &text)
{
    const int size = static_cast<int>(text.size());
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    if (!text.empty() &&
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size())) == 0)
        fail("text not in UTF-8");
    return out;
}

std::string narrow(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back(); // the terminating null
    return out;
}

// The program's environment block, sorted by name as Windows keeps it: the variables of the
// driver's that Windows and Wine need to start a program, and the run's own. No other
// variable of the caller reaches the program. In UTF-16, so that a path in any script, a
// WINEPREFIX in a Korean folder as well, reaches it whole.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>> &changes)
{
    const auto name_of = [](const std::wstring &entry) { return entry.substr(0, entry.find(L'=', 1)); };
    const auto same_name = [](const std::wstring &a, const std::wstring &b) {
        return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
    };
    static const wchar_t *const needed[] = {L"SystemRoot", L"SystemDrive", L"windir",     L"Path",
                                            L"PATHEXT",    L"ComSpec",     L"TEMP",       L"TMP",
                                            L"WINEPREFIX", L"WINEDEBUG",   L"WINESERVER", L"WINELOADER"};
    std::vector<std::wstring> entries;
    wchar_t *inherited = GetEnvironmentStringsW();
    for (const wchar_t *entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring name = name_of(entry);
        if (std::any_of(std::begin(needed), std::end(needed),
                        [&](const wchar_t *kept) { return same_name(kept, name); }) &&
            std::none_of(changes.begin(), changes.end(),
                         [&](const auto &change) { return same_name(wide(change.first), name); }))
            entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(inherited);
    for (const auto &[name, value] : changes)
        entries.push_back(wide(std::string(name).append("=").append(value)));
    std::sort(entries.begin(), entries.end(), [&](const std::wstring &a, const std::wstring &b) {
        return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name_of(a).c_str(), -1, name_of(b).c_str(), -1) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring &entry : entries)
        block += entry + L'\0';
    return block + L'\0';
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
// output_cap is passed; either sets the event `news`.
class Collector {
  public:
    Collector(Handle from, HANDLE news) : from_(std::move(from)), news_(news), reader_([this] { collect(); }) {}

    // What has arrived once it is at least `size` bytes, the pipe has closed, or the deadline passed.
    std::string wait_for(size_t size, Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [&] { return text_.size() >= size || closed_; });
        return text_;
    }

    // Whether the pipe has closed by the deadline.
    bool closed_by(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_until(lock, deadline, [&] { return closed_; });
    }

    bool over_cap()
    {
        const std::lock_guard lock(mutex_);
        return text_.size() > output_cap;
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
        while (from_.is_open() && text_.size() <= output_cap &&
               ReadFile(from_.get(), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
            const std::lock_guard lock(mutex_);
            text_.append(buffer, got);
            arrived_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        closed_ = text_.size() <= output_cap;
        arrived_.notify_all();
        SetEvent(news_);
    }

    Handle from_;
    HANDLE news_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string text_;
    bool closed_ = false;
    Worker reader_; // last, so that it starts once the rest is ready
};

// A job that ends every process in it when it is closed: the program, and all it starts.
Handle make_job()
{
    Handle job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.is_open() ||
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0)
        fail("job object");
    return job;
}

// Ends the processes of a job when it goes out of scope, however the run ends, so that the
// pipes close and the threads that wait on them end.
class JobEnd {
  public:
    explicit JobEnd(HANDLE job) : job_(job) {}
    JobEnd(const JobEnd &) = delete;
    JobEnd &operator=(const JobEnd &) = delete;
    ~JobEnd() { TerminateJobObject(job_, 128 + 9); }

  private:
    HANDLE job_;
};

void throw_over_cap(Collector &out, Collector &err)
{
    if (out.over_cap())
        over_cap("standard output");
    if (err.over_cap())
        over_cap("standard error");
}

struct Started {
    Handle job;
    Handle process;
};

// Starts command_line in a job of its own, with the standard handles given and no other handle
// of the driver's, and the environment block given. CreateProcessW takes both as writable buffers.
Started start_in_job(std::wstring &command_line, std::wstring &environment, std::array<HANDLE, 3> handles)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) == 0 ||
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr) == 0)
        fail("handle list");
    // Started suspended, so that it is in the job before it can start anything.
    Started started{make_job(), Handle()};
    PROCESS_INFORMATION created{};
    const BOOL ok = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                   EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                                   environment.data(), nullptr, &startup.StartupInfo, &created);
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (ok == 0)
        fail("CreateProcess " + narrow(command_line.c_str()));
    started.process.reset(created.hProcess);
    const Handle thread(created.hThread);
    if (AssignProcessToJobObject(started.job.get(), started.process.get()) == 0) {
        TerminateProcess(started.process.get(), 128 + 9);
        fail("AssignProcessToJobObject");
    }
    ResumeThread(thread.get());
    return started;
}

// Waits until the program has ended and its outputs have closed; an output past the cap, the
// deadline, or an output still open past the grace after its end fails the run.
void wait_for_end(HANDLE process, HANDLE news, Collector &out, Collector &err, Clock::time_point deadline)
{
    HANDLE events[] = {process, news};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, milliseconds_until(deadline));
        throw_over_cap(out, err);
        if (woke == WAIT_OBJECT_0)
            break;
        if (woke == WAIT_TIMEOUT)
            still_running();
        if (woke != WAIT_OBJECT_0 + 1)
            fail("WaitForMultipleObjects");
    }
    // The program's end closed its side of the pipes; what holds them past the grace is a
    // process it started.
    const auto grace = Clock::now() + output_grace;
    if (!out.closed_by(grace) || !err.closed_by(grace)) {
        throw_over_cap(out, err);
        output_held();
    }
}

UINT code_page(const char *encoding) { return std::strcmp(encoding, "UTF-8") == 0 ? CP_UTF8 : 949; }

} // namespace

std::vector<std::string> arguments(int argc, char **argv)
{
    // The C run-time's argv holds the arguments in the ANSI code page, which has no Hangul of a
    // folder's name unless it is 949: they are taken again from the command line, in UTF-8.
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> out;
    std::transform(words, words + count, std::back_inserter(out), narrow);
    LocalFree(static_cast<void *>(words));
    return out;
}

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
        // A read of an empty pipe in no-wait mode fails with ERROR_NO_DATA. The writer is in
        // no-wait mode too, so that an input the pipe cannot hold fails the run at once.
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        DWORD written = 0;
        if (SetNamedPipeHandleState(in.read.get(), &mode, nullptr, nullptr) == 0 ||
            SetNamedPipeHandleState(in.write.get(), &mode, nullptr, nullptr) == 0 ||
            WriteFile(in.write.get(), run.input.data(), static_cast<DWORD>(run.input.size()), &written, nullptr) == 0 ||
            written != run.input.size())
            fail("non-blocking input of " + std::to_string(run.input.size()) + " bytes, more than the pipe holds");
    }
    Pipe out = make_pipe(&Pipe::read);
    Pipe err = make_pipe(&Pipe::read);
    if (run.out == Output::reader_gone)
        out.read.reset();

    std::string words;
    for (const std::string &word : program)
        words += quoted(word) + ' ';
    for (const std::string &arg : run.args)
        words += quoted(arg) + ' ';
    std::wstring command_line = wide(words);
    std::wstring environment = environment_block(run.env);
    const Started started = start_in_job(command_line, environment, {in.read.get(), out.write.get(), err.write.get()});
    in.read.reset();
    out.write.reset();
    err.write.reset();

    const auto start = Clock::now();
    const auto deadline = start + setup().run_limit;
    // Auto-reset: a wait takes its signal, so that each news set after a wait wakes the next.
    const Handle news(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!news.is_open())
        fail("CreateEvent");
    Collector out_text(std::move(out.read), news.get());
    Collector err_text(std::move(err.read), news.get());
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
    const JobEnd ending(started.job.get());
    wait_for_end(started.process.get(), news.get(), out_text, err_text, deadline);
    const auto grace = Clock::now() + output_grace;
    writer.join(grace);
    result.out = out_text.finish(grace);
    result.err = err_text.finish(grace);
    DWORD status = 0;
    if (GetExitCodeProcess(started.process.get(), &status) == 0)
        fail("GetExitCodeProcess");
    result.status = static_cast<int>(status);
    return result;
}

} // namespace harness
