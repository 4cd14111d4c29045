#include "base/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string json_quoted(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not test as below 0x20; they are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void Json::before_value()
{
    // The key already wrote any comma and cleared the level's first flag, so its value adds
    // nothing.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!levels_.empty()) {
        if (!levels_.back().first) text_ += ",";
        levels_.back().first = false;
    }
}

Json& Json::object()
{
    before_value();
    text_ += "{";
    // Pushed only after before_value has settled the comma in the enclosing level.
    levels_.push_back({'}', true});
    return *this;
}

Json& Json::array()
{
    before_value();
    text_ += "[";
    levels_.push_back({']', true});
    return *this;
}

Json& Json::end()
{
    if (!levels_.empty()) {
        text_ += levels_.back().close;
        levels_.pop_back();
    }
    return *this;
}

Json& Json::key(std::string_view name)
{
    before_value();
    text_ += json_quoted(name) + ":";
    after_key_ = true;
    return *this;
}

Json& Json::value(std::string_view text)
{
    before_value();
    text_ += json_quoted(text);
    return *this;
}

Json& Json::value(double number)
{
    // Must come before before_value, since null() calls it too and a second call could add a stray
    // comma.
    if (!std::isfinite(number)) return null();
    before_value();
    char text[40];
    // Keeps whole numbers free of exponents: the loop below would write 100000 as 1e+05.
    if (number == std::floor(number) && std::fabs(number) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", number);
        text_ += text;
        return *this;
    }
    // Seventeen digits always read back as the same double, so this is the fallback; 0.1 already
    // succeeds at precision 1.
    std::snprintf(text, sizeof text, "%.17g", number);
    // The shortest form that reads back the same.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, number);
        if (std::strtod(shorter, nullptr) == number) {
            text_ += shorter;
            return *this;
        }
    }
    text_ += text;
    return *this;
}

Json& Json::value(int64_t number)
{
    before_value();
    text_ += std::to_string(number);
    return *this;
}

Json& Json::value(uint64_t number)
{
    before_value();
    text_ += std::to_string(number);
    return *this;
}

Json& Json::value(bool truth)
{
    before_value();
    text_ += truth ? "true" : "false";
    return *this;
}

Json& Json::null()
{
    before_value();
    text_ += "null";
    return *this;
}
