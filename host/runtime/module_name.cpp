#include "runtime/module_name.h"

#include <windows.h>

#include <cctype>

namespace {

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string last_part(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_device_name(const std::string& file_name)
{
    // Windows ignores the extension and trailing spaces and dots: "aux.gau"
    // and "NUL ." are devices too.
    std::string stem = upper(file_name.substr(0, file_name.find('.')));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (stem == device) return true;
    }
    // COM and LPT with a digit, or a superscript one (in the ANSI code page).
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
        const unsigned char d = static_cast<unsigned char>(stem[3]);
        return std::isdigit(d) || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

std::string plain_name_fault(const std::string& name)
{
    if (name.empty()) {
        return "is empty";
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        return "is a path, not a module name (modules are found in the modules folder)";
    }
    if (name.find(':') != std::string::npos) {
        return "names a drive or a stream, not a module";
    }
    if (name == "." || name == ".." || name.find_first_not_of('.') == std::string::npos) {
        return "is a folder, not a module name";
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("<>\"|?*").find(c) != std::string::npos) {
            return "holds a character that no file name may hold";
        }
    }
    if (is_device_name(name)) {
        return "is a device name, not a module";
    }
    return {};
}

std::string module_path_fault(const std::string& path)
{
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0 || path.rfind("//./", 0) == 0 ||
        path.rfind("//?/", 0) == 0) {
        return "is a device path, not a module file";
    }
    if (is_device_name(last_part(path))) {
        return "is a device name, not a module file";
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};  // the caller says it is not there
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return "is a folder, not a module file";
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        return "is a device, not a module file";
    }
    return {};
}

bool module_file_exists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}
