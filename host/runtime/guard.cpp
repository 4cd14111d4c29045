#include "runtime/guard.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "runtime/image_bounds.h"

namespace {

struct GuardFrame {
    void* jump[5];  // __builtin_setjmp buffer
    GuardFrame* outer;
    const CallSite* site;
    std::string error;
    unsigned short fpu_control;
    // Observed: the system's own handlers inside the call come first; a
    // crash is only noted here, and escaped if none of them takes it.
    bool observe;
    bool overflowed;  // the crash was a stack overflow
    char noted[256];
};

GuardFrame* innermost = nullptr;
CallWatch* watch = nullptr;

// Two short copies per call: cheap beside the call itself, and the only way
// the names outlive a process that a module took down.
void copy_name(char* to, size_t size, const std::string* from)
{
    const size_t n = from ? std::min(from->size(), size - 1) : 0;
    if (n) std::memcpy(to, from->data(), n);
    to[n] = 0;
}

// The same, for this process's own hang breaker.
volatile unsigned calls_progress = 0;
volatile unsigned calls_depth = 0;
// The thread making the outermost call: module calls may come from more
// than one thread (the window's), one at a time, and a crash or a hang
// belongs to the thread inside the call, not to whichever thread faults.
volatile DWORD calls_thread = 0;

void watch_enter(const CallSite& site)
{
    if (calls_depth == 0) calls_thread = GetCurrentThreadId();
    calls_depth = calls_depth + 1;
    calls_progress = calls_progress + 1;
    if (!watch) return;
    copy_name(watch->module, sizeof watch->module, site.module);
    copy_name(watch->routine, sizeof watch->routine, &site.routine);
    watch->depth = watch->depth + 1;
    watch->progress = watch->progress + 1;
}

void watch_leave()
{
    calls_depth = calls_depth - 1;
    calls_progress = calls_progress + 1;
    if (!watch) return;
    watch->depth = watch->depth - 1;
    watch->progress = watch->progress + 1;
}

// A crash leaves the faulting stack in an unknown state: the escape runs on
// a stack of its own until the longjmp restores the guard's.
alignas(16) unsigned char escape_stack[64 * 1024];
char pending_fault[256];

std::string call_prefix(const CallSite& site)
{
    return (site.module ? *site.module : std::string("module")) + ": " + site.routine + ": ";
}

[[noreturn]] void escape_to(GuardFrame* frame)
{
    __builtin_longjmp(frame->jump, 1);
}

void __cdecl fault_trampoline()
{
    guard_escape(pending_fault);
}

// Resume in the trampoline on the escape stack; it longjmps to the guard.
void escape_from(CONTEXT* context)
{
    uintptr_t top = reinterpret_cast<uintptr_t>(escape_stack + sizeof escape_stack);
    context->Esp = static_cast<DWORD>((top & ~uintptr_t{15}) - 16);
    context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&fault_trampoline));
}

const char* crash_name(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_FLT_STACK_CHECK: return "floating-point stack fault";
    default: return nullptr;
    }
}

