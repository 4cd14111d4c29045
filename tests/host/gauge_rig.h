// A module, its gauge and the host state around it, opened the way
// panelhost does it; shared by the host's tests and the rendered ones.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drawing/canvas.h"
#include "base/error.h"
#include "runtime/gauge.h"
#include "runtime/loader.h"
#include "runtime/services.h"

struct Rig {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;  // last, so it goes before the module

    // `gauge_name` empty: the module's first gauge.
    ::testing::AssertionResult open(const std::string& path, const std::string& gauge_name = "")
    {
        try {
            module = Module::open(path);
            gauge = std::make_unique<Gauge>(*module, module->find_gauge(gauge_name), variables, failures);
            module->connect(host_services());
        } catch (const HostError& e) {
            return ::testing::AssertionFailure() << e.what();
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult start(const std::string& path, const std::string& gauge_name = "")
    {
        auto opened = open(path, gauge_name);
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

    // Frames until every needle rests: at least `least`, at most `most`.
    ::testing::AssertionResult settle(int most = 500, int least = 1)
    {
        for (int i = 0; i < most; ++i) {
            if (!gauge->frame()) {
                return ::testing::AssertionFailure() << gauge->error();
            }
            if (i + 1 >= least && gauge->settled()) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "needles did not settle in " << most << " updates";
    }

    // The gauge as it would plot now (records changed since its last frame
    // included).
    Canvas picture(uint32_t fill = 0xFF000000u)
    {
        gauge->plot_now();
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
