#include "commands/supervisor.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <algorithm>

#include "commands/commands.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/partial_file.h"
#include "runtime/guard.h"
#include "base/output_folder.h"
#include "base/printed.h"
#include "commands/progress.h"

namespace {

// The shared block: the guard's watch and the child's own word that it
// finished, with which status.
struct Shared {
    CallWatch watch;
    volatile LONG finished;
    volatile LONG status;
    volatile LONG further;  // faults after the one the child printed
    // The child's staging folder while it has one (and the output folder
    // it made), removed by the parent if the child dies: all or nothing.
    char staging[520];
    char made_target[520];
    // Files written under a temporary name (--record, --trace) while the
    // child has them, removed likewise.
    char partial[4][520];
    // The child's progress line, for the parent to show on its terminal.
    volatile LONG progress_serial;
    char progress_text[200];
    // Handles the child inherits: set when it must stop, the parent itself
    // (the child stops when it is gone) and the parent's stderr (for the
    // line then). The child says it stopped for either.
    uint32_t stop_event, parent, parent_err;
    volatile LONG interrupted;
};

// Ctrl-C, Ctrl-Break or the console closing, in this process.
volatile LONG interrupt_seen = 0;
HANDLE stop_children = nullptr;

BOOL WINAPI on_interrupt(DWORD)
{
    InterlockedExchange(&interrupt_seen, 1);
    if (stop_children) SetEvent(stop_children);
    return TRUE;  // the run stops its children and says so
}

const char* const interrupted_line = "panelhost: interrupted; the run was stopped and what it had written removed\n";

// An exception no handler took ends the child at once with its code: no
// debugger is waited for, no dialog shown.
LONG WINAPI end_on_unhandled(EXCEPTION_POINTERS* info)
{
    // The exception code becomes the exit code, which is what ending_of later translates.
    // TerminateProcess runs no destructors or exit handlers, which might fault again in a damaged
    // process.
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// WriteFile may accept only part of the text, so the rest is offered again. A failure ends the
// attempt silently, since this is itself the route by which errors are shown.
void write_all(HANDLE to, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(to, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) || n == 0) return;
        done += n;
    }
}

// The child's stderr, kept whole up to a bound (a fuzz run's fault lines);
// past it only the lines are counted.
struct ErrorText {
    // 16 << 20 is 16,777,216 bytes. A chunk that would pass this is left out whole and only its
    // newlines are counted.
    static constexpr size_t bound = 16u << 20;
    std::string text;
    size_t lines_dropped = 0;
    // Takes what is in the pipe now, without waiting: the end of the pipe
    // never comes while a process the child started (Wine's desktop) holds
    // an inherited copy of its write end.
    void take_from(HANDLE pipe)
    {
        char buffer[4096];
        DWORD ready = 0;
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
            DWORD n = 0;
            // Asking for no more than the peeked amount keeps ReadFile from blocking, which would
            // stop the hang and time checks in run_child.
            if (!ReadFile(pipe, buffer, std::min<DWORD>(ready, sizeof buffer), &n, nullptr) || n == 0) return;
            if (text.size() + n <= bound) {
                text.append(buffer, n);
            } else {
                for (DWORD i = 0; i < n; ++i) lines_dropped += buffer[i] == '\n';
            }
        }
    }
};

std::string program_path()
{
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return utf8_of(std::wstring(path, n));
}

std::string text_of(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// What a child that did not finish left half-written: all or nothing.
void remove_partial_output(const Shared& shared)
{
    std::error_code ec;
    if (shared.staging[0]) {
        std::filesystem::remove_all(path_of(text_of(shared.staging, sizeof shared.staging)), ec);
        if (shared.made_target[0]) {
            std::filesystem::remove(path_of(text_of(shared.made_target, sizeof shared.made_target)), ec);
        }
    }
    for (const char* p : shared.partial) {
        if (p[0]) std::filesystem::remove(path_of(text_of(p, sizeof shared.partial[0])), ec);
    }
}

}  // namespace

