/*
 * Reads Linux's /proc through Wine's Z: drive, to tell a process's CPU time and to find the
 * processes a run depends on. Each call reads the files afresh and keeps nothing. A process that
 * ends meanwhile reads as empty text, which gives -1 seconds or is passed over in the search.
 */
#include "view/unix_processes.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr double clock_ticks = 100.0;  // Linux's USER_HZ for /proc/PID/stat

std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string environment(const char* name)
{
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, n is the size needed, so unset, empty and too long all give
    // an empty string.
    return n && n < sizeof value ? std::string(value, n) : std::string();
}

// /proc/PID/cmdline's arguments and /proc/PID/environ's NAME=VALUE, split
// at their NULs.
std::vector<std::string> split_nul(const std::string& text)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // A closing NUL adds no empty part, but an empty argument between two NULs is kept.
    while (at < text.size()) {
        const size_t end = text.find('\0', at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

std::vector<int> all_pids()
{
    std::vector<int> pids;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("Z:\\proc\\*", &found);
    if (h == INVALID_HANDLE_VALUE) return pids;
    do {
        char* end = nullptr;
        const long pid = std::strtol(found.cFileName, &end, 10);
        // Keeps names that are numbers to their last character, which drops "self" and the other
        // entries.
        if (end != found.cFileName && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return pids;
}

std::string proc(int pid, const char* file)
{
    return "Z:\\proc\\" + std::to_string(pid) + "\\" + file;
}

bool has(const std::vector<std::string>& list, const std::string& item)
{
    for (const std::string& s : list) {
        if (s == item) return true;
    }
    return false;
}

}  // namespace

double unix_cpu_seconds(int pid)
{
    const std::string stat = read_whole(proc(pid, "stat"));
    // The name may itself hold spaces and brackets, so the last bracket ends it.
    const size_t name_end = stat.rfind(')');
    if (stat.empty() || name_end == std::string::npos) return -1.0;
    // After the name: state, then fields 4 on; utime and stime are 14 and 15.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atof(field.c_str());
        if (i == 15) system = std::atof(field.c_str());
    }
    // 250 ticks of user and 50 of system time are 3 seconds.
    return (user + system) / clock_ticks;
}

std::vector<UnixProcess> processes_around(const std::string& command)
{
    UnixProcess parent{"supervising parent", 0, "not found"}, server{"wineserver", 0, "not found"},
        x{"X server", 0, "not found"};
    const std::string prefix = environment("WINEPREFIX");
    const std::string display = environment("DISPLAY");
    // The wineserver opens files for its clients: to it, /proc/self is itself.
    const std::string self = read_whole("Z:\\proc\\self\\stat");
    // The pid is the first field of stat, where atoi stops at the space.
    if (!self.empty() && self.find("(wineserver") != std::string::npos) server.pid = std::atoi(self.c_str());
    for (int pid : all_pids()) {
        const std::vector<std::string> args = split_nul(read_whole(proc(pid, "cmdline")));
        if (args.empty()) continue;
        const std::string& program = args[0];
        const bool ours = has(args, command) && !has(args, "--supervised-child") &&
                          program.find("panelhost") != std::string::npos;
        // The first match is kept; environ is read only for a candidate, and only when a prefix is
        // set.
        if (ours && !parent.pid && (prefix.empty() || has(split_nul(read_whole(proc(pid, "environ"))),
                                                          "WINEPREFIX=" + prefix))) {
            parent.pid = pid;
        }
        const bool x_server = program.find("Xvfb") != std::string::npos || program.find("Xorg") != std::string::npos;
        // DISPLAY may name a screen the server's arguments lack: ":1.0" is looked for as ":1".
        if (x_server && !display.empty() && has(args, display.substr(0, display.find('.')))) x.pid = pid;
    }
    if (display.empty()) x.why = "no DISPLAY";
    else if (!x.pid) x.why = "no Xvfb or Xorg with " + display + " on its command line";
    return {parent, server, x};
}
