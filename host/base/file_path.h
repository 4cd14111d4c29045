// Paths as the host holds them (UTF-8) and as Windows takes them (UTF-16),
// and what may be opened as a file at all: never a device, which the
// system would open and read from without end, nor a folder or a pipe.
#pragma once

#include <filesystem>
#include <string>

// The last part of a path: what follows its last slash or backslash.
std::string file_name_of(const std::string& path);

// UTF-8 to UTF-16 and back; a byte that is no UTF-8 stays one character.
std::wstring wide_of(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);

// A path for std::filesystem and the streams, from UTF-8, and back.
std::filesystem::path path_of(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& path);

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (and the others Windows
// keeps), with or without an extension, any case.
bool is_device_name(const std::string& file_name);

// True if `path` may be opened as a file: no device name or device path,
// and, if it is there, a regular file. Otherwise false with why not, to
// follow the quoted path ("is a device name, not a file").
bool file_path_allowed(const std::string& path, std::string& fault);

// True if `path` is there as a regular file (Wine shows a pipe or a device
// as not there at all).
bool regular_file_exists(const std::string& path);

// The same file, whatever the names: the volume and the file's index.
bool same_file(const std::string& a, const std::string& b);

// A path for a message: as written, unless it is in a drive's form (as the
// modules folder beside panelhost is), which is shown in the host system's
// own form: under Wine the Unix path, never Wine's Z:\\tmp\\...; on Windows
// with backslashes throughout.
std::string shown_path(const std::string& path);
