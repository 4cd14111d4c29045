/*
 * Prints the tables of known tokens, events, failure keys and mouse areas, one line per name. When
 * the command line gives a file, that panel is loaded first, and the uses gathered from it add the
 * gauges concerned to each token, event and failure key row. A last section then lists what the
 * panel uses but the tables do not name.
 */
#include "commands/tokens_command.h"

#include <memory>

#include "base/error.h"
#include "base/error_line.h"
#include "commands/options.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    // The separator goes in only once text is non-empty, so {"a", "b"} gives "a, b" and an empty
    // list gives "".
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// "  read by a, b" on a panel, or "  read by no gauge on the panel".
std::string on_panel(const PanelUses* uses, const char* verb, const std::vector<std::string>& names)
{
    // Null means no panel was given, so the row gets no suffix; an empty list means a panel was
    // searched and nothing matched, which is said in words.
    if (!uses) return "";
    return std::string("; ") + verb + " " + (names.empty() ? "no gauge on the panel" : joined(names));
}

}  // namespace

int tokens_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    const std::string panel_path = line.files().empty() ? "" : line.files()[0];
    std::unique_ptr<Panel> panel;
    PanelUses uses;
    if (!panel_path.empty()) {
        try {
            panel = Panel::load(panel_path, modules_folder(line));
            if (line.has("--sizes")) {
                for (size_t i = 0; i < panel->gauges().size(); ++i) out << panel->size_line(static_cast<int>(i)) << "\n";
            }
            uses = uses_of(*panel, true);
        } catch (const HostError& e) {
            // A panel that fails to load ends the command here with status 2, before any table is
            // printed.
            err << e.what() << "\n";
            return 2;
        }
    }
    // The rows below query uses even without a panel; it is then still default-constructed, and
    // on_panel drops the result because u is null.
    const PanelUses* u = panel ? &uses : nullptr;
    out << "tokens: NAME NUMBER (UNIT): RANGE; MEANING" << (u ? "; the gauges of " + panel_path + " that read it" : "")
        << "\n";
    for (const Quantity& q : quantities()) {
        // The temporary string behind c_str() lives until the end of the whole statement, so
        // printed can read it.
        out << printed("  %-20s %-6s", q.name, (q.hex ? hex(q.token) : std::to_string(q.token)).c_str()) << " ("
            << q.unit << "): " << q.range << "; " << q.meaning << on_panel(u, "read by", uses.readers(q.token)) << "\n";
    }
    out << "events: NAME NUMBER: MEANING" << (u ? "; the gauges that send it" : "") << "\n";
    for (const EventName& e : event_names()) {
        out << printed("  %-20s %s", e.name, hex(e.id).c_str()) << ": " << e.meaning
            << on_panel(u, "sent by", uses.senders(e.id)) << "\n";
    }
    out << "failure keys: NAME NUMBER: MEANING" << (u ? "; the gauges that list it" : "") << "\n";
    for (const FailureName& f : failure_names()) {
        out << printed("  %-20s %u", f.name, f.key) << ": " << f.meaning
            << on_panel(u, "listed by", uses.listers(f.key)) << "\n";
    }
    out << "mouse areas: NAME GAUGE AREA: MEANING\n";
    for (const AreaName& a : area_names()) {
        out << printed("  %-20s %s area %d", a.name, a.gauge, a.area) << ": " << a.meaning << "\n";
    }
    if (u) {
        // What the panel uses that has no name yet.
        for (uint32_t t : uses.tokens()) {
            // Given in hex and decimal, since the table above shows a token in either form.
            if (!quantity_of(t)) out << "unnamed token " << hex(t) << " (" << t << ")" << on_panel(u, "read by", uses.readers(t)) << "\n";
        }
        for (uint32_t e : uses.events()) {
            if (!event_of(e)) out << "unnamed event " << hex(e) << on_panel(u, "sent by", uses.senders(e)) << "\n";
        }
        for (uint32_t k : uses.failure_keys()) {
            if (!failure_of(k)) out << "unnamed failure key " << k << on_panel(u, "listed by", uses.listers(k)) << "\n";
        }
    }
    return 0;
}