std::string command_line(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += ' ';
        // An empty argument must take the quoted path and become "", or it would vanish from the
        // child's argv and shift the ones after it.
        if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += a;
            continue;
        }
        line += '"';
        size_t slashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++slashes;
            } else if (c == '"') {
                // Each pending backslash is doubled and one more escapes the quote itself, so one
                // backslash before a quote comes out as three backslashes and the quote.
                line.append(slashes * 2 + 1, '\\');
                line += '"';
                slashes = 0;
            } else {
                line.append(slashes, '\\');
                line += c;
                slashes = 0;
            }
        }
        line.append(slashes * 2, '\\');
        line += '"';
    }
    return line;
}

// Each phrase starts with a verb because report_of puts it straight after a routine name or after
// "the command".
std::string ending_of(unsigned long code)
{
    switch (code) {
    case 0xC0000005: return "crashed (access violation) and the process ended";
    case 0xC00000FD: return "overflowed the stack and the process ended";
    case 0xC0000409: return "broke the stack (overrun or fast fail) and the process ended";
    case 0xC000001D: return "crashed (illegal instruction) and the process ended";
    case 0xC0000096: return "crashed (privileged instruction) and the process ended";
    case 0xC0000374: return "corrupted the heap and the process ended";
    case 0xC0000094: return "crashed (integer division by zero) and the process ended";
    case 0x80000003: return "hit a breakpoint and the process ended";
    case 0xC0000017: return "ran out of memory and the process ended";
    default: break;
    }
    // Under Wine a fault that no handler can take (the stack pointer
    // wrecked) ends the process with 0.
    if (code == 0) return "took the process down before any handler could run (exit code 0, as a wrecked stack does)";
    // Covers codes without a phrase of their own: 3 gives "ended the process abruptly (exit code
    // 3, 0x3)".
    return printed("ended the process abruptly (exit code %lu, 0x%lX)", code, code);
}

bool interrupt_happened()
{
    return interrupt_seen != 0;
}

void say_interrupted()
{
    write_all(GetStdHandle(STD_ERROR_HANDLE), interrupted_line);
}

