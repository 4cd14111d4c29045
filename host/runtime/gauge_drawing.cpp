// The gauge's drawing: what a plot takes, and the plotted tree drawn at a
// place, scale and clip.
#include <cmath>

#include "runtime/gauge.h"

void Gauge::plot_now()
{
    // frame() compares this count to notice a gauge that did not plot.
    ++plots_;
    elements_.look(plotted_);
}

PixelSize Gauge::scaled_size(double scale) const
{
    const PixelSize s = size();
    // Halves round away from zero: 101 pixels at scale 0.5 give 50.5, so 51.
    return {static_cast<int>(std::lround(s.cx * scale)), static_cast<int>(std::lround(s.cy * scale))};
}

Box Gauge::extent(int index, const ElementLook& look, double scale)
{
    return art_.extent(elements_.state(index), index, look, scale);
}

bool Gauge::draw(Canvas& canvas, int x, int y, double scale, const Box* clip)
{
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales.
    if (!elements_.installed() || !elements_.has_background() || !(scale > 0)) {
        return false;
    }
    const PixelSize whole = scaled_size(scale);
    Box area = Box{x, y, x + whole.cx, y + whole.cy}.clipped(canvas.width, canvas.height);
    if (clip) area = area.meet(*clip);
    // The looks are empty before the first plot and after a release; drawing nothing then is
    // success.
    if (area.empty() || plotted_.size() != layout_.elements.size()) {
        return true;
    }
    std::string error;
    if (!art_.draw(elements_.states(), plotted_, canvas, x, y, scale, area, error)) {
        // A drawing failure also fails the gauge, so later frames are refused.
        fail(module_.name() + ": " + error);
        return false;
    }
    return true;
}
