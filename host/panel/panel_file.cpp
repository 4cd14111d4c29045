/*
 * Parses the text of a panel file, one [panel] section of KEY=VALUE lines, into a PanelFile. A
 * fault in a line is thrown as a HostError, caught in the same loop and added to a FileErrors
 * list, so the lines after it are still read. Faults of the file as a whole are looked for after
 * the last line. The overloads that take a list return what could be read and leave raising the
 * faults to the caller; parse_panel without a list raises them before it returns.
 */
#include "panel/panel_file.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/input_file.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/text_lines.h"

namespace {

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split_commas(const std::string& s)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, ',')) parts.push_back(trim(part));
    // getline yields no empty part after a last comma. Adding it makes "10,20," three parts, so a
    // size written that way is refused instead of passing as two.
    if (!s.empty() && s.back() == ',') parts.push_back("");
    return parts;
}

bool parse_int(const std::string& text, int& value)
{
    // A million either way keeps sums such as x + width far from overflowing an int.
    return parse_whole(text, -1000000, 1000000, value);
}

bool is_gauge_key(const std::string& key)
{
    // Asks for at least two digits: gauge01 is a key, gauge1 is not. The key must already be in
    // lower case.
    if (key.size() < 7 || key.compare(0, 5, "gauge") != 0) return false;
    for (size_t i = 5; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) return false;
    }
    return true;
}

}  // namespace

std::string PanelFile::where(int line) const
{
    return path + ":" + std::to_string(line);
}

// Accepts either slash. A bare file name gives an empty string.
std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

PanelFile parse_panel(const std::string& text, const std::string& path)
{
    FileErrors errors;
    PanelFile panel = parse_panel(text, path, errors);
    errors.raise();
    return panel;
}