ChildRun run_child(const std::vector<std::string>& args, const SupervisorSettings& settings, void* out_handle)
{
    ChildRun r;
    if (interrupt_seen) {
        r.interrupted = true;  // no new child after Ctrl-C
        return r;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(Shared), nullptr);
    Shared* shared = mapping ? static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)))
                             : nullptr;
    HANDLE err_read = nullptr, err_write = nullptr;
    if (!shared || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
        r.start_fault = "panelhost: cannot start the supervised run: " + system_message(GetLastError());
        if (shared) UnmapViewOfFile(shared);
        if (mapping) CloseHandle(mapping);
        return r;
    }
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    static const bool watching = [&inherit] {
        stop_children = CreateEventA(&inherit, TRUE, FALSE, nullptr);
        return SetConsoleCtrlHandler(on_interrupt, TRUE) != 0;
    }();
    (void)watching;
    HANDLE self = nullptr, own_err = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &own_err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    shared->stop_event = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stop_children));
    shared->parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(self));
    shared->parent_err = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(own_err));

    std::vector<std::string> argv{program_path(), child_flag, printed("%lu", static_cast<unsigned long>(
                                                                              reinterpret_cast<uintptr_t>(mapping)))};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = wide_of(command_line(argv));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out_handle ? static_cast<HANDLE>(out_handle) : GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = err_write;
    PROCESS_INFORMATION pi{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(err_write);
    if (self) CloseHandle(self);
    if (own_err) CloseHandle(own_err);
    if (!started) {
        r.start_fault = "panelhost: cannot start the supervised run: " + system_message(GetLastError());
        CloseHandle(err_read);
        UnmapViewOfFile(shared);
        CloseHandle(mapping);
        return r;
    }
    ErrorText errors;

    // Progress is looked at every poll_ms; a module call whose progress count
    // stays put for the call limit is a hang.
    unsigned last_progress = shared->watch.progress;
    const double started_at = seconds_now();
    double still_since = started_at;
    const bool terminal =
        settings.show_progress && GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
    LONG shown_serial = 0;
    size_t shown_width = 0;
    auto show_progress = [&](bool clear) {
        if (!terminal) return;
        std::string text;
        if (!clear) {
            if (shared->progress_serial == shown_serial) return;
            shown_serial = shared->progress_serial;
            text = std::string(shared->progress_text, strnlen(shared->progress_text, sizeof shared->progress_text));
        }
        std::string line = "\r" + text;
        if (text.size() < shown_width) line += std::string(shown_width - text.size(), ' ') + "\r" + text;
        if (clear && shown_width == 0) return;
        shown_width = text.size();
        write_all(GetStdHandle(STD_ERROR_HANDLE), line);
    };
    while (WaitForSingleObject(pi.hProcess, settings.poll_ms) == WAIT_TIMEOUT) {
        errors.take_from(err_read);
        show_progress(false);
        if (settings.measure_memory) {
            PROCESS_MEMORY_COUNTERS m{};
            m.cb = sizeof m;
            if (GetProcessMemoryInfo(pi.hProcess, &m, sizeof m)) {
                r.peak_bytes = std::max<size_t>(r.peak_bytes, std::max(m.PeakPagefileUsage, m.PagefileUsage));
            }
        }
        const unsigned progress = shared->watch.progress;
        const double now = seconds_now();
        if (progress != last_progress || shared->watch.depth == 0) {
            last_progress = progress;
            still_since = now;
        } else if (now - still_since >= settings.call_limit_s) {
            r.hung = true;
        }
        if (settings.run_limit_s > 0 && now - started_at >= settings.run_limit_s) r.over_time = true;
        // Interrupted: the child stops itself, removing its files; one that
        // takes too long is ended and its files removed here.
        if (interrupt_seen || shared->interrupted) {
            if (!r.interrupted) {
                r.interrupted = true;
                SetEvent(stop_children);
                still_since = now;
            } else if (now - still_since >= 5.0) {
                TerminateProcess(pi.hProcess, interrupted_status);
                WaitForSingleObject(pi.hProcess, INFINITE);
                break;
            }
        }
        if (r.hung || r.over_time) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, INFINITE);
            break;
        }
    }
    show_progress(true);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    errors.take_from(err_read);
    CloseHandle(err_read);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    r.exit_code = code;
    r.interrupted = r.interrupted || interrupt_seen || shared->interrupted;
    r.finished = finished_by_itself(r.hung || r.over_time || r.interrupted, shared->finished != 0, shared->status, code);
    r.further = shared->further;
    r.in_call = shared->watch.depth > 0;
    r.module = std::string(shared->watch.module, strnlen(shared->watch.module, sizeof shared->watch.module));
    r.routine = std::string(shared->watch.routine, strnlen(shared->watch.routine, sizeof shared->watch.routine));
    r.err = std::move(errors.text);
    r.lines_dropped = errors.lines_dropped;
    if (!r.finished) remove_partial_output(*shared);
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    return r;
}

bool finished_by_itself(bool stopped, bool left_status, long status, unsigned long exit_code)
{
    return !stopped && left_status && static_cast<unsigned long>(static_cast<DWORD>(status)) == exit_code;
}

