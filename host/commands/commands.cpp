#include "commands.h"

#include "fuzz_command.h"
#include "gauge_commands.h"
#include "panel_commands.h"
#include "soak_command.h"
#include "tokens_command.h"

namespace {

constexpr Command table[] = {
    {"render",
     "MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--fail KEY]...\n"
     "[--frames N] [--scale S] [--click X,Y]... -o OUT.png\n"
     "(--click in background pixels, applied one between each two updates)",
     "draws one gauge after its updates", render_command},
    {"inspect", "MODULE.gau", "prints a module's records and checks their shape", inspect_command},
    {"bench", "MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--frames N]",
     "measures one gauge's update and draw", bench_command},
    {"fuzz",
     "[MODULE.gau | DIR]... [--calls N] [--seed S] [--set TOKEN=VALUE]...\n"
     "(without a file: every module in the modules folder beside panelhost;\n"
     " N calls per callback and phase, default 1000000; S default 1)",
     "calls every element callback with hostile values", fuzz_command},
    {"run", "PANEL.ini SCENARIO --out DIR [--modules DIR] [--no-cache]",
     "runs a scenario on a panel: snapshots, contact sheet, events", run_command},
    {"bench-panel", "PANEL.ini [--modules DIR] [--frames N]", "measures the whole panel's frames",
     bench_panel_command},
    {"soak", "PANEL.ini [--frames N] [--seed S] [--draw-every K] [--modules DIR]",
     "runs the panel for many frames with random values and clicks", soak_command},
    {"tokens", "[PANEL.ini] [--modules DIR]",
     "names the quantities, events and failure keys; on a panel, the gauges that use each", tokens_command},
};

}  // namespace

std::span<const Command> commands()
{
    return table;
}

std::string usage_text()
{
    std::string text;
    for (const Command& c : table) {
        std::string head = std::string(text.empty() ? "usage: " : "       ") + "panelhost " + c.name + " ";
        const std::string indent(head.size(), ' ');
        text += head;
        for (const char* p = c.arguments; *p; ++p) {
            text += *p;
            if (*p == '\n') text += indent;
        }
        text += "\n";
    }
    return text;
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << usage_text();
        return 2;
    }
    for (const Command& c : table) {
        if (args[0] == c.name) return c.run(args, out, err);
    }
    std::string names;
    for (size_t i = 0; i < std::size(table); ++i) {
        names += i == 0 ? "" : i + 1 == std::size(table) ? " or " : ", ";
        names += table[i].name;
    }
    err << "panelhost: unknown command \"" << args[0] << "\" (" << names << ")\n";
    return 2;
}
