/*
 * Starts the program with its output and error streams going to two files, waits up to the limit,
 * then reads both files back. The file names carry this process's id, so a later run in the same
 * process overwrites them.
 */
#include "program.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/file_path.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProgramRun run_program(const std::string& arguments, unsigned timeout_ms)
{
    // Two runs of this program (CTest runs the corpus beside the rest) must
    // not share the files.
    const std::string stem = std::string(TEST_OUTPUT_DIR) + "/program." + std::to_string(GetCurrentProcessId());
    std::string out_file = stem + ".out";
    std::string err_file = stem + ".err";
    // The child can write to the files only if the handles are inheritable and CreateProcessW is
    // told to inherit, its TRUE argument.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // UTF-8 in, as the host holds names; the program gets them in UTF-16.
    std::wstring command = wide_of("\"" + std::string(PANELHOST_EXE) + "\" " + arguments);
    ProgramRun r;
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            r.status = static_cast<int>(code);
        } else {
            r.timed_out = true;
            TerminateProcess(pi.hProcess, 99);
            // Termination is asynchronous; the wait lets the child go before its files are read.
            // Status stays -1, so the 99 is not reported.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(out);
    CloseHandle(err);
    r.out = slurp(out_file);
    r.err = slurp(err_file);
    return r;
}