std::string report_of(const ChildRun& r, const SupervisorSettings& settings, int& status)
{
    if (!r.start_fault.empty()) {
        status = 1;
        return r.start_fault + "\n";
    }
    if (r.interrupted) {
        status = interrupted_status;
        return interrupted_line;
    }
    if (r.finished) {
        std::string text = r.err;
        const size_t end = text.find('\n');
        if (r.further > 0 && end + 1 == text.size()) {
            text.insert(end, printed(" (and %ld more fault%s)", r.further, r.further == 1 ? "" : "s"));
        }
        if (r.lines_dropped) text += printed("panelhost: %zu more lines on stderr not shown\n", r.lines_dropped);
        status = static_cast<int>(r.exit_code);
        return text;
    }
    // The child did not finish by itself: one line, whatever it said before.
    status = 1;
    std::string what;
    if (r.hung) {
        what = printed("did not return within %g s; the run was stopped", settings.call_limit_s);
    } else if (r.over_time) {
        what = printed("the run took longer than %g s and was stopped", settings.run_limit_s);
    } else {
        what = ending_of(r.exit_code);
    }
    std::string where;
    if (r.in_call || r.hung) {
        where = escape_input(r.module) + ": " + r.routine + ": ";
    } else {
        where = r.over_time ? "panelhost: " : "panelhost: outside any module call, the command ";
    }
    std::string said = r.err.substr(0, r.err.find('\n'));
    while (!said.empty() && said.back() == '\r') said.pop_back();
    if (said.empty()) return where + what + "\n";
    // The module is named once: "(then module_deinit: ...)".
    const std::string module_prefix = where.substr(0, where.find(": ") + 2);
    const std::string later = said.rfind(module_prefix, 0) == 0 ? where.substr(module_prefix.size()) : where;
    return said + " (then " + later + what + ")\n";
}

int run_supervised(const std::vector<std::string>& args, const SupervisorSettings& settings)
{
    int status = 1;
    const std::string text = report_of(run_child(args, settings, nullptr), settings, status);
    write_all(GetStdHandle(STD_ERROR_HANDLE), text);
    return status;
}

// Late faults are looked at after the command has returned or run out of memory. With status 0
// they turn success into 1 and are printed here. With status 2 and three of them, the status stays
// 2 and further becomes 3.
int run_at_boundary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, size_t& further,
                    CommandRunner runner)
{
    int status = 1;
    try {
        status = runner(args, out, err);
    } catch (const std::bad_alloc&) {
        // Whatever the command held is released by now; the line needs none.
        err << "panelhost: " << (args.empty() ? std::string() : escape_input(args[0]) + ": ")
            << "out of memory (the 32-bit host has about 2 GB of address space)\n";
        status = 1;
    }
    const std::vector<std::string>& late = late_faults();
    further = 0;
    if (!late.empty()) {
        if (status == 0) {
            err << first_of(late) << "\n";
            status = 1;
        } else {
            further = late.size();
        }
    }
    return status;
}

namespace {

// Set in run_as_child before note_staging is registered, since that function uses it without a
// check.
Shared* child_block = nullptr;

// The child's stderr as one last guard for every error path: a control
// character that reached a line unescaped is escaped, and a line longer
// than a screenful is cut, so that no input can steer the terminal or
// flood it whichever line quoted it.
class LineGuard : public std::streambuf {
public:
    // The target buffer is borrowed and must outlive this object, whose destructor still writes to
    // it.
    explicit LineGuard(std::streambuf* to) : to_(to) {}
    ~LineGuard() override { sync(); }

protected:
    // No put area is ever set, so characters arrive here one by one and gather in line_ until a
    // newline or a flush.
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        if (ch == '\n') {
            end_line();
        } else {
            line_ += ch;
        }
        return c;
    }
    int sync() override
    {
        // An unfinished line is passed on without a newline, and what follows is measured as a
        // fresh line.
        if (!line_.empty()) end_line(false);
        return to_->pubsync();
    }

private:
    static constexpr size_t longest = 1000;
    void end_line(bool newline = true)
    {
        std::string shown;
        // The unsigned type matters: as a signed char, a byte such as 0xE9 would be negative and
        // be escaped as a control character. A carriage return comes out as \x0D.
        for (unsigned char c : line_) {
            if (shown.size() >= longest) break;
            if (c < 0x20 || c == 0x7F) {
                shown += printed("\\x%02X", c);
            } else {
                shown += static_cast<char>(c);
            }
        }
        if (line_.size() > longest) shown += printed("... (%zu bytes)", line_.size());
        if (newline) shown += '\n';
        to_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
        line_.clear();
    }
    std::streambuf* to_;
    std::string line_;
};

