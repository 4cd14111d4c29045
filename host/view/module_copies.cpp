#include "view/module_copies.h"

#include <windows.h>

#include <cctype>
#include <filesystem>

#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "runtime/module_name.h"

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 can be.
std::string same_case(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ModuleCopies::ModuleCopies(const PanelFile& file, const std::string& modules_dir)
{
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) throw HostError("panelhost: no temporary folder for the module copies: " + ec.message());
    // A folder per set of copies: a restart makes its own before the old
    // panel lets go of the old.
    static unsigned sets = 0;
    folder_ = utf8_of(temp / ("panelhost-view-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(sets++)));
    fs::remove_all(path_of(folder_), ec);
    const std::string dir = !modules_dir.empty() ? modules_dir : directory_of(file.path);
    for (const PanelGaugeLine& line : file.gauges) {
        // Only what the panel would open: a plain name in the folder.
        std::string why;
        if (!plain_module_name(line.module, why)) continue;
        const std::string path = dir.empty() ? line.module : dir + "/" + line.module;
        if (!module_path_allowed(path, why)) continue;
        if (!module_file_exists(path)) {
            throw HostError(file.where(line.line) + ": module file " + escape_input(line.module) + " not found" +
                            (dir.empty() ? std::string() : " in " + escape_input(dir, 120)));
        }
        bool known = false;
        for (const Entry& e : modules_) known = known || same_case(e.original) == same_case(path);
        if (known) continue;
        Entry e;
        e.original = path;
        // Told starts as the file loaded, not as a missing file's blank
        // stamp, so a file deleted first is still told.
        e.loaded = e.seen = e.told = stamp_of(path);
        modules_.push_back(e);
        try {
            copy(path);
        } catch (const HostError& error) {
            throw HostError(file.where(line.line) + ": " + error.what());
        }
    }
}

ModuleCopies::~ModuleCopies()
{
    std::error_code ec;
    fs::remove_all(path_of(folder_), ec);
}

ModuleCopies::Stamp ModuleCopies::stamp_of(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide_of(path).c_str(), GetFileExInfoStandard, &data)) return {};
    Stamp s;
    s.present = true;
    s.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    s.time = (int64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    s.size = (uintmax_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return s;
}

// Each generation of copies in a folder of its own, so a copy keeps the
// original's file name (the name every message gives).
std::string ModuleCopies::copy(const std::string& original)
{
    const std::string to = folder_ + "/" + std::to_string(generation_) + "/" + file_name_of(original);
    std::error_code ec;
    fs::create_directories(path_of(folder_ + "/" + std::to_string(generation_)), ec);
    if (!ec) fs::copy_file(path_of(original), path_of(to), fs::copy_options::overwrite_existing, ec);
    if (ec) throw HostError(file_name_of(original) + ": cannot make a private copy in " + folder_ + ": " + ec.message());
    return to;
}

std::vector<ModuleCopies::Change> ModuleCopies::poll()
{
    std::vector<Change> changes;
    for (size_t i = 0; i < modules_.size(); ++i) {
        Entry& e = modules_[i];
        const Stamp now = stamp_of(e.original);
        const bool steady = now == e.seen;
        e.seen = now;
        if (!steady || now == e.loaded || now == e.told) continue;
        const char* problem = !now.present ? "is missing" : now.folder ? "is a folder" : now.size == 0 ? "is empty" : nullptr;
        if (problem) {
            changes.push_back({i, "", problem});
            e.told = now;
            continue;
        }
        ++generation_;
        try {
            changes.push_back({i, copy(e.original), ""});
            // A problem told before the reload is told again if it comes back.
            e.loaded = e.told = now;
        } catch (const HostError& error) {
            // Locked or unreadable: told once, tried again when it changes.
            const std::string what = error.what();
            const size_t colon = what.find(": ");
            changes.push_back({i, "", "cannot be read" + (colon == std::string::npos ? "" : what.substr(colon))});
            e.told = now;
        }
    }
    return changes;
}

void ModuleCopies::release(const std::string& copy)
{
    std::error_code ec;
    fs::remove(path_of(copy), ec);
    fs::remove(path_of(copy).parent_path(), ec);  // only when empty
}
