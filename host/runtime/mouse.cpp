#include "runtime/mouse.h"

void MouseAreas::take(MouseRect* l, std::vector<MouseRect*> r, PixelSize background)
{
    list = l;
    records = std::move(r);
    parent_box = {0, 0, background.cx, background.cy};
    installed = true;
}

int MouseAreas::hit(int x, int y, uint32_t condition) const
{
    if (!live || x < parent_box.x || y < parent_box.y || x >= parent_box.x + parent_box.width ||
        y >= parent_box.y + parent_box.height) {
        return -1;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const MouseRect* r = records[i];
        if (r->rect_type != area_kind_child || (r->mouse_flags & condition) == 0) {
            continue;
        }
        const PixelBox& b = r->relative_box;
        if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
