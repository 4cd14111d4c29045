// Pictures as PNG files: a canvas written, a reference read back.
#pragma once

#include <cstddef>
#include <string>

#include "drawing/canvas.h"

// small: the smallest file the encoder makes, for pictures kept (previews,
// render --out, the contact sheet); fast: drawing/png_fast.h, for a run's
// snapshots, where encoding cost most of the run.
enum class PngEncoding { small, fast };

bool write_png(const std::string& path, const Canvas& canvas, PngEncoding encoding = PngEncoding::small);

// The largest picture read, each side: a panel's limit; and its file.
constexpr int max_png_side = 8192;
constexpr size_t max_png_bytes = size_t(512) << 20;

// Reads a PNG (any colour type) into opaque canvas pixels. False with
// `fault` saying why (no such file, a device, not a PNG, too large).
bool read_png(const std::string& path, Canvas& canvas, std::string& fault);
