/*
 * Describes the program's commands in one constant table and runs the one named on the command
 * line. The usage lines, the help pages and the list in the unknown-command message are built from
 * that table, so they follow it when a row changes. run_cli puts the command first, answers
 * version and help requests itself, checks the call limit, and then hands the whole argument list
 * to the row's function, whose result becomes the exit status. The table describes options for the
 * reader; the values are parsed by the commands.
 */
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

// Options more than one command takes, each written once.
constexpr OptionSpec set_option{.name = "--set", .value = "TOKEN=VALUE",
                                .meaning = "a token's value, held through every update; TOKEN a name (panelhost tokens) or a number",
                                .repeats = true};
// Shared options are copied into the arrays below, so a change of wording here reaches the help of
// each command that lists them.
constexpr OptionSpec fail_option{.name = "--fail", .value = "KEY",
                                 .meaning = "a failure key set on, a name (panelhost tokens) or a number above 0",
                                 .repeats = true};
constexpr OptionSpec click_option{.name = "--click", .value = "X,Y",
                                  .meaning = "a click in background or panel pixels, one between each two updates",
                                  .repeats = true};
constexpr OptionSpec sizes_option{.name = "--sizes",
                                  .meaning = "first prints each gauge's place, size and scale, one line each"};
constexpr OptionSpec json_option{.name = "--json", .meaning = "the figures as one JSON text on stdout, nothing else"};
// The fallback is text for the help, printed after "default:". It sets nothing by itself, so it
// has to be kept in step with what the command does when the option is absent.
constexpr OptionSpec gauge_option{.name = "--gauge", .value = "NAME",
                                  .meaning = "which of the module's gauges, by its gauge_name",
                                  .fallback = "the module's first gauge"};
constexpr OptionSpec feed_option{.name = "--feed", .value = "SOURCE",
                                 .meaning = "live values: flightgear[:PORT] (UDP on 127.0.0.1) or replay:FILE (a recording)",
                                 .fallback = "no feed; flightgear's port 5700"};
// The mapping, port and record options are listed beside --feed in both run and view, so the two
// commands describe a feed in the same words.
constexpr OptionSpec mapping_option{.name = "--mapping", .value = "FILE",
                                    .meaning = "how the feed's values map onto tokens (docs/feed.md)",
                                    .fallback = "feeds/c172p.map"};
constexpr OptionSpec events_port_option{.name = "--events-port", .value = "PORT",
                                        .meaning = "where FlightGear takes the key events (--feed flightgear only)",
                                        .fallback = "the feed's port + 1"};
constexpr OptionSpec record_option{.name = "--record", .value = "FILE",
                                   .meaning = "records the feed into FILE, to replay it later"};

// The argument arrays give the order in which usage lines show the arguments. A name such as
// MODULE.gau|PANEL.ini is one argument that may be either kind of file.
constexpr ArgumentSpec module_or_panel[] = {
    {"MODULE.gau|PANEL.ini", "a module (a name found in the modules folder, or a path) or a panel file"}};
constexpr ArgumentSpec one_module[] = {{"MODULE.gau", "a module: a name found in the modules folder, or a path"}};
constexpr ArgumentSpec one_panel[] = {{"PANEL.ini", "a panel file"}};
// The two flags are optional, then repeats. With false and true the usage shows "PANEL.ini...": at
// least one file, and more may follow.
constexpr ArgumentSpec panels[] = {{"PANEL.ini", "panel files, each measured in turn", false, true}};
constexpr ArgumentSpec panel_and_scenario[] = {{"PANEL.ini", "a panel file"},
                                               {"SCENARIO", "a scenario file run against it"}};
// Optional without repeats, shown as "[PANEL.ini]": tokens also works with no panel at all.
constexpr ArgumentSpec maybe_panel[] = {{"PANEL.ini", "a panel: which of its gauges use each name", true}};
constexpr ArgumentSpec fuzz_files[] = {
    {"MODULE.gau|DIR", "modules, or folders of them", true, true}};
