// Why a file the Windows loader refused is not a 32-bit x86 DLL, read from
// its own headers, so the error names the real fault rather than the
// loader's generic "bad format".
#pragma once

#include <string>

// Empty if the headers look like a 32-bit x86 PE image (the loader refused
// it for another reason) or the file cannot be read.
std::string pe_format_fault(const std::string& path);
