#include "runtime/module_name.h"

#include "base/error.h"
#include "base/file_path.h"

std::string module_file_name(const std::string& name)
{
    return file_name_of(name).find('.') == std::string::npos ? name + module_extension : name;
}

std::string module_title(const std::string& file)
{
    std::string name = file_name_of(file);
    const size_t n = sizeof module_extension - 1;
    if (name.size() > n && name.compare(name.size() - n, n, module_extension) == 0) name.resize(name.size() - n);
    return name;
}

bool plain_module_name(const std::string& name, std::string& fault)
{
    if (name.empty()) {
        return refused(fault, "is empty");
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        return refused(fault, "is a path, not a module name (modules are found in the modules folder)");
    }
    if (name.find(':') != std::string::npos) {
        return refused(fault, "names a drive or a stream, not a module");
    }
    if (name == "." || name == ".." || name.find_first_not_of('.') == std::string::npos) {
        return refused(fault, "is a folder, not a module name");
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("<>\"|?*").find(c) != std::string::npos) {
            return refused(fault, "holds a character that no file name may hold");
        }
    }
    if (is_device_name(name)) {
        return refused(fault, "is a device name, not a module");
    }
    return true;
}

bool module_path_allowed(const std::string& path, std::string& fault)
{
    if (file_path_allowed(path, fault)) return true;
    // The shared rule says "..., not a file"; here it is a module file.
    fault.insert(fault.size() - 4, "module ");
    return false;
}

bool module_file_exists(const std::string& path)
{
    return regular_file_exists(path);
}
