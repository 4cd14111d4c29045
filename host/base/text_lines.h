// Line-oriented text files, as panel and scenario files are written: '#'
// and ';' start a comment, blank lines do not count, and a fault is one
// line "FILE:LINE: fault".
#pragma once

#include <string>
#include <vector>

struct TextLine {
    int number = 0;    // from 1, as an editor counts
    std::string text;  // comment cut off, no CR, trimmed; never empty
};

// The lines that say something.
std::vector<TextLine> meaningful_lines(const std::string& text);

// Without white space at either end.
std::string trim(const std::string& s);

// A decimal whole number from low to high, nothing else; value untouched otherwise.
bool parse_whole(const std::string& text, long low, long high, int& value);
