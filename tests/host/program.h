// Runs the real panelhost program as a child process, its streams captured
// through files, with a time limit after which it is ended.
#pragma once

#include <string>

struct ProgramRun {
    int status = -1;  // exit status; -1 if it did not start or was ended
    bool timed_out = false;
    std::string out, err;
};

// `arguments` is the command line after the program's name, quoted as needed.
ProgramRun run_program(const std::string& arguments, unsigned timeout_ms = 60000);
