// The one way the host calls module code. A guarded call knows the module
// and the routine; a crash inside it (access violation and the like), a call
// of a slot the host does not provide, or a contract breach found by a
// service unwinds straight back to the call site, which gets one error line.
// Unwinding is a longjmp: a __stdcall stub cannot know how many argument
// bytes to pop, so nothing ever returns into the module after a fault.
#pragma once

#include <string>
#include <utility>

struct ImageBounds;
class Gauge;

struct CallSite {
    const std::string* module = nullptr;  // file name, for messages
    const ImageBounds* bounds = nullptr;  // to place a crash inside the module
    Gauge* gauge = nullptr;               // the gauge the services act for
    std::string routine;                  // "update_routine", "needle callback of element 3", ...
};

// Runs fn(arg) under the guard. True if it returned; false with error set to
// one line naming the module, the routine and the fault.
bool guarded_call(const CallSite& site, void (*fn)(void*), void* arg, std::string& error);

template <class F>
bool guarded(const CallSite& site, F&& f, std::string& error)
{
    auto thunk = [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); };
    return guarded_call(site, thunk, &f, error);
}

// For a call into the system that runs module code under the system's own
// exception handlers (the loader and a library's entry routine): those
// handlers come first and fail the call cleanly; a crash is noted as one
// line in `noted` for the caller to weigh. Only a crash that no handler
// takes is escaped as above: false with error set.
bool observed_call(const CallSite& site, void (*fn)(void*), void* arg, std::string& noted, std::string& error);

template <class F>
bool observed(const CallSite& site, F&& f, std::string& noted, std::string& error)
{
    auto thunk = [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); };
    return observed_call(site, thunk, &f, noted, error);
}

// From host code running inside a guarded call (a service): abandon the
// module call and report `fault` at the innermost guarded call site.
[[noreturn]] void guard_escape(const std::string& fault);
// The same with a complete error line, from an inner guarded call that
// already failed: the outer module call is abandoned with that line.
[[noreturn]] void guard_propagate(const std::string& line);

// Module calls as seen from outside the process: a supervisor maps this
// into shared memory and reads it while the process runs and after it
// died. `progress` moves on at every call's start and end, `depth` counts
// the calls under way, and the names are those of the last call entered.
struct CallWatch {
    volatile unsigned progress;
    volatile unsigned depth;
    char module[64];
    char routine[96];
};
// Every guarded and observed call from now on reports to `watch` (nullptr: none).
void watch_calls(CallWatch* watch);

// For a process that goes on past a module that hangs (the window): from
// now on a guarded call, from whichever thread (their module calls must
// not overlap), that makes no progress for `seconds` is broken off from a
// thread of its own, while it runs the module's code, and fails like a
// crash ("did not return within 2 s"). Elsewhere a hang is the
// supervisor's, which ends the run.
void break_hung_calls(double seconds);

// The call site of the innermost guarded call, or nullptr outside any.
const CallSite* current_call();
inline Gauge* current_gauge()
{
    const CallSite* c = current_call();
    return c ? c->gauge : nullptr;
}
