// What the benchmarks drive, for any gauges, found from their records: each
// needle's token sweeps its calibrated range back and forth, every frame a
// step; each readout's first token counts, one unit every few frames, so
// its text is new on a share of frames (a token read by both a needle and a
// readout counts, and the needle still moves every frame); each icon's
// token blinks; the gauges' own variables are held at 1 (a flaps dial
// shows only while its enable variables are set). Tokens the user set stay. Readouts left
// blank by a gauge's own switches are brought up by clicking its areas that
// call a mouse function, in list order, as a user would turn a mode knob.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Gauge;
class Variables;

class BenchMotion {
public:
    // A readout's text is new about once in `text_every` frames. Tokens in
    // `fixed` keep the value they were given.
    BenchMotion(const std::vector<Gauge*>& gauges, long text_every = 4, const std::vector<uint32_t>& fixed = {});

    // Sets every driven token for frame f.
    void apply(Variables& variables, long f) const;
    // Clicks mouse-function areas of gauges whose readouts are blank until
    // they show text, a frame after each click (frame f on). False with
    // `error` on a gauge fault.
    bool show_readouts(Variables& variables, long& f, std::string& error);
    // Clicks each gauge's mouse-function areas in turn, one every `every`
    // frames: the pictures only those switches change. False on a fault.
    bool click_switches(long f, long every, std::string& error);

    int needles() const { return needles_; }
    int readouts() const { return readouts_; }
    int icons() const { return icons_; }
    int blinking() const { return blinking_; }  // icons with a token of their own
    int switches() const { return static_cast<int>(switches_.size()); }
    long text_every() const { return text_every_; }

private:
    struct Drive {
        uint32_t token;
        double low, high;
        double per_frame;  // how far it moves in one frame
        double phase;      // where it starts, in frames
        long blink = 0;    // icon: on and off every `blink` frames
    };
    struct Switch {
        Gauge* gauge;
        int x, y;  // the area's centre, background pixels
    };
    bool frame(long& f, std::string& error);

    std::vector<Gauge*> gauges_;
    std::vector<Drive> drives_;
    std::vector<uint32_t> held_;
    std::vector<Switch> switches_;
    int needles_ = 0, readouts_ = 0, icons_ = 0, blinking_ = 0;
    long text_every_;
};