PanelFile parse_panel(const std::string& text, const std::string& path, FileErrors& errors)
{
    PanelFile panel;
    panel.path = path;
    int number = 0;
    bool in_panel = false, seen_section = false, seen_size = false, in_unknown = false;
    std::map<std::string, int> seen;  // key -> line
    // Takes number by reference, so each fault names the line being read. It returns the error and
    // leaves the throw to the caller.
    auto bad = [&](const std::string& what) { return HostError(panel.where(number) + ": " + what); };
    // Gauge names hold neither ';' nor '#': everything after them is a comment.
    const size_t faults_before = errors.count();
    for (const TextLine& l : meaningful_lines(text)) {
        number = l.number;
        const std::string& line = l.text;
        try {
            // front() and back() need a line that is not empty; meaningful_lines has to supply
            // that.
            if (line.front() == '[') {
                if (line.back() != ']') throw bad("malformed section line " + quote_input(line));
                std::string name = lower(trim(line.substr(1, line.size() - 2)));
                if (name != "panel") {
                    // Set before the throw, so the KEY=VALUE lines of this section are passed over
                    // and not each reported.
                    in_unknown = true;
                    throw bad("unknown section [" + escape_input(name) + "] (expected [panel])");
                }
                // The throw leaves the flags alone: lines under a second [panel] are read as part
                // of the first, unless an unknown section came between.
                if (seen_section) throw bad("second [panel] section");
                in_panel = seen_section = true;
                in_unknown = false;
                continue;
            }
            size_t eq = line.find('=');
            // Tested before in_unknown, so a line without '=' is reported in an unknown section
            // too.
            if (eq == std::string::npos) throw bad("malformed line " + quote_input(line) + " (expected KEY=VALUE)");
            if (in_unknown) continue;  // its section was reported
            if (!in_panel) throw bad(quote_input(line) + " before the [panel] section");
            std::string key = lower(trim(line.substr(0, eq)));
            std::string value = trim(line.substr(eq + 1));
            if (auto it = seen.find(key); it != seen.end()) {
                throw bad("key " + quote_input(key) + " given again (first on line " + std::to_string(it->second) + ")");
            }
            // Noted before the value is checked, so a repeat is reported even if the first value
            // was malformed. Keys are in lower case here: Size and size are the same.
            seen[key] = number;
            std::vector<std::string> parts = split_commas(value);
            if (key == "size") {
                // parse_int writes straight into panel, so a refused size may leave numbers
                // behind; seen_size stays false and marks them as not to be used.
                if (parts.size() != 2 || !parse_int(parts[0], panel.width) || !parse_int(parts[1], panel.height) ||
                    panel.width < 1 || panel.height < 1 || panel.width > 8192 || panel.height > 8192) {
                    throw bad("malformed size " + quote_input(value) + " (expected WIDTH,HEIGHT in pixels, 1 to 8192)");
                }
                seen_size = true;
            } else if (key == "background_color") {
                int rgb[3];
                if (parts.size() != 3 || !parse_int(parts[0], rgb[0]) || !parse_int(parts[1], rgb[1]) ||
                    !parse_int(parts[2], rgb[2]) || rgb[0] < 0 || rgb[0] > 255 || rgb[1] < 0 || rgb[1] > 255 ||
                    rgb[2] < 0 || rgb[2] > 255) {
                    throw bad("malformed background_color " + quote_input(value) + " (expected R,G,B, each 0 to 255)");
                }
                // Opaque alpha on top, then red, green and blue: 255,128,0 becomes 0xFFFF8000.
                panel.background = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
            } else if (key == "pixels_per_mm") {
                char* end = nullptr;
                double v = std::strtod(value.c_str(), &end);
                // *end refuses anything after the number, and the negated range test refuses NaN
                // too, for which every comparison is false.
                if (value.empty() || *end || !(v >= 0.1 && v <= 100.0)) {
                    throw bad("malformed pixels_per_mm " + quote_input(value) + " (expected 0.1 to 100)");
                }
                panel.pixels_per_mm = v;
            } else if (is_gauge_key(key)) {
                PanelGaugeLine g;
                g.key = key;
                g.line = number;
                // Looked for in the first part only. An empty value gives no parts at all, hence
                // the guard; the count check below then refuses the line.
                size_t bang = parts.empty() ? std::string::npos : parts[0].find('!');
                if (parts.size() < 3 || parts.size() > 4) {
                    throw bad("malformed gauge line " + quote_input(value) + " (expected MODULE[!GAUGE NAME], X, Y[, WIDTH])");
                }
                // Without "!": the module's one gauge.
                g.module = trim(parts[0].substr(0, bang));
                g.gauge = bang == std::string::npos ? std::string() : trim(parts[0].substr(bang + 1));
                if (g.module.empty()) throw bad("gauge line without a module file before '!'");
                if (bang != std::string::npos && g.gauge.empty()) throw bad("gauge line without a gauge name after '!'");
                g.module = module_file_name(g.module);
                if (!parse_int(parts[1], g.x) || !parse_int(parts[2], g.y)) {
                    throw bad("malformed position " + quote_input(parts[1] + ", " + parts[2]) + " (expected whole panel pixels)");
                }
                // A written width must be at least 1, because Panel::place takes 0 to mean that
                // the line gave none.
                if (parts.size() == 4 && lower(parts[3]) == "natural") {
                    g.natural = true;
                } else if (parts.size() == 4 && (!parse_int(parts[3], g.width) || g.width < 1)) {
                    throw bad("malformed width " + quote_input(parts[3]) +
                              " (expected a positive number of panel pixels, or natural for the bitmap's own width)");
                }
                // Reached only when the whole line is right, so no half-filled gauge gets into the
                // list.
                panel.gauges.push_back(g);
            } else {
                throw bad("unknown key " + quote_input(key) + " (size, background_color, pixels_per_mm or gaugeNN)");
            }
        } catch (const HostError& e) {
            errors.add(e.what());
        }
    }
    // Faults of the whole file only when its lines are right: a misplaced
    // or malformed size line is reported once.
    const bool lines_right = errors.count() == faults_before;
    // The count is compared with faults_before because the caller's list may already hold faults.
    // The empty branch keeps the checks below from adding to a line's fault.
    if (!lines_right) {
    } else if (!seen_section) {
        errors.add(path + ": no [panel] section");
    } else if (!seen_size) {
        errors.add(path + ": the [panel] section has no size=WIDTH,HEIGHT");
    }
    // Said only when nothing else is wrong, since a faulty line may have been the gauge line.
    if (panel.gauges.empty() && errors.count() == faults_before) errors.add(path + ": the panel has no gauge lines");
    // Without a size no place can be checked against the panel.
    if (!seen_size) panel.gauges.clear();
    return panel;
}

PanelFile read_panel_file(const std::string& path)
{
    return parse_panel(read_input_file(path, "panel file", max_panel_file), path);
}

// For a caller such as Panel::load, which lets module and layout faults join the same list before
// it is raised.
PanelFile read_panel_file(const std::string& path, FileErrors& errors)
{
    return parse_panel(read_input_file(path, "panel file", max_panel_file), path, errors);
}
