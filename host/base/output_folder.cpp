#include "base/output_folder.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/error_line.h"
#include "base/file_path.h"
#include "base/printed.h"

namespace fs = std::filesystem;

namespace {

// Told the staging path, and the target if prepare made it, once the folder exists; told two empty
// strings when it is discarded.
void (*staging_listener)(const std::string&, const std::string&) = nullptr;

CRITICAL_SECTION& commit_section()
{
    static struct Section {
        CRITICAL_SECTION s;
        Section() { InitializeCriticalSection(&s); }
    } section;
    return section.s;
}

fs::path wide(const std::string& path)
{
    return path_of(path);
}

std::string folder_fault(const std::string& target, const std::string& why)
{
    return "panelhost: cannot write the output folder " + quote_input(target, 120) + ": " + why;
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// A name the manifest may hold: a plain file name, nothing that leads out.
bool plain_name(const std::string& name)
{
    // The colon rules out drive prefixes such as "C:x" as well. The manifest's own name is refused
    // so that a line in it cannot make commit delete it.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name != OutputFolder::manifest_name;
}

}  // namespace

void on_staging_folder(void (*listener)(const std::string& staging, const std::string& made_target))
{
    staging_listener = listener;
}

OutputFolder::~OutputFolder()
{
    discard();
}

std::string OutputFolder::foreign_file(const std::string& name) const
{
    std::error_code ec;
    if (!fs::exists(wide(target_) / wide(name), ec)) return {};
    // The file system ignores case, and so does the manifest's list.
    if (std::find(earlier_.begin(), earlier_.end(), lower(name)) != earlier_.end()) return {};
    return folder_fault(target_, quote_input(name) + " is there and no earlier run wrote it; it is left as it is (move "
                                                     "it away or choose another folder)");
}

bool OutputFolder::prepare(const std::string& target, std::string& fault, const std::vector<std::string>& will_write)
{
    target_ = target;
    std::error_code ec;
    const fs::path t = wide(target);
    if (fs::exists(t, ec) && !fs::is_directory(t, ec)) {
        fault = folder_fault(target, "not a folder");
        return false;
    }
    earlier_.clear();
    std::ifstream manifest(t / manifest_name, std::ios::binary);
    for (std::string name; std::getline(manifest, name);) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (plain_name(name)) earlier_.push_back(lower(name));
    }
    for (const std::string& name : will_write) {
        fault = foreign_file(name);
        if (!fault.empty()) return false;
    }
    if (!fs::exists(t, ec)) {
        fs::create_directories(t, ec);
        if (ec) {
            fault = folder_fault(target, system_message(static_cast<uint32_t>(ec.value())));
            return false;
        }
        made_target_ = true;
    }
    staging_ = utf8_of(t / printed(".panelhost-partial-%lu", GetCurrentProcessId()));
    fs::remove_all(wide(staging_), ec);
    if (!CreateDirectoryW(wide(staging_).c_str(), nullptr)) {
        fault = folder_fault(target, system_message(GetLastError()));
        staging_.clear();
        discard();
        return false;
    }
    if (staging_listener) staging_listener(staging_, made_target_ ? target_ : std::string());
    // A probe: the folder takes a file, and the disk has room for some.
    const fs::path probe = wide(staging_) / "probe";
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    const char byte = 0;
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, &byte, 1, &written, nullptr) || !FlushFileBuffers(h)) {
        fault = folder_fault(target, system_message(GetLastError()));
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        discard();
        return false;
    }
    CloseHandle(h);
    ULARGE_INTEGER free_bytes{};
    if (GetDiskFreeSpaceExW(wide(staging_).c_str(), &free_bytes, nullptr, nullptr) && free_bytes.QuadPart < (1u << 20)) {
        fault = folder_fault(target, "no space left on the disk");
        discard();
        return false;
    }
    return true;
}

std::string OutputFolder::staged(const std::string& name)
{
    names_.push_back(name);
    return utf8_of(wide(staging_) / wide(name));
}

CommitLock::CommitLock()
{
    EnterCriticalSection(&commit_section());
}

