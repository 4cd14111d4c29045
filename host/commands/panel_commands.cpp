/*
 * Plays a scenario on a panel and turns the result into a summary, error lines and an exit status.
 * The command line is first read into a PanelOptions, and nothing is loaded unless that succeeds.
 * The run then reads the scenario, surveys one copy of the panel to learn what its gauges use, and
 * loads a second copy to play on. Limits, the feed and the reference pictures are checked on the
 * way, so that a refusal comes before the first update of the run.
 */
#include "commands/panel_commands.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "base/error.h"
#include "base/file_path.h"
#include "base/partial_file.h"
#include "base/error_line.h"
#include "base/text_lines.h"
#include "commands/feed_options.h"
#include "feed/feed_run.h"
#include "panel/panel_uses.h"
#include "base/printed.h"
#include "commands/progress.h"
#include "commands/inputs.h"
#include "commands/options.h"
#include "panel/panel.h"
#include "panel/panel_painter.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"

namespace {

// Filled by parse and only read by run. files[0] is the panel file and files[1] the scenario.
// references holds the folder of either --compare or --write-references, and the two flags tell
// which one was meant.
struct PanelOptions {
    std::string command;
    std::vector<std::string> files;
    std::string out_dir;
    std::string modules_dir;
    bool cached = true;
    bool sizes = false;
    bool feed = false;
    FeedRunSettings feed_settings;
    std::string references;
    bool compare = false, write_references = false, replace_references = false, small_pictures = false;
    int within = 0;
};

// Returns false on a bad line, and o may then be half filled, so the caller must not go on with
// it. args must not be empty, as args[0] is read before anything is checked.
bool parse(const std::vector<std::string>& args, PanelOptions& o, std::ostream& err)
{
    o.command = args[0];
    const bool run = o.command == "run";
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return false;
    }
    o.files = line.files();
    o.out_dir = line.value("--out");
    o.modules_dir = modules_folder(line);
    o.cached = !line.has("--no-cache");
    o.sizes = line.has("--sizes");
    o.compare = line.has("--compare");
    o.small_pictures = line.has("--small-pictures");
    o.write_references = line.has("--write-references");
    o.replace_references = line.has("--replace-references");
    // Both options together are refused further down, so preferring --compare here hides nothing.
    o.references = o.compare ? line.value("--compare") : line.value("--write-references");
    // --within and --replace-references count as well, so that another command refuses them even
    // when no folder option comes with them.
    const bool references = o.compare || o.write_references || line.has("--within") || o.replace_references;
    if (references && !run) {
        err << "panelhost: " << o.command << ": reference pictures belong to run\n";
        return false;
    }
    if (o.compare && o.write_references) {
        err << "panelhost: run: --compare and --write-references exclude each other\n";
        return false;
    }
    if ((o.compare || o.write_references) && o.references.empty()) {
        err << "panelhost: run: " << (o.compare ? "--compare" : "--write-references") << " needs a folder\n";
        return false;
    }
    // Without --compare the value is not even parsed, because || stops at the first true side.
    // When the option is absent, within keeps its 0.
    if (line.has("--within") && (!o.compare || !parse_whole(line.value("--within"), 0, 255, o.within))) {
        err << "panelhost: run: --within takes 0 to 255 levels per channel, with --compare\n";
        return false;
    }
    if (o.replace_references && !o.write_references) {
        err << "panelhost: run: --replace-references goes with --write-references\n";
        return false;
    }
    return parse_feed(line, o.feed, o.feed_settings, err);
}