// Shown as "[PANEL.ini] [SCENARIO...]". The order matters to the reader, since a scenario is run
// on the panel named before it.
constexpr ArgumentSpec file_fuzz_files[] = {
    {"PANEL.ini", "a panel file whose mutants are run (with a scenario)", true},
    {"SCENARIO", "scenario files whose mutants are run on the panel", true, true}};

// --out is marked required, which moves it out of the general "[OPTION]..." and into the usage
// line itself, as "--out OUT.png". Its alias appears in the option list alone.
constexpr OptionSpec render_options[] = {
    {.name = "--out", .value = "OUT.png", .meaning = "the picture written (replaced whole, never half written)",
     .alias = "-o", .required = true},
    gauge_option,
    set_option,
    fail_option,
    click_option,
    {.name = "--frames", .value = "N", .meaning = "updates before the picture (1 to 1000000)",
     .fallback = "until every needle has settled, at most 2000"},
    {.name = "--scale", .value = "S", .meaning = "one gauge drawn S times its background's size (0.05 to 16)",
     .fallback = "1"},
    {.name = "--areas", .meaning = "draws the mouse areas and their labels over the picture"},
    sizes_option,
};
constexpr OptionSpec bench_options[] = {
    gauge_option,
    set_option,
    {.name = "--frames", .value = "N", .meaning = "frames measured (1 to 1000000)", .fallback = "500"},
    json_option,
};
// fuzz and file-fuzz both describe a --seed with default 1, so a run without the option is
// described as repeatable, not as freshly random.
constexpr OptionSpec fuzz_options[] = {
    {.name = "--calls", .value = "N", .meaning = "calls per callback and phase (1 to 10000000000)",
     .fallback = "1000000"},
    {.name = "--seed", .value = "S", .meaning = "the random values' seed, decimal or 0x hex", .fallback = "1"},
    set_option,
    json_option,
};
// The ranges are part of the meaning text and are not checked from here. A changed limit has to be
// changed in the command's parser as well.
constexpr OptionSpec file_fuzz_options[] = {
    {.name = "--module-mutants", .value = "N", .meaning = "mutants of the modules' files (0 to 10000000)",
     .fallback = "10000"},
    {.name = "--text-mutants", .value = "N",
     .meaning = "mutants of the panel and scenario files, half each (0 to 10000000)", .fallback = "2000"},
    {.name = "--seed", .value = "S", .meaning = "the mutations' seed, decimal or 0x hex", .fallback = "1"},
    {.name = "--jobs", .value = "J", .meaning = "runs at a time (1 to 64)", .fallback = "the processors, at most 16"},
    {.name = "--run-limit", .value = "SECONDS", .meaning = "a run taking longer is a hang (1 to 3600)",
     .fallback = "60"},
    {.name = "--memory-limit", .value = "MB", .meaning = "a run's peak private memory above this is a fault (16 to 4096)",
     .fallback = "1536"},
    {.name = "--keep", .value = "DIR", .meaning = "keeps the input files of every bad case in DIR"},
    {.name = "--from", .value = "CASE", .meaning = "the first case run; each case is made from its number alone",
     .fallback = "0"},
};
// An option without a value, such as --no-cache, is a plain switch: option_line prints its name
// with nothing after it.
constexpr OptionSpec run_options[] = {
    {.name = "--out", .value = "DIR", .meaning = "the folder for snapshots, contact sheet, events.log, summary.json",
     .alias = "-o", .required = true},
    {.name = "--no-cache", .meaning = "draws every gauge whole each frame (the same pixels, slower)"},
    sizes_option,
    feed_option,
    mapping_option,
    events_port_option,
    record_option,
    {.name = "--replay-speed", .value = "X|max", .meaning = "a replay's pace, times its own (0.1 to 1000), or unpaced",
     .fallback = "1"},
    {.name = "--trace", .value = "FILE", .meaning = "one line per update of what the panel shows (with --feed)"},
    {.name = "--compare", .value = "DIR",
     .meaning = "each snapshot against DIR/NAME.png, and expect picture files found in DIR",
     .fallback = "expect picture files beside the scenario"},
    {.name = "--within", .value = "N", .meaning = "levels per channel a snapshot may differ by (0 to 255, with --compare)",
     .fallback = "0"},
    {.name = "--write-references", .value = "DIR",
     .meaning = "writes the snapshots and expect picture files into DIR instead of comparing"},
    {.name = "--replace-references", .meaning = "lets --write-references write over files already there"},
    {.name = "--small-pictures", .meaning = "snapshots in the smallest encoding, for pictures to keep (slower)"},
};
// These ranges and defaults repeat what bench_panel_command.cpp enforces: 10 to 1000000 frames
// with 300 as default, 5 to 1000 runs with 7. Nothing ties the two places together, so edit both.
constexpr OptionSpec bench_panel_options[] = {
    {.name = "--frames", .value = "N", .meaning = "frames in each run (10 to 1000000)", .fallback = "300"},
    {.name = "--runs", .value = "R", .meaning = "runs of each panel (5 to 1000)", .fallback = "7"},
    json_option,
    sizes_option,
};
constexpr OptionSpec soak_options[] = {
    {.name = "--frames", .value = "N", .meaning = "frames run (1 to 100000000)", .fallback = "100000"},
    {.name = "--seed", .value = "S", .meaning = "the random values' and clicks' seed, decimal or 0x hex",
     .fallback = "1"},
    {.name = "--draw-every", .value = "K", .meaning = "draws one frame in K (1 to 100000000)", .fallback = "1"},
    json_option,
    sizes_option,
};
// An array of one, since a row of the table takes a list of options even for a single entry.
constexpr OptionSpec tokens_options[] = {sizes_option};
constexpr OptionSpec view_options[] = {
    {.name = "--scenario", .value = "FILE", .meaning = "runs a scenario in the window; R restarts it"},
    {.name = "--print-places", .meaning = "prints the screen places of the panel and the side pane on stdout"},
    feed_option,
    mapping_option,
    events_port_option,
    record_option,
};
constexpr OptionSpec bench_view_options[] = {
    {.name = "--seconds", .value = "N", .meaning = "how long every needle is swept (1 to 3600)", .fallback = "60"},
};

