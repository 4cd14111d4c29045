// Machine-readable output: a JSON text written in order, commas and
// escapes taken care of. Numbers that are not finite become null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Json {
public:
    Json& object();
    Json& array();
    Json& end();  // of the innermost object or array
    Json& key(std::string_view name);
    Json& value(std::string_view text);
    Json& value(const char* text) { return value(std::string_view(text)); }
    Json& value(const std::string& text) { return value(std::string_view(text)); }
    Json& value(double number);
    Json& value(int64_t number);
    Json& value(uint64_t number);
    Json& value(int number) { return value(static_cast<int64_t>(number)); }
    Json& value(long number) { return value(static_cast<int64_t>(number)); }
    Json& value(unsigned number) { return value(static_cast<uint64_t>(number)); }
    Json& value(bool truth);
    Json& null();
    // key, then value.
    template <class T>
    Json& field(std::string_view name, const T& v)
    {
        return key(name).value(v);
    }
    const std::string& text() const { return text_; }

private:
    void before_value();
    std::string text_;
    struct Level {
        char close;  // '}' or ']'
        bool first;  // nothing written in it yet
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// "text" with JSON escapes.
std::string json_quoted(std::string_view text);
