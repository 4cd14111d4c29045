/*
 * Puts new gauge positions and widths into the text of a panel file by replacing a few byte
 * ranges. The parser tells which line holds each gauge and what it says now; the helpers here find
 * the same fields again as offsets in the raw text. Edits are gathered first, applied from the end
 * backwards, and the result must parse again before it may replace the file on disk.
 */
#include "panel/panel_file_edit.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/input_file.h"
#include "base/output_folder.h"
#include "base/text_lines.h"
#include "panel/panel_file.h"

namespace {

struct Span {
    size_t begin = 0, end = 0;  // [begin, end) in the whole text
};

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Where line `number` (from 1) starts and ends, its line end left out.
Span line_span(const std::string& text, int number)
{
    size_t at = 0;
    for (int n = 1; n < number; ++n) {
        at = text.find('\n', at);
        // A number past the last line gives an empty span at the end of the text.
        if (at == std::string::npos) return {text.size(), text.size()};
        ++at;
    }
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at && text[end - 1] == '\r') --end;
    return {at, end};
}

// The comma-separated fields of a gauge line's value, each without the
// white space round it, as the parser reads them.
std::vector<Span> value_fields(const std::string& text, const Span& line)
{
    // The caller passes a line that parsed as a gauge line, so it holds an '='. The searches below
    // can run on into later lines, so a hit past the line's end or inside a comment is pulled back
    // to `stop`: "gauge00=m!A, 340, 192 ; old, 5" gives "m!A", "340" and "192".
    const size_t eq = text.find('=', line.begin);
    size_t stop = text.find_first_of("#;", eq);
    if (stop == std::string::npos || stop > line.end) stop = line.end;
    std::vector<Span> fields;
    size_t start = eq + 1;
    while (true) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos || comma > stop) comma = stop;
        Span f{start, comma};
        while (f.begin < f.end && std::isspace(static_cast<unsigned char>(text[f.begin]))) ++f.begin;
        while (f.end > f.begin && std::isspace(static_cast<unsigned char>(text[f.end - 1]))) --f.end;
        fields.push_back(f);
        if (comma == stop) break;
        start = comma + 1;
    }
    return fields;
}

struct Change {
    Span span;
    std::string text;
};

bool write_text(const std::string& path, const void* context)
{
    const std::string& text = *static_cast<const std::string*>(context);
    std::ofstream out(path_of(path), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the stream is tested, so that a failure to flush the last bytes counts as
    // well.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

std::string with_gauge_places(const std::string& text, const std::string& path, const std::vector<GaugePlace>& places)
{
    const PanelFile file = parse_panel(text, path);
    std::vector<Change> changes;
    for (const GaugePlace& place : places) {
        const std::string key = lower(place.key);
        auto it = std::find_if(file.gauges.begin(), file.gauges.end(),
                               [&](const PanelGaugeLine& g) { return g.key == key; });
        if (it == file.gauges.end()) {
            throw HostError(path + ": no line for gauge " + quote_input(place.key) + " (the file changed meanwhile?)");
        }
        const std::vector<Span> fields = value_fields(text, line_span(text, it->line));
        if (fields.size() < 3 || fields.size() > 4) throw HostError(file.where(it->line) + ": not a gauge line as read");
        if (place.x != it->x) changes.push_back({fields[1], std::to_string(place.x)});
        if (place.y != it->y) changes.push_back({fields[2], std::to_string(place.y)});
        // A width of 0 leaves the field alone; any positive one replaces `natural`.
        if (place.width > 0 && (place.width != it->width || it->natural)) {
            if (fields.size() == 4) {
                changes.push_back({fields[3], std::to_string(place.width)});
            } else {
                // An empty span inserts: ", 212" goes right after Y, ahead of any comment.
                changes.push_back({{fields[2].end, fields[2].end}, ", " + std::to_string(place.width)});
            }
        }
    }
    // Spans are offsets into the unedited text, so the last one is replaced first and those before
    // it stay right. For "340, 192" with a new Y and a new width, the width goes in behind 192
    // before 192 itself is replaced.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.span.begin > b.span.begin; });
    std::string edited = text;
    for (const Change& c : changes) edited.replace(c.span.begin, c.span.end - c.span.begin, c.text);

    // A place the file cannot hold (past the parser's range) is refused
    // here, before anything is written.
    parse_panel(edited, path);
    return edited;
}

void save_gauge_places(const std::string& path, const std::vector<GaugePlace>& places)
{
    const std::string edited = with_gauge_places(read_input_file(path, "panel file", max_panel_file), path, places);
    std::string fault;
    if (!replace_file(path, write_text, &edited, fault)) throw HostError(fault);
}