// A row holds name, arguments, options, summary, notes and function, in that order. Row order is
// also the order in the usage, the help and the unknown-command message. Notes are either empty or
// end in a line break, because command_help adds one more to make the blank line that follows. A
// new command needs a row here and its function; lookup and help then find it without further
// changes.
constexpr Command table[] = {
    {"render", module_or_panel, render_options, "draws one gauge, or the whole panel, after its updates", "",
     render_command},
    {"inspect", module_or_panel, {},
     "prints a module's records and checks them; or each gauge of a panel: place, size, scale, tokens, areas",
     "", inspect_command},
    {"bench", one_module, bench_options, "measures one gauge's update and draw", "", bench_command},
    {"fuzz", fuzz_files, fuzz_options, "calls every element callback with hostile values",
     "Without a file: every module in the modules folder.\n", fuzz_command},
    {"file-fuzz", file_fuzz_files, file_fuzz_options,
     "runs panelhost on mutants of its input files and classifies every outcome",
     "Mutants of every module in the modules folder, and of the panel and scenario files given, each run by\n"
     "panelhost under the call limit (here default 5 s), the run limit and the memory limit.\n",
     file_fuzz_command},
    {"run", panel_and_scenario, run_options, "runs a scenario on a panel: snapshots, contact sheet, events",
     "A live feed: FlightGear sends to UDP 127.0.0.1:PORT and takes the key events on PORT + 1 (docs/feed.md).\n",
     run_command},
    {"bench-panel", panels, bench_panel_options,
     "measures whole panels' frames against writing every panel pixel to memory", "", bench_panel_command},
    {"soak", one_panel, soak_options, "runs the panel for many frames with random values and clicks", "",
     soak_command},
    {"tokens", maybe_panel, tokens_options,
     "names the quantities, events and failure keys; on a panel, the gauges that use each", "", tokens_command},
    {"view", one_panel, view_options, "shows the panel live in a window: click, tune, watch, reload rebuilt modules",
     "Keys: Space pause, S step, R restart, A mouse areas, Z or +/- zoom, Q quit; M arranges the gauges\n"
     "(drag, corner, arrows; W saves, U undoes), T records a scenario (X expects), P saves a snapshot.\n",
     view_command},
    {"bench-view", one_panel, bench_view_options,
     "measures the window's CPU time with every needle moving, and click to screen", "", bench_view_command},
};

}  // namespace

