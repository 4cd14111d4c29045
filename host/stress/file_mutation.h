// Structure-aware mutants of the files panelhost reads: a real module's file
// with a field of its headers, section table, export or import directory,
// resource tree, a bitmap header or a gauge record in .data changed; and
// panel and scenario files with lines dropped, doubled, bent or replaced.
// Each mutant is made from a seed and its number alone, so any one of a run
// can be made again.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Where a module mutant was changed, for the report and the figures.
enum class ModulePart { headers, sections, exports, imports, resources, bitmaps, records, bytes, count };
const char* part_name(ModulePart part);

struct ModuleMutant {
    std::vector<uint8_t> bytes;
    ModulePart part = ModulePart::bytes;
    std::string what;  // "section 2 .data: Characteristics 0xC0000040 -> 0x40000040", ...
};

// A mutant of `original` (a sound module file): one to three changes, the
// first in `part`.
ModuleMutant mutate_module(const std::vector<uint8_t>& original, ModulePart part, std::mt19937& random);

enum class TextKind { panel, scenario };

struct TextMutant {
    std::string text;
    std::string what;
};

// A mutant of a panel or scenario file's text.
TextMutant mutate_text(const std::string& original, TextKind kind, std::mt19937& random);

// The random source for mutant `index` of a run with `seed`.
std::mt19937 mutant_random(uint64_t seed, uint64_t index);
