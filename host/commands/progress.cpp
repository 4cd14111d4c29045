#include "progress.h"

#include <windows.h>

#include <iostream>

Progress::Progress(std::ostream& stream) : stream_(stream)
{
    // Only the process's own error stream can be a terminal.
    if (&stream != &std::cerr) return;
    const DWORD type = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
    enabled_ = type == FILE_TYPE_CHAR;
}

void Progress::put(const std::string& line)
{
    std::string text = "\r" + line;
    if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
    width_ = line.size();
    stream_ << text << std::flush;
}

void Progress::done()
{
    if (!enabled_ || width_ == 0) return;
    stream_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
    width_ = 0;
}
