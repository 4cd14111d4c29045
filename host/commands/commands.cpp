#include "commands/commands.h"

#include "commands/bench_panel_command.h"
#include "base/error_line.h"
#include "commands/file_fuzz_command.h"
#include "commands/fuzz_command.h"
#include "base/printed.h"
#include "commands/gauge_commands.h"
#include "commands/panel_commands.h"
#include "commands/soak_command.h"
#include "commands/tokens_command.h"
#include "commands/view_command.h"

namespace {

constexpr Command table[] = {
    {"render",
     "MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--fail KEY]...\n"
     "[--frames N] [--scale S] [--click X,Y]... [--areas] --out OUT.png\n"
     "PANEL.ini [--set TOKEN=VALUE]... [--fail KEY]... [--frames N] [--click X,Y]...\n"
     "[--areas] [--sizes] --out OUT.png\n"
     "(--click in background or panel pixels, one between each two updates;\n"
     " without --frames, until every needle has settled)",
     "draws one gauge, or the whole panel, after its updates", render_command},
    {"inspect", "MODULE.gau | PANEL.ini",
     "prints a module's records and checks their shape; or each gauge of a panel\n"
     "with its place, size, scale, tokens and mouse areas in panel pixels",
     inspect_command},
    {"bench", "MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--frames N] [--json]",
     "measures one gauge's update and draw", bench_command},
    {"fuzz",
     "[MODULE.gau | DIR]... [--calls N] [--seed S] [--set TOKEN=VALUE]... [--json]\n"
     "(without a file: every module in the modules folder beside panelhost;\n"
     " N calls per callback and phase, default 1000000; S default 1)",
     "calls every element callback with hostile values", fuzz_command},
    {"file-fuzz",
     "[PANEL.ini SCENARIO...] [--module-mutants N] [--text-mutants N] [--seed S]\n"
     "[--jobs J] [--call-limit MS] [--run-limit S] [--memory-limit MB] [--keep DIR] [--from CASE]\n"
     "(mutants of every module in the modules folder, and of the panel and\n"
     " scenario files given, each run by panelhost under time limits)",
     "runs panelhost on mutants of its input files and classifies every outcome", file_fuzz_command},
    {"run",
     "PANEL.ini SCENARIO --out DIR [--no-cache] [--sizes]\n"
     "[--feed flightgear[:PORT] | --feed replay:FILE] [--mapping FILE] [--events-port PORT]\n"
     "[--record FILE] [--replay-speed X | max] [--trace FILE]\n"
     "(a live feed: FlightGear sends to UDP 127.0.0.1:PORT, default 5700, and takes the\n"
     " key events on PORT + 1; mapping default feeds/c172p.map; docs/feed.md)",
     "runs a scenario on a panel: snapshots, contact sheet, events", run_command},
    {"bench-panel", "PANEL.ini... [--frames N] [--runs R] [--json] [--sizes]",
     "measures whole panels' frames against writing every panel pixel to memory",
     bench_panel_command},
    {"soak", "PANEL.ini [--frames N] [--seed S] [--draw-every K] [--json] [--sizes]",
     "runs the panel for many frames with random values and clicks", soak_command},
    {"tokens", "[PANEL.ini] [--sizes]",
     "names the quantities, events and failure keys; on a panel, the gauges that use each", tokens_command},
    {"view", "PANEL.ini [--scenario FILE] [--print-places]\n"
     "[--feed flightgear[:PORT] | --feed replay:FILE] [--mapping FILE] [--events-port PORT] [--record FILE]\n"
     "(the feed as in run; its status in the status line)\n"
     "(keys: Space pause, S step, R restart, A mouse areas, Z or +/- zoom, Q quit)",
     "shows the panel live in a window: click, tune, watch, reload rebuilt modules", view_command},
    {"bench-view", "PANEL.ini [--seconds N]",
     "measures the window's CPU time with every needle moving, and click to screen", bench_view_command},
};

}  // namespace

std::span<const Command> commands()
{
    return table;
}

namespace {

// "panelhost NAME ARGUMENTS", further lines indented under the first.
std::string usage_of(const Command& c, const std::string& lead)
{
    std::string head = lead + "panelhost " + c.name + " ";
    const std::string indent(head.size(), ' ');
    std::string text = head;
    for (const char* p = c.arguments; *p; ++p) {
        text += *p;
        if (*p == '\n') text += indent;
    }
    return text + "\n";
}

const Command* find_command(const std::string& name)
{
    for (const Command& c : table) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

const char* common_text =
    "Every command takes --modules DIR (default: the modules folder beside panelhost)\n"
    "and -h or --help. Options are written --name VALUE or --name=VALUE. Tokens,\n"
    "events and failure keys are names (panelhost tokens) or numbers, decimal or 0x hex.\n"
    "Exit status: 0 done, 1 a fault found or an expectation failed, 2 a usage error\n"
    "or a bad input file.\n";

std::string command_help(const Command& c)
{
    return usage_of(c, "usage: ") + "\n" + c.summary + "\n\n" + common_text;
}

}  // namespace

std::string usage_text()
{
    std::string text;
    for (const Command& c : table) text += usage_of(c, text.empty() ? "usage: " : "       ");
    return text;
}

std::string help_text()
{
    std::string text = "panelhost " PANELHOST_VERSION ": loads, runs and draws cockpit gauge modules\n\n" + usage_text() +
                       "       panelhost help [COMMAND]\n       panelhost --version\n"
                       "       panelhost --call-limit SECONDS COMMAND ...   (a module call's time limit, default 10 s)\n"
                       "\ncommands:\n";
    for (const Command& c : table) {
        std::string summary = c.summary;
        const size_t nl = summary.find('\n');
        if (nl != std::string::npos) summary = summary.substr(0, nl) + " ...";
        text += printed("  %-12s ", c.name) + summary + "\n";
    }
    return text + "\n" + common_text;
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << usage_text() << "(panelhost --help for more)\n";
        return 2;
    }
    const std::string& first = args[0];
    if (first == "--version") {
        out << "panelhost " PANELHOST_VERSION "\n";
        return 0;
    }
    if (first == "--help" || first == "-h" || first == "help") {
        if (args.size() > 1 && first == "help") {
            const Command* c = find_command(args[1]);
            if (!c) {
                err << "panelhost: no command " << quote_input(args[1]) << " to help with (panelhost --help lists them)\n";
                return 2;
            }
            out << command_help(*c);
            return 0;
        }
        out << help_text();
        return 0;
    }
    if (const Command* c = find_command(first)) {
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-h" || args[i] == "--help") {
                out << command_help(*c);
                return 0;
            }
        }
        return c->run(args, out, err);
    }
    std::string names;
    for (size_t i = 0; i < std::size(table); ++i) {
        names += i == 0 ? "" : i + 1 == std::size(table) ? " or " : ", ";
        names += table[i].name;
    }
    err << "panelhost: unknown command " << quote_input(first) << " (" << names << "; panelhost --help)\n";
    return 2;
}
