// What may name a module file. A panel names a module by its file name
// alone, found in the modules folder; a path given on the command line may
// have folders, but nothing may name a device or a folder, which the
// system would open (and a device read from, without end).
#pragma once

#include <string>

#include "base/file_path.h"

// What a module file's name ends in.
inline constexpr const char module_extension[] = ".gau";

// The module file a name stands for: `name` with ".gau" added when its file
// name has no extension ("fallowby" is "fallowby.gau", "a/b.dll" stays).
std::string module_file_name(const std::string& name);

// How a module is called where it is shown: its file name without ".gau".
std::string module_title(const std::string& file);

// True if `name` is a plain file name; otherwise false with why not ("is a
// path", "is a device name", ...), to follow the quoted name.
bool plain_module_name(const std::string& name, std::string& fault);

// True if `path` may be opened as a module file: no device name or device
// path, and, if it exists, a regular file. Otherwise false with why not.
bool module_path_allowed(const std::string& path, std::string& fault);

// True if `path` is there as a regular file (Wine shows a pipe or a device
// as not there at all).
bool module_file_exists(const std::string& path);