void note_staging(const std::string& staging, const std::string& made_target)
{
    auto copy = [](char* to, size_t size, const std::string& from) {
        if (from.size() >= size) return;  // too long to clean up from outside: left to the child
        std::memcpy(to, from.c_str(), from.size() + 1);
    };
    // staging goes last because the parent looks at made_target only when staging is set.
    copy(child_block->made_target, sizeof child_block->made_target, made_target);
    copy(child_block->staging, sizeof child_block->staging, staging);
}

void note_partial(const std::string& path, bool made)
{
    for (char* slot : child_block->partial) {
        const size_t size = sizeof child_block->partial[0];
        if (made && !slot[0] && path.size() < size) {
            std::memcpy(slot, path.c_str(), path.size() + 1);
            return;
        }
        if (!made && slot[0] && text_of(slot, size) == path) {
            slot[0] = 0;
            return;
        }
    }
}

}  // namespace

namespace {

// Stops the child for an interrupt or its parent's end: a commit under way
// is let finish, none starts after; what it had written is removed.
[[noreturn]] void stop_child(bool parent_gone)
{
    stop_commits();
    InterlockedExchange(&child_block->interrupted, 1);
    // A picture being written as we stop is open and cannot go yet: tried
    // again until its write ends (the next one fails, its folder gone).
    for (int tries = 0; tries < 100; ++tries) {
        remove_partial_output(*child_block);
        std::error_code ec;
        const std::string staging = text_of(child_block->staging, sizeof child_block->staging);
        if (staging.empty() || !std::filesystem::exists(path_of(staging), ec)) break;
        Sleep(20);
    }
    if (parent_gone) {
        // Nobody passes our lines on now: the line goes to the parent's stderr.
        HANDLE to = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(child_block->parent_err));
        write_all(to, interrupted_line);
    }
    TerminateProcess(GetCurrentProcess(), interrupted_status);
    for (;;) Sleep(INFINITE);
}

DWORD WINAPI watch_parent(void*)
{
    HANDLE both[2] = {reinterpret_cast<HANDLE>(static_cast<uintptr_t>(child_block->stop_event)),
                      reinterpret_cast<HANDLE>(static_cast<uintptr_t>(child_block->parent))};
    const DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0 || which == WAIT_OBJECT_0 + 1) stop_child(which == WAIT_OBJECT_0 + 1);
    return 0;
}

BOOL WINAPI child_interrupt(DWORD)
{
    SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(child_block->stop_event)));
    return TRUE;
}

}  // namespace

int run_as_child(const std::string& handle, const std::vector<std::string>& args)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(handle.c_str(), &end, 10);
    auto* mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    Shared* shared = handle.empty() || *end
                         ? nullptr
                         : static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    if (!shared) {
        std::fprintf(stderr, "panelhost: %s is for panelhost's own use\n", child_flag);
        return 2;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_unhandled);
    watch_calls(&shared->watch);
    child_block = shared;
    on_staging_folder(note_staging);
    on_partial_file(note_partial);
    if (shared->stop_event && shared->parent) {
        SetConsoleCtrlHandler(child_interrupt, TRUE);
        CloseHandle(CreateThread(nullptr, 0, watch_parent, nullptr, 0, nullptr));
    }
    show_progress_through([shared](const std::string& line) {
        const size_t n = std::min(line.size(), sizeof shared->progress_text - 1);
        std::memcpy(shared->progress_text, line.data(), n);
        shared->progress_text[n] = 0;
        InterlockedIncrement(&shared->progress_serial);
    });
    size_t further = 0;
    // Whatever writes to stderr, the command's stream or std::cerr itself.
    std::streambuf* const original = std::cerr.rdbuf();
    LineGuard guarded(original);
    std::cerr.rdbuf(&guarded);
    std::ostream err(&guarded);
    const int status = run_at_boundary(args, std::cout, err, further);
    std::cout.flush();
    err.flush();
    std::cerr.flush();
    std::cerr.rdbuf(original);
    shared->further = static_cast<LONG>(further);
    shared->status = status;
    shared->finished = 1;
    return status;
}
