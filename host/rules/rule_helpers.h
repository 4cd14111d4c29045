// Small pieces the gauges' rule files share: the arithmetic the modules do
// (truncation held in a range, a dial's limits, printf-style text cut to a
// buffer) and finding and reading elements of a gauge on a panel.
#pragma once

#include <cstdint>
#include <string>

#include "stress/fuzz_rules.h"

class Gauge;
class Panel;

// ---------------------------------------------------------------- the modules' arithmetic

// "%2d.%1d" and the like, of one or two whole numbers.
std::string formatted(const char* format, int a, int b = 0);
std::string cut(const std::string& text, size_t char_count);
void expect_text(Expected& out, const std::string& text);
// Truncation toward zero held inside [low, high]; NaN is 0.
int64_t truncated_within(double v, int64_t low, int64_t high);
int32_t whole_32(double v);
// A needle limited to a dial from 0: above the top the top, below zero or
// NaN zero, else the value.
double dial(double v, double top);
// The callback returns its input and leaves the variable as it was.
void pass_through(double x, Expected& out);
// Both tests of a gauge that reads "non-zero": a NaN counts as zero.
bool zero_or_nan(double v);

// ---------------------------------------------------------------- elements on a panel

// The nth element of that kind (and resource id, unless 0) in draw order, or -1.
int find_element(const Gauge& g, uint32_t type, uint32_t resource_id, int nth = 0);
const Gauge& gauge_of(const Panel& panel, int index);
bool element_shown(const Panel& panel, int gauge, int element);
const char* shown_word(bool shown);
std::string number(double v);