// A view of the constant table, valid for as long as the program runs; nothing is copied.
std::span<const Command> commands()
{
    return table;
}

namespace {

// The dots are added before the brackets, so an argument that is both optional and repeated reads
// "[MODULE.gau|DIR...]".
std::string argument_word(const ArgumentSpec& a)
{
    std::string w = a.name;
    if (a.repeats) w += "...";
    return a.optional ? printed("[%s]", w.c_str()) : w;
}

// "panelhost NAME ARGUMENTS --required VALUE [OPTION]..."
std::string usage_of(const Command& c)
{
    std::string text = std::string("panelhost ") + c.name;
    for (const ArgumentSpec& a : c.arguments) {
        text += ' ';
        text += argument_word(a);
    }
    // Options that may be left out are not named one by one; a single one is enough to add
    // "[OPTION]..." at the end. For render the line becomes "panelhost render MODULE.gau|PANEL.ini
    // --out OUT.png [OPTION]...".
    bool optional = false;
    for (const OptionSpec& o : c.options) {
        if (o.required) {
            // The value is appended without a null test, so an option marked required must have
            // one.
            text += std::string(" ") + o.name + " " + o.value;
        } else {
            optional = true;
        }
    }
    return text + (optional ? " [OPTION]..." : "");
}

// Matches the whole name with case, so "Render" or "rend" finds nothing. Null means no such
// command, and both callers turn it into a message and status 2. "help" has no row and gives null
// too, which is why run_cli deals with it earlier.
const Command* find_command(const std::string& name)
{
    for (const Command& c : table) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// GNU style: "  -o, --out OUT.png    meaning (default: ...)".
std::string option_line(const OptionSpec& o)
{
    // An alias such as "-o, " is four characters wide, the same as the blanks used without one, so
    // the long names start in one column.
    std::string left = std::string("  ") + (o.alias ? std::string(o.alias) + ", " : "    ") + o.name;
    if (o.value) left += std::string(" ") + o.value;
    // Pads the left part to 27 characters and adds two blanks, so meanings start at column 29. A
    // longer left part is not cut: "--write-references DIR" with its indent takes 28 and pushes
    // its meaning one column to the right.
    std::string text = printed("%-27s  ", left.c_str()) + o.meaning;
    if (o.required) text += "; required";
    if (o.repeats) text += "; may be repeated";
    // The notes follow the meaning in a fixed order: required, repeated, default. An option with
    // no fallback gets no default note.
    if (o.fallback) text += std::string("; default: ") + o.fallback;
    return text + "\n";
}

// Goes through option_line like a command's own options, so both kinds line up on the same page.
std::string global_lines()
{
    std::string text = "global options, before or after the command:\n";
    for (const OptionSpec& o : global_options()) text += option_line(o);
    return text;
}

// Closes both the general help and each command's page. run_cli keeps to the statuses named here:
// 0 for help that was asked for and 2 for a usage error. Other results come from the command.
const char* common_text =
    "Options are written --name VALUE or --name=VALUE; -- ends the options. Tokens, events and failure\n"
    "keys are names (panelhost tokens) or numbers, decimal or 0x hex.\n"
    "Exit status: 0 done, 1 a fault found or an expectation failed, 2 a usage error or a bad input file\n"
    "(every mistake, its status and its words: docs/mistakes.md).\n";

}  // namespace

std::string command_help(const Command& c)
{
    std::string text = "usage: " + usage_of(c) + "\n\n" + c.summary + "\n" + c.notes + "\n";
    // The headings are left out with their lists: inspect has no options of its own, so its page
    // goes from the arguments straight to the global options.
    if (!c.arguments.empty()) {
        text += "arguments:\n";
        // Two blanks, 26 characters and one more blank make 29, the column where option_line
        // starts its meanings. Change the widths together.
        for (const ArgumentSpec& a : c.arguments) text += printed("  %-26s ", argument_word(a).c_str()) + a.meaning + "\n";
    }
    if (!c.options.empty()) {
        text += "options:\n";
        for (const OptionSpec& o : c.options) text += option_line(o);
    }
    return text + global_lines() + "\n" + common_text;
}

// The first line starts with "usage: " and the others with seven blanks, the same width, so the
// commands stand under each other. The text being empty is what marks the first line.
std::string usage_text()
{
    std::string text;
    for (const Command& c : table) text += (text.empty() ? "usage: " : "       ") + usage_of(c) + "\n";
    return text;
}

std::string help_text()
{
    // PANELHOST_VERSION must be a string literal, as it is joined to its neighbours at compile
    // time. The two lines after usage_text() are written by hand because help and --version have
    // no row in the table; their seven blanks match its indent.
    std::string text = "panelhost " PANELHOST_VERSION ": loads, runs and draws cockpit gauge modules\n\n" + usage_text() +
                       "       panelhost help [COMMAND]\n       panelhost --version\n"
                       "\ncommands (panelhost help COMMAND: its arguments and every option):\n";
    for (const Command& c : table) {
        std::string summary = c.summary;
        // Keeps the list at one line for a command: a summary with a line break is cut there and
        // gets " ...". command_help prints the summary whole.
        const size_t nl = summary.find('\n');
        if (nl != std::string::npos) summary = summary.substr(0, nl) + " ...";
        text += printed("  %-12s ", c.name) + summary + "\n";
    }
    // Added by hand with the same 12-character column as the rows above.
    text += printed("  %-12s ", "help") + "this list, or one command's usage, arguments and options\n";
    return text + "\n" + global_lines() + "\n" + common_text;
}

// The order of the tests matters. Version and help are answered before the table is searched, and
// a command's own --help before its arguments are checked, so help can be had from an otherwise
// incomplete command line. Output that was asked for goes to out with status 0; usage errors go to
// err with status 2.
int run_cli(const std::vector<std::string>& given, std::ostream& out, std::ostream& err)
{
    // Everything below takes args[0] as the command. The reordering is what lets global options be
    // written ahead of it.
    const std::vector<std::string> args = command_first(given);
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
        // A topic is read after the word help alone. With --help or -h in first place, further
        // words are ignored and the general list is printed.
        if (args.size() > 1 && first == "help") {
            if (args[1] == "help") {
                out << "usage: panelhost help [COMMAND]\n\nlists the commands, or prints one command's usage, "
                       "arguments and every option\n";
                return 0;
            }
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
        // Stops at "--", so a file really named "--help" can be passed after it. The scan does not
        // know which words are option values, so "--out --help" prints the help as well.
        for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
            if (args[i] == "-h" || args[i] == "--help") {
                out << command_help(*c);
                return 0;
            }
        }
        // The supervisor above has used it; here it is only checked.
        double call_limit = 0;
        // bad is declared in the condition so that it lives just for this test and its message.
        // The number read is not used afterwards; a malformed limit ends here with status 2,
        // before the command has done any work.
        if (std::string bad; !read_call_limit(args, call_limit, bad)) {
            err << bad << "\n";
            return 2;
        }
        // args still begins with the command's name, so a command's parser has to expect it there.
        return c->run(args, out, err);
    }
    std::string names;
    for (size_t i = 0; i < std::size(table); ++i) {
        // No separator before the first name, " or " before the last and ", " between the others,
        // which gives "render, inspect, ... view or bench-view".
        names += i == 0 ? "" : i + 1 == std::size(table) ? " or " : ", ";
        names += table[i].name;
    }
    err << "panelhost: unknown command " << quote_input(first) << " (" << names << "; panelhost --help)\n";
    return 2;
}
