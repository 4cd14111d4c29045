// The feed's options, read one way for every command that takes a feed
// (run, view): --feed flightgear[:PORT] or replay:FILE, --mapping,
// --events-port, --record, and where the command has them --trace and
// --replay-speed.
#pragma once

#include <ostream>

#include "feed/feed_run.h"
#include "commands/options.h"

// False, with the line said on `err`, for a malformed value or a feed
// option without --feed. `feed` says whether --feed was given.
bool parse_feed(const CommandLine& line, bool& feed, FeedRunSettings& settings, std::ostream& err);