// Gives 2 when the scenario, the panel or the settings are refused, and 1 when the survey, the
// network or the run itself fails.
int run(const PanelOptions& o, std::ostream& out, std::ostream& err)
{
    Scenario scenario;
    try {
        scenario = read_scenario_file(o.files[1]);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 2;
    }
    // Which gauge uses what: found on a panel thrown away after, as probing
    // the mouse functions changes the gauges.
    PanelUses uses;
    {
        // The survey asks for no size lines and has a stream of its own, so out gets the panel's
        // output once, from the second load. Errors still go to err, and a panel that cannot load
        // ends the command here, before the second load could repeat them. The block destroys the
        // survey before the panel of the run is opened.
        std::ostringstream quiet;
        std::unique_ptr<Panel> survey = open_panel(o.files[0], o.modules_dir, false, quiet, err);
        if (!survey) return 2;
        try {
            uses = uses_of(*survey, true);
        } catch (const HostError& e) {
            err << e.what() << "\n";
            return 1;
        }
    }
    std::unique_ptr<Panel> panel = open_panel(o.files[0], o.modules_dir, o.sizes, out, err);
    if (!panel) return 2;
    std::vector<std::string> warnings;
    try {
        // The uses come from the survey but are applied to the second panel. That holds because
        // both are loaded from the same file and the same modules folder.
        check_scenario(*panel, uses, scenario, warnings);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 2;
    }
    for (const std::string& w : warnings) err << w << "\n";
    if (std::string too_much; !scenario_within_limits(scenario, too_much)) {
        err << too_much << "\n";
        return 2;
    }
    // Declared after panel so that it is destroyed first, as it was built on a reference to that
    // panel. It stays null without a feed, and the run then gets a null source.
    std::unique_ptr<FeedRun> feed;
    if (o.feed) {
        // A copy, because o is const and the list of input files is known only now that the panel
        // has loaded its modules.
        FeedRunSettings fs = o.feed_settings;
        fs.run_inputs = {o.files[0], o.files[1]};
        for (const auto& m : panel->modules()) fs.run_inputs.push_back(m->path());
        try {
            feed = std::make_unique<FeedRun>(*panel, fs, err);
        } catch (const NetworkError& e) {
            err << e.what() << "\n";
            return 1;
        } catch (const HostError& e) {
            err << e.what() << "\n";
            return 2;
        }
    }
    Progress progress(err);
    RunSettings settings;
    // The reference settings must be filled in before the checks below, as reference_files takes
    // them to work out the file names.
    settings.references = o.references;
    settings.compare_snapshots = o.compare;
    settings.compare_within = o.within;
    settings.write_references = o.write_references;
    if (o.small_pictures) settings.snapshot_encoding = PngEncoding::small;
    {
        // A reference named like a device, or a folder, is refused before
        // the run as every input file is; one written is never an input.
        FileErrors refused;
        // What a written reference must not land on: the panel file, the scenario and each loaded
        // module.
        std::vector<std::string> inputs{o.files[0], o.files[1]};
        for (const auto& m : panel->modules()) inputs.push_back(m->path());
        for (const std::string& f : reference_files(scenario, settings)) {
            if (std::string why; !file_path_allowed(f, why)) {
                refused.add("panelhost: run: reference " + quote_input(f, 120) + ": " + why);
            } else if (o.write_references) {
                if (const std::string over = output_over_input("--write-references", f, inputs); !over.empty()) {
                    refused.add(over);
                }
            }
        }
        try {
            // Raised after the loop, so that one bad name does not stop the others from being
            // looked at.
            refused.raise();
        } catch (const HostError& e) {
            err << e.what() << "\n";
            return 2;
        }
    }
    if (o.write_references) {
        // The user's pictures are never written over unless asked, and no
        // picture is the target of two steps.
        FileErrors refused;
        std::vector<std::string> files = reference_files(scenario, settings);
        for (size_t i = 0; i < files.size(); ++i) {
            std::error_code ec;
            // Searches only the entries before i. With A, B, A the third entry finds the first and
            // is refused, while the first A passes. This test comes before the one for existing
            // files, so --replace-references does not lift it.
            if (std::find(files.begin(), files.begin() + static_cast<long>(i), files[i]) != files.begin() + static_cast<long>(i)) {
                refused.add("panelhost: run: reference " + quote_input(files[i], 120) + " is named twice in " + scenario.path);
            } else if (std::filesystem::exists(path_of(files[i]), ec) && !o.replace_references) {
                refused.add("panelhost: run: reference " + quote_input(files[i], 120) +
                            " exists (--replace-references writes over it)");
            }
        }
        try {
            refused.raise();
        } catch (const HostError& e) {
            err << e.what() << "\n";
            return 2;
        }
    }
    // Only lent to the run: feed keeps ownership and is used again below for the summary and the
    // commit.
    settings.source = feed.get();
    settings.cached = o.cached;
    settings.out_dir = o.out_dir;
    settings.keep_snapshots = false;  // written as they come; the sheet keeps thumbnails
    // Called during run_scenario, so progress must still be alive then. The inner function builds
    // the text only when a line is due.
    settings.on_update = [&](double now, double end) {
        progress.update([&] { return printed("run: %.1f of %.1f s", now, end); });
    };
    ScenarioResult r = run_scenario(*panel, scenario, settings);
    // Clears the progress line before anything else is printed, or the summary would be written
    // onto it.
    progress.done();
    if (feed) out << feed->summary() << "\n";
    // The recording and the trace are kept only when the run's files are.
    if (feed && r.fault.empty() && !feed->commit(r.fault)) r.fault += " (the run's other files are written)";
    if (!r.fault.empty()) {
        // Nothing was written: one line, and no summary pointing at files.
        err << r.fault << (r.failed ? printed(" (and %d expectations failed before it)", r.failed) : "") << "\n";
        // An --out that cannot be written is the user's to fix, as for render.
        return r.output_refused ? 2 : 1;
    }
    // Failed expectations go to err and the tally to out. With 10 expectations and 2 failed, the
    // tally reads "8 of 10 expectations met".
    for (const std::string& line : r.failures) err << line << "\n";
    out << scenario.path << ": " << (r.expectations - r.failed) << " of " << r.expectations << " expectations met, "
        << r.snapshots.size() << " snapshots, " << r.updates << " updates; " << o.out_dir << "/events.log"
        << (r.snapshots.empty() || !r.fault.empty() ? "" : ", " + o.out_dir + "/contact_sheet.png") << ", "
        << o.out_dir << "/summary.json\n";
    if (o.write_references) {
        out << r.references_written.size() << " reference pictures written to " << o.references << "\n";
    }
    // A fault reported by a gauge gives 1 even when each expectation was met.
    return r.ok() && !panel->reported() ? 0 : 1;
}

}  // namespace

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    PanelOptions o;
    return parse(args, o, err) ? run(o, out, err) : 2;
}
