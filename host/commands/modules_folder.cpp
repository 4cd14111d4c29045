#include "commands/modules_folder.h"

#include <windows.h>

#include "base/file_path.h"

std::string default_modules_folder()
{
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    const std::string exe = utf8_of(std::wstring(path, n < MAX_PATH * 2 ? n : 0));
    const size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/modules";
}
