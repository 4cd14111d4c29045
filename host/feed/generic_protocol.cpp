/*
 * Reads a protocol file by searching its text for tags, without building a tree. Comments are
 * blanked first, then read_block takes the output block, which must be there, and the input block,
 * which may be absent. Within a block it reads the separators and then the chunks in file order,
 * since a field's place in the list is its place in the packet. Offsets stay those of the raw file
 * throughout, so Reader can turn any of them into a line number for a fault.
 */
#include "feed/generic_protocol.h"

#include <algorithm>
#include <set>

#include "base/input_file.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/text_lines.h"

namespace {

// Holds references only: the path and the blanked text must outlive it.
struct Reader {
    const std::string& path;
    const std::string& text;

    // Counted on from the offset asked last, so that the chunks, asked in
    // file order, cost one pass over the file and not one each.
    mutable size_t counted_to = 0;
    // The line that counted_to lies on, counted from 1; the two only change together.
    mutable int line = 1;
    int line_at(size_t offset) const
    {
        offset = std::min(offset, text.size());
        if (offset < counted_to) {
            counted_to = 0;
            line = 1;
        }
        line += static_cast<int>(std::count(text.begin() + counted_to, text.begin() + offset, '\n'));
        counted_to = offset;
        return line;
    }
    HostError fault_at(size_t offset, const std::string& what) const
    {
        return HostError(escape_input(path, 200) + ":" + std::to_string(line_at(offset)) + ": " + what);
    }
};

// Comments blanked out, so offsets (and line numbers) stay where they were.
std::string without_comments(const std::string& text)
{
    std::string s = text;
    for (size_t a = s.find("<!--"); a != std::string::npos; a = s.find("<!--", a)) {
        const size_t b = s.find("-->", a + 4);
        // A comment that is never closed runs to the end of the file.
        const size_t end = b == std::string::npos ? s.size() : b + 3;
        for (size_t i = a; i < end; ++i) {
            // Newlines are kept, or the line numbers after a comment of several lines would be too
            // low.
            if (s[i] != '\n') s[i] = ' ';
        }
        a = end;
    }
    return s;
}

// Each entity is replaced once and its result is not looked at again, so "&amp;lt;" gives "&lt;"
// and not "<". An ampersand that starts none of the five stays as it is.
std::string unescaped(const std::string& s)
{
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        for (auto [name, c] : entities) {
            if (s.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += c;
                i += std::char_traits<char>::length(name);
                done = true;
                break;
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

// The text of the first <tag>...</tag> within [from, to), or npos when absent.
size_t find_element(const std::string& s, const std::string& tag, size_t from, size_t to, std::string* inner,
                    size_t* end = nullptr)
{
    // Only the bare tag matches, not one with attributes. The first closing tag after it ends the
    // element, so an element nested in another of the same name would be cut short.
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t a = s.find(open, from);
    if (a == std::string::npos || a >= to) return std::string::npos;
    const size_t b = s.find(close, a);
    if (b == std::string::npos || b > to) return std::string::npos;
    if (inner) *inner = s.substr(a + open.size(), b - a - open.size());
    if (end) *end = b + close.size();
    return a;
}

// The generic protocol's separator keywords, or the text itself.
std::string separator(const std::string& written)
{
    static const std::pair<const char*, const char*> names[] = {
        {"newline", "\n"}, {"tab", "\t"}, {"formfeed", "\f"}, {"carriagereturn", "\r"}, {"verticaltab", "\v"}};
    for (auto [name, text] : names) {
        if (written == name) return text;
    }
    // No keyword matched: backslash escapes are worked out, an unknown one gives the character
    // itself, and a backslash at the very end stays.
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 1 < written.size()) {
            const char c = written[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'f' ? '\f' : c == 'v' ? '\v' : c;
        } else {
            out += written[i];
        }
    }
    return out;
}

}  // namespace

int GenericProtocol::field_of(const std::string& node) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].node == node) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// One <output> or <input> block; false when the file has none.
bool read_block(const Reader& r, const std::string& tag, ProtocolBlock& block)
{
    // All searches below are bounded by at and end, so one block cannot pick up another's
    // separators or chunks.
    const std::string& s = r.text;
    std::string inner, value;
    size_t end = 0;
    const size_t at = find_element(s, tag, 0, s.size(), &inner, &end);
    if (at == std::string::npos) return false;
    if (find_element(s, "binary_mode", at, end, &value) != std::string::npos && trim(value) == "true") {
        throw r.fault_at(at, "a binary " + tag + " block: the feed speaks the text form");
    }
    if (find_element(s, "var_separator", at, end, &value) != std::string::npos) block.var_separator = separator(unescaped(value));
    if (find_element(s, "line_separator", at, end, &value) != std::string::npos) block.line_separator = separator(unescaped(value));
    // Only the separator between fields is required; line_separator may stay empty.
    if (block.var_separator.empty()) throw r.fault_at(at, "no <var_separator> in <" + tag + ">: the fields could not be told apart");
    std::string chunk;
    size_t chunk_end = 0;
    std::set<std::string> nodes;
    // chunk_end is passed by value as the start and by pointer as the result, so each search
    // begins just after the last chunk found.
    for (size_t c = find_element(s, "chunk", at, end, &chunk, &chunk_end); c != std::string::npos;
         c = find_element(s, "chunk", chunk_end, end, &chunk, &chunk_end)) {
        ProtocolField f;
        f.line = r.line_at(c);
        std::string node;
        if (find_element(chunk, "node", 0, chunk.size(), &node) != std::string::npos) f.node = trim(unescaped(node));
        // Constant chunks have no node and may repeat; a named node may appear once, so that
        // looking it up by name has one answer.
        if (!f.node.empty() && !nodes.insert(f.node).second) {
            throw r.fault_at(c, "node " + quote_input(f.node) + " twice in <" + tag + ">");
        }
        block.fields.push_back(f);
    }
    if (block.fields.empty()) throw r.fault_at(at, "an <" + tag + "> block without chunks");
    return true;
}

}  // namespace

GenericProtocol parse_generic_protocol(const std::string& path, const std::string& raw)
{
    const std::string s = without_comments(raw);
    const Reader r{path, s};
    GenericProtocol p;
    p.path = path;
    ProtocolBlock output;
    // There is no block to point at, so the fault names the end of the file.
    if (!read_block(r, "output", output)) throw r.fault_at(s.size(), "no <output> block: nothing the feed could receive");
    p.fields = std::move(output.fields);
    p.var_separator = output.var_separator;
    p.line_separator = output.line_separator;
    // The result is dropped because the input block is optional, but one that is there and faulty
    // still throws.
    read_block(r, "input", p.input);
    return p;
}

GenericProtocol read_generic_protocol(const std::string& path)
{
    return parse_generic_protocol(path, read_input_file(path, "protocol file", max_protocol_file));
}
