#include "commands/progress.h"

#include <windows.h>

#include <iostream>

namespace {

std::function<void(const std::string&)>& parent_sink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void show_progress_through(std::function<void(const std::string&)> sink)
{
    parent_sink() = std::move(sink);
}

Progress::Progress(std::ostream& stream) : stream_(stream)
{
    // A supervised child hands it to the parent, whatever stream its
    // command writes errors to.
    if (parent_sink()) {
        enabled_ = to_parent_ = true;
        return;
    }
    // Only the process's own error stream can be a terminal.
    if (&stream != &std::cerr) return;
    const DWORD type = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
    enabled_ = type == FILE_TYPE_CHAR;
}

void Progress::put(const std::string& line)
{
    if (to_parent_) {
        parent_sink()(line);
        width_ = line.size();
        return;
    }
    std::string text = "\r" + line;
    if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
    width_ = line.size();
    stream_ << text << std::flush;
}

void Progress::done()
{
    if (!enabled_ || width_ == 0) return;
    if (to_parent_) {
        parent_sink()("");
        width_ = 0;
        return;
    }
    stream_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
    width_ = 0;
}
