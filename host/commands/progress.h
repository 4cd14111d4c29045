// Progress of a long run on one line of the terminal, rewritten in place a
// few times a second; nothing at all when the stream is not the terminal
// (a file, a pipe, a test's buffer). Only the process's own std::cerr
// counts as that.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "base/clock.h"

// In a supervised child, whose stderr is a pipe to the parent: progress
// lines go to the parent, which shows them when its own stderr is the
// terminal.
void show_progress_through(std::function<void(const std::string&)> sink);

class Progress {
public:
    explicit Progress(std::ostream& stream);
    ~Progress() { done(); }
    bool shown() const { return enabled_; }
    // The text is built only when it will be shown.
    template <class Text>
    void update(Text text)
    {
        if (!enabled_) return;
        const double now = seconds_now();
        if (now - last_ < 0.25) return;
        last_ = now;
        put(text());
    }
    // Clears the line.
    void done();

private:
    void put(const std::string& line);
    std::ostream& stream_;
    bool enabled_ = false;
    bool to_parent_ = false;
    size_t width_ = 0;
    double last_ = -1e300;  // the first update shows
};
