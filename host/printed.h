// printf into a string, for the host's one-line reports and logs.
#pragma once

#include <string>

std::string printed(const char* format, ...);
