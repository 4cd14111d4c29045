#include "commands/feed_options.h"

#include <cstdlib>

namespace {

// `port` is written only on success, so a default survives a bad value. A number too large for
// long comes back as the largest long and fails the range check.
bool port_number(const std::string& text, int& port)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 1 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

// flightgear[:PORT] or replay:FILE
bool feed_source(const std::string& v, FeedRunSettings& f, std::ostream& err)
{
    if (v == "flightgear" || v.compare(0, 11, "flightgear:") == 0) {
        f.replay = false;
        // "flightgear" has 10 characters, so a longer value has the colon at index 10 and its port
        // from 11 on. "flightgear:" leaves an empty port, which is refused.
        if (v.size() > 10 && !port_number(v.substr(11), f.port)) {
            err << "panelhost: malformed --feed \"" << v << "\" (expected flightgear:PORT, PORT 1 to 65535)\n";
            return false;
        }
        return true;
    }
    if (v.compare(0, 7, "replay:") == 0 && v.size() > 7) {
        f.replay = true;
        f.replay_path = v.substr(7);
        return true;
    }
    err << "panelhost: malformed --feed \"" << v << "\" (expected flightgear[:PORT] or replay:FILE)\n";
    return false;
}

}  // namespace

bool parse_feed(const CommandLine& line, bool& feed, FeedRunSettings& f, std::ostream& err)
{
    feed = line.has("--feed");
    if (feed && !feed_source(line.value("--feed"), f, err)) return false;
    f.mapping_path = line.value("--mapping", f.mapping_path);
    f.record_path = line.value("--record");
    f.trace_path = line.value("--trace");
    if (line.has("--events-port") && !port_number(line.value("--events-port"), f.events_port)) {
        err << "panelhost: malformed --events-port \"" << line.value("--events-port") << "\" (expected 1 to 65535)\n";
        return false;
    }
    if (line.has("--replay-speed")) {
        const std::string v = line.value("--replay-speed");
        char* end = nullptr;
        // Speed 0 stands for max; it cannot be typed as a number, because the range starts at 0.1.
        f.speed = v == "max" ? 0.0 : std::strtod(v.c_str(), &end);
        // The range test is written as a negated "inside", so that "nan", which strtod accepts,
        // fails it too.
        if (v != "max" && (v.empty() || *end || !(f.speed >= 0.1 && f.speed <= 1000))) {
            err << "panelhost: malformed --replay-speed \"" << v << "\" (expected 0.1 to 1000, or max)\n";
            return false;
        }
    }
    const bool with_feed = line.has("--mapping") || line.has("--events-port") || line.has("--record") ||
                           line.has("--trace") || line.has("--replay-speed");
    if (with_feed && !feed) {
        err << "panelhost: --mapping, --events-port, --record, --trace and --replay-speed go with --feed\n";
        return false;
    }
    if (feed && f.replay && line.has("--events-port")) {
        err << "panelhost: --events-port goes with --feed flightgear: a replay takes nothing back\n";
        return false;
    }
    if (feed && !f.replay && line.has("--replay-speed")) {
        err << "panelhost: --replay-speed goes with --feed replay:FILE: a live feed keeps its own pace\n";
        return false;
    }
    return true;
}

