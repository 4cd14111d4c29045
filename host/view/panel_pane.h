// The window's panel pane: the painter's picture (drawn at the zoom) on a
// display surface, scrolled when it does not fit; only the changed boxes
// are copied and put on the screen, each on its own, so two far-apart
// needles do not send the screen everything between them. Window pixels
// map back to panel pixels here.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "drawing/display_surface.h"
#include "view/live_panel.h"
#include "view/workbench.h"

// The panel pixel whose zoomed square holds the centre of window pixel
// (cx, cy), the picture scrolled by (scroll_x, scroll_y); false when it
// lies off a panel of width x height.
bool panel_pixel_at(int cx, int cy, int scroll_x, int scroll_y, double zoom, int width, int height, int& px,
                    int& py);

class PanelPane {
public:
    PanelPane(LivePanel& live, HWND window);
    ~PanelPane();
    HWND window() const { return window_; }

    // The picture's boxes onto the surface and the screen. A picture of
    // another size (a zoom) gets a surface of its size, shown whole.
    void show(const Canvas& picture, const std::vector<Box>& boxes);
    // The window's own WM_PAINT, WM_SIZE and scroll bar messages.
    void paint();
    void resized() { clamp_scroll(); }
    void scroll(int bar, int code);
    void redraw_all() { InvalidateRect(window_, nullptr, FALSE); }

    // The mouse areas drawn over the panel (clickable yellow, others dotted).
    bool overlay() const { return overlay_; }
    void set_overlay(bool on);

    // Frames drawn over the panel while arranging; none otherwise.
    void set_marks(std::vector<PanelMark> marks);

    // The panel pixel under window pixel (cx, cy) at this zoom and scroll;
    // false off the panel.
    bool to_panel(int cx, int cy, int& px, int& py) const;
    // Where a panel pixel's centre is in the window.
    POINT to_window(double px, double py) const;
    // The picture pixel at the pane's top left.
    POINT scroll() const { return {scroll_x_, scroll_y_}; }
    int picture_width() const { return surface_ ? surface_->width() : 0; }
    int picture_height() const { return surface_ ? surface_->height() : 0; }

private:
    void clamp_scroll();
    void draw_overlay(HDC dc, const RECT* only);
    void draw_marks(HDC dc);

    LivePanel& live_;
    HWND window_;
    HDC dc_ = nullptr;  // the pane's own (CS_OWNDC), kept for presenting
    std::unique_ptr<DisplaySurface> surface_;
    int scroll_x_ = 0, scroll_y_ = 0;
    bool overlay_ = false;
    std::vector<PanelMark> marks_;
};
