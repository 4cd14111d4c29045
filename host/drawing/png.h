// Writing a canvas as PNG.
#pragma once

#include <string>

#include "canvas.h"

bool write_png(const std::string& path, const Canvas& canvas);