CommitLock::~CommitLock()
{
    LeaveCriticalSection(&commit_section());
}

void stop_commits()
{
    EnterCriticalSection(&commit_section());
}

bool OutputFolder::commit(std::string& fault)
{
    const CommitLock lock;
    const fs::path t = wide(target_);
    std::error_code ec;
    // Nothing of the user's is replaced, checked before anything moves.
    std::set<std::string> unique(names_.begin(), names_.end());
    for (const std::string& name : unique) {
        fault = foreign_file(name);
        if (!fault.empty()) {
            discard();
            return false;
        }
    }
    // The earlier run's files go, then this run's come.
    std::ifstream old(t / manifest_name, std::ios::binary);
    for (std::string name; std::getline(old, name);) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (plain_name(name) && fs::is_regular_file(t / wide(name), ec)) fs::remove(t / wide(name), ec);
    }
    old.close();
    std::string manifest;
    for (const std::string& name : unique) {
        const fs::path from = wide(staging_) / wide(name), to = t / wide(name);
        if (!fs::exists(from, ec)) continue;
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            fault = folder_fault(target_, "cannot move " + quote_input(name) + " into place: " + system_message(GetLastError()));
            discard();
            return false;
        }
        manifest += name + "\n";
    }
    std::ofstream out(t / manifest_name, std::ios::binary | std::ios::trunc);
    out << manifest;
    out.close();
    if (!out) {
        fault = folder_fault(target_, "cannot write its list of files (" + std::string(manifest_name) + ")");
    }
    made_target_ = false;
    names_.clear();
    discard();
    return fault.empty();
}

void OutputFolder::discard()
{
    std::error_code ec;
    // Staging goes first, since the target cannot be removed while it holds that folder. Each part
    // clears its own state, so a repeated call does nothing more.
    if (!staging_.empty()) {
        fs::remove_all(wide(staging_), ec);
        staging_.clear();
        if (staging_listener) staging_listener(std::string(), std::string());
    }
    if (made_target_) {
        fs::remove(wide(target_), ec);  // only if empty
        made_target_ = false;
    }
    names_.clear();
}

bool check_writable_file(const std::string& path, std::string& fault)
{
    if (std::string why; !file_path_allowed(path, why) && why.find("device") != std::string::npos) {
        fault = "panelhost: cannot write " + quote_input(path, 120) + ": " + why;
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(wide(path), ec)) {
        fault = "panelhost: cannot write " + quote_input(path, 120) + ": a folder of that name is in the way";
        return false;
    }
    const fs::path probe = wide(path + printed(".partial-%lu", GetCurrentProcessId()));
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fault = "panelhost: cannot write " + quote_input(path, 120) + ": " + system_message(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
}

bool replace_file(const std::string& path, bool (*write)(const std::string& path, const void* context),
                  const void* context, std::string& fault)
{
    // Written next to `path` and then renamed over it, so a failed write leaves the earlier file
    // as it was.
    const std::string partial = path + printed(".partial-%lu", GetCurrentProcessId());
    if (!write(partial, context)) {
        fault = "panelhost: cannot write " + quote_input(path, 120) + ": " + write_failure(partial);
        DeleteFileW(wide(partial).c_str());
        return false;
    }
    if (!MoveFileExW(wide(partial).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fault = "panelhost: cannot write " + quote_input(path, 120) + ": " + system_message(GetLastError());
        DeleteFileW(wide(partial).c_str());
        return false;
    }
    return true;
}

std::string write_failure(const std::string& path)
{
    // Saved first, before the calls below can change errno.
    const int e = errno;
    if (e == ENOSPC) return "no space left on the disk";
    if (e == EACCES || e == EPERM) return "permission denied";
    if (e == ENOENT) return "no such folder";
    if (e == EISDIR) return "a folder of that name is in the way";
    if (e == ENOMEM) return "out of memory";
    std::error_code ec;
    const fs::path parent = wide(path).parent_path();
    // A bare file name has an empty parent and skips this test.
    if (!parent.empty() && !fs::is_directory(parent, ec)) return "no such folder";
    return e ? std::string(std::strerror(e)) : "the write failed";
}
