/*
 * Keeps a feed's packets as lines of text and reads them back for a replay. FeedRecorder writes
 * the fields line when it is built, then one stamped and escaped line for each packet, counting
 * bytes against its limit as it goes. read_recording goes the other way and checks as it reads:
 * one fields line ahead of the packets, and times that do not go back. The local escaping pair are
 * inverses, which keeps a packet with line breaks inside it on one line.
 */
#include "feed/feed_recording.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/error_line.h"
#include "base/input_file.h"
#include "base/error.h"
#include "base/printed.h"
#include "base/text_lines.h"

namespace {

// The backslash is escaped as well, so a packet that really holds a backslash and an n is not read
// back as a newline.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescaped(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // Steps onto the character after the backslash; a text that ends in a lone backslash is
        // refused here.
        if (++i >= s.size()) return false;
        const char c = s[i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == '\\') out += '\\';
        else return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> field_nodes(const GenericProtocol& protocol)
{
    std::vector<std::string> nodes;
    for (const ProtocolField& f : protocol.fields) nodes.push_back(f.node);
    return nodes;
}

Recording read_recording(const std::string& path)
{
    Recording r;
    r.path = path;
    std::istringstream in(read_input_file(path, "recording", max_recording_file));
    int number = 0;
    bool have_fields = false;
    // Holds number by reference, so a fault names the line being read when it is thrown.
    auto bad = [&](const std::string& what) { return HostError(escape_input(path, 200) + ":" + std::to_string(number) + ": " + what); };
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 7, "fields ") == 0) {
            if (have_fields) throw bad("a second fields line");
            // Every field, a constant chunk's empty one included.
            const std::string list = line.substr(7);
            // The last name has no comma after it, so the loop ends from inside: "a,,b" gives "a",
            // "" and "b".
            for (size_t at = 0;;) {
                const size_t comma = list.find(',', at);
                r.fields.push_back(trim(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            have_fields = true;
            continue;
        }
        if (!have_fields) throw bad("a packet before the fields line");
        const size_t space = line.find(' ');
        char* end = nullptr;
        const std::string stamp = line.substr(0, space);
        const double t = std::strtod(stamp.c_str(), &end);
        // An empty stamp needs its own test, since strtod then stops at the terminator just as it
        // does after a whole number. The missing space has to be caught before the substr below,
        // where npos + 1 would wrap to 0 and take the whole line as the packet.
        if (space == std::string::npos || stamp.empty() || *end || !std::isfinite(t) || t < 0) {
            throw bad("expected: SECONDS PACKET");
        }
        // Equal times pass: stamps have three decimals, so packets under a millisecond apart can
        // share one.
        if (!r.packets.empty() && t < r.packets.back().time) throw bad("time goes back");
        Recording::Packet p{t, {}};
        if (!unescaped(line.substr(space + 1), p.text)) throw bad("a backslash that is not \\n, \\r, \\t or \\\\");
        r.packets.push_back(std::move(p));
    }
    if (!have_fields) throw HostError(escape_input(path, 200) + ": not a feed recording (no fields line)");
    if (r.packets.empty()) throw HostError(escape_input(path, 200) + ": a recording without packets");
    return r;
}

FeedRecorder::FeedRecorder(const std::string& path, const GenericProtocol& protocol, size_t limit)
    : path_(path), file_(path), limit_(limit), line_end_(protocol.line_separator), out_(file_.out())
{
    std::string head = "# panelhost feed recording: seconds from the first packet, then the packet as received\n";
    std::string list;
    for (const ProtocolField& f : protocol.fields) list += (list.empty() ? "" : ",") + f.node;
    head += "fields " + list + "\n";
    out_ << head;
    bytes_ = head.size();
}

bool FeedRecorder::write(double time, const std::string& packet)
{
    // Once full, it stays full: a shorter packet that would still fit must not follow a gap.
    if (full_) return false;
    if (packets_ == 0) first_ = time;
    std::string text = packet;
    if (!line_end_.empty() && text.size() >= line_end_.size() &&
        text.compare(text.size() - line_end_.size(), line_end_.size(), line_end_) == 0) {
        text.resize(text.size() - line_end_.size());
    }
    const std::string line = printed("%.3f ", time - first_) + escaped(text) + "\n";
    // Never past what a replay reads back.
    if (bytes_ + line.size() > limit_) {
        full_ = true;
        return false;
    }
    ++packets_;
    bytes_ += line.size();
    out_ << line;
    out_.flush();
    return true;
}

bool FeedRecorder::commit(std::string& fault)
{
    return file_.commit(fault);
}
