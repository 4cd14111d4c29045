// Module code runs in a child process that a small parent watches, so that
// nothing a module does (a wrecked stack, a second stack overflow, a routine
// that never returns) can end panelhost without its one line.
//
// The parent starts itself again with a hidden first argument and a shared
// CallWatch; the child's guard keeps it up to date at every module call.
// The parent ends the child when a module call makes no progress for the
// call limit, and when the child did not finish by itself (no status left in
// the shared block) it prints one line: the file, the last routine entered
// and what happened, with exit status 1. A child that finished passes its
// stderr and exit status through unchanged.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "commands/commands.h"

// The hidden first argument of a supervised child.
inline constexpr const char* child_flag = "--supervised-child";

struct SupervisorSettings {
    double call_limit_s = 10.0;  // a module call making no progress this long is a hang
    unsigned poll_ms = 20;       // how often the child is looked at
    double run_limit_s = 0;      // the whole run, 0 for none
    bool measure_memory = false; // follow the child's peak private bytes
    bool show_progress = true;   // the child's progress line on our terminal
};

// How one supervised child went.
struct ChildRun {
    std::string start_fault;  // set if no child could be started
    bool finished = false;    // it ended by itself and left its status
    bool hung = false;        // stopped: a module call made no progress for the call limit
    bool over_time = false;   // stopped: the run limit passed
    bool interrupted = false; // stopped: Ctrl-C (or the console closed) reached it or us
    bool in_call = false;     // a module call was under way when it ended
    unsigned long exit_code = 0;
    long further = 0;         // faults after the one it printed
    std::string module, routine;  // the last module call entered
    std::string err;          // what it wrote on stderr (up to a bound)
    size_t lines_dropped = 0;
    size_t peak_bytes = 0;    // peak private bytes seen, with measure_memory
};

// Runs panelhost `args` in a supervised child whose stdout goes to
// `out_handle` (a Windows HANDLE; nullptr: this process's stdout).
ChildRun run_child(const std::vector<std::string>& args, const SupervisorSettings& settings, void* out_handle);

// Whether a child ended by itself: not stopped, and it left a status that
// is its exit code. One that left its status and then ended another way
// (a routine run at unload ending the process) did not.
bool finished_by_itself(bool stopped, bool left_status, long status, unsigned long exit_code);

// What the user is shown for a child run: its own stderr when it finished,
// or the one line about how it ended; `status` gets the exit status.
std::string report_of(const ChildRun& run, const SupervisorSettings& settings, int& status);

// The exit status of a run stopped by Ctrl-C, as shells give it.
inline constexpr int interrupted_status = 130;

// Whether Ctrl-C reached this process since a child was first started, and
// the one line that says the run was interrupted.
bool interrupt_happened();
void say_interrupted();

// Runs `args` (a whole panelhost command line after the program) in a
// supervised child; returns the exit status to leave with. Ctrl-C stops
// the child, which removes what it had written and exits; if this process
// is ended instead (SIGTERM under Wine), the child sees it and does the
// same, so no output is ever left half-written.
int run_supervised(const std::vector<std::string>& args, const SupervisorSettings& settings);

// In the child: `handle` is the shared block's handle as the parent passed
// it. Runs the command and leaves its status in the block.
int run_as_child(const std::string& handle, const std::vector<std::string>& args);

// The command boundary: runs the command, reports running out of memory
// as that, and a late fault (see note_late_fault) as the command's fault
// when it had none; `further` gets the count of late faults after a
// failure, for the parent to add to the child's line.
using CommandRunner = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_at_boundary(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, size_t& further,
                    CommandRunner runner = run_cli);

// The Windows command line for argv, each argument quoted so that the C
// runtime's parsing gives it back unchanged.
std::string command_line(const std::vector<std::string>& argv);

// What a process's exit code says about how it ended, in our words.
std::string ending_of(unsigned long exit_code);
