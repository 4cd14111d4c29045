// Shared by the host's tests: a module, its gauge and the host state around
// it, opened the way panelhost does it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "canvas.h"
#include "error.h"
#include "gauge.h"
#include "loader.h"
#include "services.h"

inline std::string fixture_path(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name + ".gau";
}

inline std::string gauge_path(const std::string& name)
{
    return std::string(GAUGE_DIR) + "/" + name + ".gau";
}

struct Rig {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;

    ::testing::AssertionResult open(const std::string& path)
    {
        try {
            module = Module::open(path);
            gauge = std::make_unique<Gauge>(*module, module->find_gauge(""), variables, failures);
            module->connect(host_services());
        } catch (const HostError& e) {
            return ::testing::AssertionFailure() << e.what();
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult start(const std::string& path)
    {
        auto opened = open(path);
        if (!opened) {
            return opened;
        }
        if (!gauge->install()) {
            return ::testing::AssertionFailure() << gauge->error();
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!gauge->frame()) {
                return ::testing::AssertionFailure() << gauge->error();
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult settle()
    {
        for (int i = 0; i < 500; ++i) {
            if (!gauge->frame()) {
                return ::testing::AssertionFailure() << gauge->error();
            }
            if (gauge->settled()) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "needles did not settle in 500 updates";
    }

    Canvas picture(uint32_t fill = 0xFF000000u)
    {
        Canvas c(gauge->size().cx, gauge->size().cy, fill);
        EXPECT_TRUE(gauge->draw(c, 0, 0)) << gauge->error();
        return c;
    }

    ElementHeader* element(int index) { return gauge->layout().elements[index].record; }
};

// Direction (degrees on screen) from the needle's pivot to its tip: the
// changed pixel farthest from the pivot between a picture with the needle
// and one with it hidden.
double needle_tip_direction(Rig& rig, int needle, const Canvas* with = nullptr);

// Direction from the pivot to a background point, as a needle would point.
double direction_to(PixelPoint pivot, int x, int y);

// Angle difference reduced to (-180, 180].
double angle_between(double a, double b);
