#include "runtime/module_name.h"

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
    // The shared rule says "..., not a file"; here it is a module file.
    std::string why = file_path_fault(path);
    if (!why.empty()) why.insert(why.size() - 4, "module ");
    return why;
}

bool module_file_exists(const std::string& path)
{
    return regular_file_exists(path);
}
