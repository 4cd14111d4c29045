// Writing a canvas as PNG.
#pragma once

#include <string>

#include "drawing/canvas.h"

bool write_png(const std::string& path, const Canvas& canvas);
