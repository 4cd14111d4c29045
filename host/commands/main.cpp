#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include "commands/commands.h"
#include "commands/options.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "commands/supervisor.h"

namespace {

// Commands that run no module code in this process need no supervisor.
bool runs_module_code(const std::vector<std::string>& args)
{
    // The emptiness test guards args[0]. An empty first argument reads as a null character here
    // and so counts as running module code.
    return !args.empty() && args[0] != "file-fuzz" && args[0][0] != '-';
}

}  // namespace

// The arguments as the system has them, in UTF-16, so that any name
// arrives whole; the host holds them in UTF-8 and writes UTF-8.
int wmain(int argc, wchar_t** argv)
{
    // Lines end in LF on every system.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8_of(std::wstring(argv[i])));
    if (args.size() >= 2 && args[0] == child_flag) {
        return run_as_child(args[1], {args.begin() + 2, args.end()});
    }
    args = command_first(args);
    SupervisorSettings settings;
    // --call-limit SECONDS, before or after the command: the supervisor's hang limit.
    if (std::string bad; !read_call_limit(args, settings.call_limit_s, bad)) {
        std::cerr << bad << "\n";
        return 2;
    }
    // The window breaks its own hangs and shows no progress line: a slower
    // look costs it fewer wake-ups.
    if (!args.empty() && (args[0] == "view" || args[0] == "bench-view")) settings.poll_ms = 500;
    if (runs_module_code(args) && !std::getenv("PANELHOST_UNSUPERVISED")) {
        return run_supervised(args, settings);
    }
    size_t further = 0;
    int status = run_at_boundary(args, std::cout, std::cerr, further);
    std::cout.flush();
    if (interrupt_happened()) {
        say_interrupted();
        return interrupted_status;
    }
    return status;
}