// The file name of the image that holds `address` into `name`, or false.
// During a library load the site has no bounds yet, but the module's image
// is mapped. No heap here: a crashed module may have wrecked it.
bool image_name_at(uintptr_t address, char (&name)[MAX_PATH], uintptr_t& base)
{
    MEMORY_BASIC_INFORMATION region{};
    wchar_t path[MAX_PATH];
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) || region.Type != MEM_IMAGE ||
        !GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH)) {
        return false;
    }
    base = reinterpret_cast<uintptr_t>(region.AllocationBase);
    const wchar_t* file = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'/' || *p == L'\\') {
            file = p + 1;
        }
    }
    // In UTF-8, as every other name the host prints.
    return WideCharToMultiByte(CP_UTF8, 0, file, -1, name, MAX_PATH, nullptr, nullptr) != 0;
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info)
{
    GuardFrame* frame = innermost;
    const char* name = crash_name(info->ExceptionRecord->ExceptionCode);
    if (!frame || !name || GetCurrentThreadId() != calls_thread) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    CONTEXT* context = info->ContextRecord;
    auto eip = static_cast<uintptr_t>(context->Eip);
    char where[96];
    const ImageBounds* bounds = frame->site->bounds;
    uintptr_t image = 0;
    char owner[MAX_PATH];
    if (bounds && eip >= bounds->begin && eip < bounds->end) {
        std::snprintf(where, sizeof where, "at module offset 0x%X", static_cast<unsigned>(eip - bounds->begin));
    } else if (image_name_at(eip, owner, image)) {
        const unsigned offset = static_cast<unsigned>(eip - image);
        if (frame->site->module && lstrcmpiA(owner, frame->site->module->c_str()) == 0) {
            std::snprintf(where, sizeof where, "at module offset 0x%X", offset);
        } else {
            std::snprintf(where, sizeof where, "at %.40s+0x%X, outside the module", owner, offset);
        }
    } else {
        std::snprintf(where, sizeof where, "at 0x%08X, outside the module", static_cast<unsigned>(eip));
    }
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        info->ExceptionRecord->NumberParameters >= 2) {
        ULONG_PTR kind = info->ExceptionRecord->ExceptionInformation[0];
        std::snprintf(pending_fault, sizeof pending_fault, "crashed: %s %s 0x%08X %s", name,
                      kind == 1 ? "writing" : kind == 8 ? "executing" : "reading",
                      static_cast<unsigned>(info->ExceptionRecord->ExceptionInformation[1]), where);
    } else {
        std::snprintf(pending_fault, sizeof pending_fault, "crashed: %s %s", name, where);
    }
    frame->overflowed = frame->overflowed || info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    if (frame->observe) {
        if (!frame->noted[0]) {
            std::snprintf(frame->noted, sizeof frame->noted, "%s", pending_fault);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    escape_from(context);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LPTOP_LEVEL_EXCEPTION_FILTER outer_filter = nullptr;

// A crash in an observed call that no handler of the system took.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info)
{
    GuardFrame* frame = innermost;
    if (frame && frame->observe && frame->noted[0] && GetCurrentThreadId() == calls_thread) {
        std::snprintf(pending_fault, sizeof pending_fault, "%s", frame->noted);
        escape_from(info->ContextRecord);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return outer_filter ? outer_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void install_handler()
{
    static bool installed = false;
    if (!installed) {
        AddVectoredExceptionHandler(1, on_exception);
        outer_filter = SetUnhandledExceptionFilter(on_unhandled);
        installed = true;
    }
}

__attribute__((noinline)) bool run_frame(const CallSite& site, void (*fn)(void*), void* arg, std::string& error,
                                         std::string* noted)
{
    install_handler();
    GuardFrame frame{};
    frame.outer = innermost;
    frame.site = &site;
    frame.observe = noted != nullptr;
    GuardFrame* volatile self = &frame;
    __asm__ volatile("fnstcw %0" : "=m"(frame.fpu_control));
    // Module arithmetic is double precision: x87 precision control 53 bits,
    // as a Windows host runs it, not the 64 bits this runtime starts with.
    unsigned short module_control = static_cast<unsigned short>((frame.fpu_control & ~0x300) | 0x200);
    if (__builtin_setjmp(frame.jump) == 0) {
        innermost = &frame;
        watch_enter(site);
        __asm__ volatile("fldcw %0" : : "m"(module_control));
        fn(arg);
        __asm__ volatile("fldcw %0" : : "m"(frame.fpu_control));
        innermost = frame.outer;
        watch_leave();
        if (noted && frame.noted[0]) {
            *noted = call_prefix(site) + frame.noted;
        }
        return true;
    }
    GuardFrame* landed = self;
    innermost = landed->outer;
    watch_leave();
    // Module code may have left the x87 stack in any state.
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(landed->fpu_control));
    error = std::move(landed->error);
    // The overflow used up the stack's guard page; without it back, the
    // next overflow would end the process instead of reaching a handler.
    if (landed->overflowed) {
        _resetstkoflw();
    }
    return false;
}

}  // namespace

bool guarded_call(const CallSite& site, void (*fn)(void*), void* arg, std::string& error)
{
    return run_frame(site, fn, arg, error, nullptr);
}

bool observed_call(const CallSite& site, void (*fn)(void*), void* arg, std::string& noted, std::string& error)
{
    noted.clear();
    return run_frame(site, fn, arg, error, &noted);
}

void guard_escape(const std::string& fault)
{
    GuardFrame* frame = innermost;
    if (!frame) {
        std::fprintf(stderr, "panelhost: %s (outside any module call)\n", fault.c_str());
        std::exit(70);
    }
    frame->error = call_prefix(*frame->site) + fault;
    escape_to(frame);
}

void guard_propagate(const std::string& line)
{
    GuardFrame* frame = innermost;
    if (!frame) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::exit(70);
    }
    frame->error = line;
    escape_to(frame);
}

void watch_calls(CallWatch* w)
{
    watch = w;
}

namespace {

DWORD hang_limit_ms = 0;  // 0: hangs are not broken here

// Looks four times a second; a call stuck past the limit is broken only
// while the thread runs the module's own code, never inside the host or
// the system, whose locks it may hold.
DWORD WINAPI break_hangs(void*)
{
    unsigned last = calls_progress;
    ULONGLONG still_since = GetTickCount64();
    for (;;) {
        Sleep(250);
        const ULONGLONG now = GetTickCount64();
        if (calls_progress != last || calls_depth == 0) {
            last = calls_progress;
            still_since = now;
            continue;
        }
        if (now - still_since < hang_limit_ms) continue;
        // Whichever thread is in the call.
        HANDLE hung_thread =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, calls_thread);
        if (!hung_thread) continue;
        if (SuspendThread(hung_thread) == static_cast<DWORD>(-1)) {
            CloseHandle(hung_thread);
            continue;
        }
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        const GuardFrame* frame = innermost;
        const ImageBounds* bounds = frame && !frame->observe ? frame->site->bounds : nullptr;
        if (calls_progress == last && bounds && GetThreadContext(hung_thread, &context) &&
            context.Eip >= bounds->begin && context.Eip < bounds->end) {
            std::snprintf(pending_fault, sizeof pending_fault, "did not return within %g s",
                          hang_limit_ms / 1000.0);
            escape_from(&context);
            SetThreadContext(hung_thread, &context);
        }
        ResumeThread(hung_thread);
        CloseHandle(hung_thread);
    }
}

}  // namespace

void break_hung_calls(double seconds)
{
    if (hang_limit_ms) return;
    hang_limit_ms = static_cast<DWORD>(seconds * 1000.0);
    HANDLE watcher = CreateThread(nullptr, 64 * 1024, break_hangs, nullptr, 0, nullptr);
    if (watcher) CloseHandle(watcher);
}

const CallSite* current_call()
{
    return innermost ? innermost->site : nullptr;
}
