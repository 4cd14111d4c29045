/*
 * Keeps the simulator variables and the key events sent, and ties ModuleVar records to the
 * variables. Binding hands a record the address of its map entry, and refreshing binds first when
 * the record's type is not the bound one. The parsing functions turn text into tokens and values,
 * and write each out only once it has parsed.
 */
#include "runtime/variables.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

double Variables::get(uint32_t token) const
{
    auto it = values_.find(token);
    return it == values_.end() ? 0.0 : it->second;
}

void Variables::set(uint32_t token, double value)
{
    values_[token] = value;
}

// A missing token gets an entry here, starting at 0. Map entries do not move when others are
// added, so a var_ptr handed out earlier still points at its variable.
double* Variables::cell(uint32_t token)
{
    return &values_[token];
}

void Variables::send_key_event(uint32_t id, uint32_t value)
{
    KeyEvent event{id, value};
    events_.push_back(event);
    if (key_event_sink) {
        key_event_sink(event);
    }
}

void bind_var(ModuleVar& var, Variables& variables)
{
    double* cell = variables.cell(var.var_id);
    var.var_ptr = cell;
    var.var_type = var_type_bound_f64;
    var.var_old = var.var_value;
    var.var_value = *cell;
}

void refresh_var(ModuleVar& var, Variables& variables)
{
    if (var.var_type != var_type_bound_f64) {
        bind_var(var, variables);
        return;
    }
    var.var_old = var.var_value;
    var.var_value = variables.get(var.var_id);
}

void unbind_var(ModuleVar& var)
{
    var.var_ptr = nullptr;
    var.var_type = 0;
}

bool parse_token(const std::string& text, uint32_t& token)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    // A leading zero alone stays decimal, so 010 is 10. A bare 0x is too short to count as hex;
    // the decimal read then stops at the x and fails.
    bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, is_hex ? 16 : 10);
    if (errno != 0 || *end != 0 || end == text.c_str() || v > 0xFFFFFFFFull) {
        return false;
    }
    token = static_cast<uint32_t>(v);
    return true;
}

bool parse_value(const std::string& text, double& value)
{
    if (text.empty() || text.find_first_of("xXpP ") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != 0 || end == text.c_str()) {
        return false;
    }
    value = v;
    return true;
}

bool parse_assignment(const std::string& text, uint32_t& token, double& value)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    return parse_token(text.substr(0, eq), token) && parse_value(text.substr(eq + 1), value);
}
