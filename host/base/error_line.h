// Pieces of the host's one-line error reports: input quoted safely, a first
// fault with a count of the ones after it, and the system's messages in the
// project's own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Input as it may appear inside an error line: in double quotes, control
// characters, quotes, backslashes and bytes that are no whole UTF-8
// character escaped (\n, \t, \x1B, ...; C1 controls and the characters
// that turn the text's direction too), cut after `limit` bytes of input
// with "..." and the whole length, so a hostile file can neither steer a
// terminal nor flood it, and a name in any script reads as it is.
std::string quote_input(std::string_view input, size_t limit = 60);

// The same without the quotes, for names made of input (a file name).
std::string escape_input(std::string_view input, size_t limit = 60);

// A whole line for a log or a stream: its control characters escaped, so
// it stays one line and cannot steer a terminal; nothing else changed.
std::string printable_line(std::string_view line);

// "first (and N more faults)": the line to print when several were found.
std::string first_of(const std::vector<std::string>& faults);

// A system error code in our own words, never with an unfilled insert:
// the common codes get a phrase of ours, the rest the system's text with
// any %n insert replaced, or "system error N" when there is none.
std::string system_message(uint32_t code);
