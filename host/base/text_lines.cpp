#include "base/text_lines.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/error.h"

std::vector<TextLine> meaningful_lines(const std::string& text)
{
    std::vector<TextLine> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A UTF-8 byte order mark, as some editors write, is no text.
        if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        const size_t cut = raw.find_first_of("#;");
        // The cut comes before the trim: "a = 1 ; note" is left as "a = 1", and a line holding
        // only a comment becomes empty and is dropped.
        std::string line = trim(cut == std::string::npos ? raw : raw.substr(0, cut));
        if (!line.empty()) lines.push_back({number, std::move(line)});
    }
    return lines;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool parse_whole(const std::string& text, long low, long high, int& value)
{
    if (text.empty()) return false;
    // strtol reports overflow through errno but never clears it. end stops at the first character
    // not used, so "12x" fails on the x. low and high must lie within int for the cast below.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}
