// Shared by the host's tests: where the fixture and gauge modules are, and
// the rig that opens them.
#pragma once

#include <string>

#include "gauge_rig.h"

inline std::string fixture_path(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name + ".gau";
}

inline std::string gauge_path(const std::string& name)
{
    return std::string(GAUGE_DIR) + "/" + name + ".gau";
}
