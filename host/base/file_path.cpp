/*
 * Converts paths between UTF-8 and UTF-16 and decides which of them may be opened as files. System
 * calls that take a path get it through wide_of, so names beyond ASCII do not depend on the code
 * page. The checks go from the text of the name to the attributes on disk, and same_file runs them
 * on both paths before it opens either.
 */
#include "base/file_path.h"

#include <windows.h>

#include <cctype>

#include "base/error.h"

namespace {

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

DWORD attributes_of(const std::string& path)
{
    return GetFileAttributesW(wide_of(path).c_str());
}

}  // namespace

std::string file_name_of(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring wide_of(const std::string& utf8)
{
    if (utf8.empty()) return {};
    // The strict flag makes a bad byte fail the whole call with 0 instead of being replaced, which
    // leads to the fallback below. This first call only measures.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n > 0) {
        std::wstring w(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), w.data(), n);
        return w;
    }
    // Not UTF-8: each byte as the character of that number.
    std::wstring w;
    // The lone byte 0xE9, for example, becomes U+00E9.
    for (unsigned char c : utf8) w += wchar_t(c);
    return w;
}

std::string utf8_of(const std::wstring& wide)
{
    if (wide.empty()) return {};
    // With no flags set, an unpaired surrogate becomes U+FFFD instead of failing the call, so such
    // a name does not survive the round trip.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::filesystem::path path_of(const std::string& utf8)
{
    return std::filesystem::path(wide_of(utf8));
}

std::string utf8_of(const std::filesystem::path& path)
{
    return utf8_of(path.wstring());
}

bool is_device_name(const std::string& file_name)
{
    // Windows ignores the extension and trailing spaces and dots: "aux.gau"
    // and "NUL ." are devices too.
    std::string stem = upper(file_name.substr(0, file_name.find('.')));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    // The whole stem must match: "nul.txt" is caught, "nullify.txt" is not.
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (stem == device) return true;
    }
    // COM and LPT with a digit, or a superscript one (in the ANSI code page
    // or in UTF-8).
    if (stem.size() >= 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
        const std::string d = stem.substr(3);
        // "COM1" leaves one byte and matches, as does "COM0"; "COM10" leaves two, which match none
        // of the UTF-8 superscripts below.
        if (d.size() == 1) {
            const unsigned char c = static_cast<unsigned char>(d[0]);
            return std::isdigit(c) || c == 0xB9 || c == 0xB2 || c == 0xB3;
        }
        return d == "\xC2\xB9" || d == "\xC2\xB2" || d == "\xC2\xB3";
    }
    return false;
}

bool file_path_allowed(const std::string& path, std::string& fault)
{
    // rfind with position 0 matches at the start only. This test comes before the attribute query,
    // so a path with such a prefix is not handed to the system here.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0 || path.rfind("//./", 0) == 0 ||
        path.rfind("//?/", 0) == 0) {
        return refused(fault, "is a device path, not a file");
    }
    if (is_device_name(file_name_of(path))) {
        return refused(fault, "is a device name, not a file");
    }
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Wine answers so for a Linux device or pipe, which is there.
        if (GetLastError() == ERROR_INVALID_PARAMETER) return refused(fault, "is a device or a pipe, not a file");
        return true;  // the caller says it is not there
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return refused(fault, "is a folder, not a file");
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        return refused(fault, "is a device, not a file");
    }
    return true;
}

bool regular_file_exists(const std::string& path)
{
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool same_file(const std::string& a, const std::string& b)
{
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks for metadata only, and full sharing lets the open succeed while others
        // hold the file for reading, writing or deletion.
        HANDLE h = CreateFileW(wide_of(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        return ok;
    };
    std::string why;
    // A refused path equals nothing, itself included. A missing file passes this check but then
    // fails to open, so it gives false too.
    if (!file_path_allowed(a, why) || !file_path_allowed(b, why)) return false;
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::string shown_path(const std::string& path)
{
    // "C:\x" and "C:/x" qualify; "C:x", relative and network paths do not and come back as
    // written.
    const bool drive_form = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                            (path[2] == '\\' || path[2] == '/');
    if (!drive_form) return path;
    using UnixName = char*(__cdecl*)(const wchar_t*);
    // Wine's kernel32 exports this routine; on Windows the lookup gives null and the backslash
    // form below is used.
    static const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name) {
        if (char* name = unix_name(wide_of(path).c_str())) {
            std::string shown(name);
            // Wine allocates the name on the process heap and leaves freeing it to the caller.
            HeapFree(GetProcessHeap(), 0, name);
            return shown;
        }
    }
    std::string shown = path;
    for (char& c : shown) {
        if (c == '/') c = '\\';
    }
    return shown;
}
