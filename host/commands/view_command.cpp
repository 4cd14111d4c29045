/*
 * Both window commands share one body: the arguments become panel settings and view options, the
 * panel is built from them, its warnings are printed and run_view takes over. Bad arguments or a
 * panel that does not load return 2, a network failure returns 1, and otherwise run_view supplies
 * the exit code.
 */
#include "commands/view_command.h"

#include <memory>

#include "base/error.h"
#include "commands/feed_options.h"
#include "commands/inputs.h"
#include "commands/options.h"
#include "view/live_panel.h"
#include "view/view_window.h"

namespace {

int view(const std::vector<std::string>& args, bool bench, std::ostream& out, std::ostream& err)
{
    LiveSettings settings;
    ViewOptions options;
    options.bench = bench;
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    settings.modules_dir = modules_folder(line);
    settings.scenario_path = line.value("--scenario");
    options.print_places = line.has("--print-places");
    if (!parse_feed(line, settings.feed, settings.feed_settings, err)) return 2;
    // Only the address is kept here, so the stream must outlive the panel; it belongs to the
    // caller, and the panel is gone when this function returns.
    settings.feed_warnings = &err;
    if (line.has("--seconds")) {
        long seconds = 0;
        if (!read_count(line.value("--seconds"), 1, 3600, seconds)) {
            err << "panelhost: malformed --seconds \"" << line.value("--seconds") << "\" (expected 1 to 3600)\n";
            return 2;
        }
        options.bench_seconds = double(seconds);
    }
    const std::vector<std::string>& files = line.files();
    settings.panel_path = files[0];
    // Declared ahead of the try so that the handlers cover construction alone: an exception from
    // run_view is not turned into these exit codes.
    std::unique_ptr<LivePanel> live;
    try {
        live = std::make_unique<LivePanel>(settings);
    } catch (const NetworkError& e) {
        // As run: a port that cannot be had is a fault, not bad input.
        err << e.what() << "\n";
        return 1;
    } catch (const HostError& e) {
        // As run: a panel, module or scenario that does not load is bad input.
        err << e.what() << "\n";
        return 2;
    }
    for (const std::string& w : live->warnings()) err << w << "\n";
    return run_view(*live, options, out, err);
}

}  // namespace

int view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return view(args, false, out, err);
}

int bench_view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return view(args, true, out, err);
}
