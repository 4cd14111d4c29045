/*
 * Turns mouse and key actions on the panel into gauge moves, edits of the panel file, and a
 * recorded scenario. Arranging and recording are independent modes, each on exactly while its
 * pointer, arrangement_ or recorder_, is set. Moves are worked out in the arrangement first and
 * then copied to the live panel by apply(), so the two must keep their gauges in the same order.
 * Recorded steps are stamped with the live panel's update count. The two free functions at the end
 * put text and pictures under numbered names without replacing a file.
 */
#include "view/workbench.h"

#include <windows.h>

#include <algorithm>

#include "base/error.h"
#include "base/file_path.h"
#include "base/printed.h"
#include "drawing/png.h"
#include "panel/panel_file_edit.h"

namespace {

// Keeps the order of panel.gauges(), because apply() later passes an index in this list straight
// to move_gauge(). Background sizes are cut to whole pixels and held at 1 or more, so a background
// of 0 by 0 goes in as 1 by 1.
std::vector<ArrangedGauge> arranged(const Panel& panel)
{
    std::vector<ArrangedGauge> out;
    for (const PanelGauge& g : panel.gauges()) {
        out.push_back({g.line.key, g.x, g.y, g.width, g.height, std::max(1, int(g.background.cx)),
                       std::max(1, int(g.background.cy))});
    }
    return out;
}

}  // namespace

// Ending the mode does not put gauges back: unsaved moves stay on the live panel, and the next
// start takes its places from there.
void Workbench::toggle_arrange()
{
    if (arrangement_) {
        if (arrangement_->changed()) live_.report("arranging ended with places not saved (W saves, R restores the file's)");
        arrangement_.reset();
        return;
    }
    const Panel& p = live_.panel();
    arrangement_ = std::make_unique<Arrangement>(p.width(), p.height(), arranged(p));
}

// Builds a new arrangement from the reloaded panel, so the mode stays on but the old selection and
// moves are gone. A recording under way is dropped unwritten, so a restart meant to begin a
// recording must come before start_recording().
void Workbench::restarted()
{
    if (arrangement_) {
        const Panel& p = live_.panel();
        arrangement_ = std::make_unique<Arrangement>(p.width(), p.height(), arranged(p));
    }
    recorder_.reset();
}

// Compares the two states index by index, so `before` must be a copy of the same gauges taken
// before the change. Width 0 tells move_gauge() that the width did not change: a gauge 100 wide
// going from x 10 to 14 is passed as 14 with width 0, while one widened to 120 is passed with 120.
void Workbench::apply(const std::vector<ArrangedGauge>& before)
{
    const auto& now = arrangement_->gauges();
    for (size_t i = 0; i < now.size(); ++i) {
        const ArrangedGauge& a = now[i];
        const ArrangedGauge& b = before[i];
        if (a.x != b.x || a.y != b.y || a.width != b.width) {
            live_.move_gauge(i, a.x, a.y, a.width != b.width ? a.width : 0);
        }
    }
}

bool Workbench::press(int px, int py)
{
    return arrangement_ && arrangement_->press(px, py);
}

bool Workbench::drag(int px, int py)
{
    if (!arrangement_ || !arrangement_->dragging()) return false;
    // A copy, not a reference: drag() changes the arrangement's own list, and apply() would then
    // find no difference.
    const std::vector<ArrangedGauge> before = arrangement_->gauges();
    if (!arrangement_->drag(px, py)) return false;
    apply(before);
    return true;
}

void Workbench::release()
{
    if (arrangement_) arrangement_->release();
}

bool Workbench::nudge(int dx, int dy)
{
    if (!arrangement_) return false;
    const std::vector<ArrangedGauge> before = arrangement_->gauges();
    if (!arrangement_->nudge(dx, dy)) return false;
    apply(before);
    return true;
}

// The same copy, change and apply as a drag. apply() only looks at differences, so stepping back
// needs no code of its own.
bool Workbench::undo()
{
    if (!arrangement_) return false;
    const std::vector<ArrangedGauge> before = arrangement_->gauges();
    if (!arrangement_->undo()) return false;
    apply(before);
    return true;
}

void Workbench::save()
{
    if (!arrangement_) return;
    const std::string& path = live_.panel().file().path;
    // Checked before anything is written, so a faulty arrangement leaves the panel file as it was.
    if (const std::string fault = arrangement_->fault(); !fault.empty()) {
        live_.report("not saved: " + fault + ", which " + path + " could not load");
        return;
    }
    const std::vector<int> moved = arrangement_->moved();
    if (moved.empty()) {
        live_.report("nothing to save: every gauge is where " + path + " has it");
        return;
    }
    std::vector<GaugePlace> places;
    for (int i : moved) {
        // WIDTH is written only when it changed: a line without one keeps its default.
        const ArrangedGauge& g = arrangement_->gauges()[i];
        places.push_back({g.key, g.x, g.y, g.width != arrangement_->saved_places()[i].width ? g.width : 0});
    }
    try {
        save_gauge_places(path, places);
    } catch (const HostError& e) {
        live_.report(std::string("not saved: ") + e.what());
        return;
    }
    // Reached only after the write succeeded; after a HostError the moves still count as unsaved
    // and save() can be tried again.
    arrangement_->saved();
    live_.report(printed("saved the places of %zu gauges into ", moved.size()) + path);
}

// A fault outranks the selection: a selected gauge that overlaps another is drawn as a fault. Both
// gauges of an overlapping pair are marked. Boxes end at x + width, so a gauge at 10 that is 100
// wide spans 10 to 110.
std::vector<PanelMark> Workbench::marks() const
{
    std::vector<PanelMark> out;
    if (!arrangement_) return out;
    const auto& gs = arrangement_->gauges();
    std::vector<bool> bad(gs.size(), false);
    for (const auto& [a, b] : arrangement_->overlaps()) bad[a] = bad[b] = true;
    for (size_t i = 0; i < gs.size(); ++i) {
        const ArrangedGauge& g = gs[i];
        bad[i] = bad[i] || arrangement_->off_panel(static_cast<int>(i));
        const PanelMark::Look look = bad[i] ? PanelMark::fault
                                     : static_cast<int>(i) == arrangement_->selected() ? PanelMark::selected
                                                                                      : PanelMark::gauge;
        out.push_back({look, {g.x, g.y, g.x + g.width, g.y + g.height}});
    }
    const Panel& p = live_.panel();
    for (int x : arrangement_->snapped_x()) out.push_back({PanelMark::snap, {x, 0, x + 1, p.height()}});
    for (int y : arrangement_->snapped_y()) out.push_back({PanelMark::snap, {0, y, p.width(), y + 1}});
    return out;
}

// Does not connect live_.on_input; the caller must route it to input(), or clicks, sets and
// failures are not recorded.
void Workbench::start_recording()
{
    recorder_ = std::make_unique<Recorder>(live_.panel(), live_.rate());
    live_.report("recording: what is done from now is written as a scenario (T stops, X expects what the gauge "
                 "under the mouse shows, P adds a snapshot)");
}

void Workbench::input(const LivePanel::Input& in)
{
    if (!recorder_) return;
    switch (in.kind) {
    case LivePanel::Input::click: recorder_->click(live_.updates(), in.x, in.y); break;
    case LivePanel::Input::set: recorder_->set(live_.updates(), in.id, in.value); break;
    case LivePanel::Input::failure: recorder_->failure(live_.updates(), in.id, in.on); break;
    }
}

std::string Workbench::stop_recording(const std::string& folder)
{
    if (!recorder_) return "";
    live_.on_input = nullptr;
    // The text must be taken before the reset below, which destroys the recorded steps. The reset
    // comes ahead of the write, so recording has ended whether or not the file could be written.
    const std::string text = recorder_->text(live_.updates(), "Recorded in the window on " +
                                                                  file_name_of(live_.panel().file().path));
    recorder_.reset();
    std::string fault;
    const std::string path = write_new_file(folder, "recorded", ".scenario", text, fault);
    live_.report(path.empty() ? "recording not written: " + fault : "recording written to " + path);
    return path;
}

void Workbench::expect_shown(int px, int py)
{
    if (!recorder_) return;
    const int gauge = live_.panel().gauge_at(px, py);
    // A negative index means no gauge is there, and it must not reach the gauges() lookup below.
    if (gauge < 0) {
        live_.report("no gauge under the mouse to expect what it shows");
        return;
    }
    const int added = recorder_->expect_shown(live_.updates(), gauge);
    live_.report(printed("recorded %d expectations of what ", added) + live_.panel().gauges()[gauge].line.key +
                 " shows");
}

void Workbench::snapshot(const Canvas& shown, const std::string& folder)
{
    std::string fault;
    const std::string path = write_new_picture(folder, "snapshot", shown, fault);
    std::string line = path.empty() ? "snapshot not saved: " + fault : "snapshot saved to " + path;
    // The step is recorded even when the picture could not be saved; the two outcomes share one
    // log line.
    if (recorder_) line += "; recorded as snapshot " + recorder_->snapshot(live_.updates());
    live_.report(line);
}

// Joins the parts with "; ", as in "recording, 3 steps; arranging; not saved (W)". A fault takes
// the place of the unsaved note, since save() would refuse anyway. Empty when neither mode is on.
std::string Workbench::state() const
{
    std::string s;
    if (recorder_) s = printed("recording, %zu steps", recorder_->steps());
    if (!arrangement_) return s;
    if (!s.empty()) s += "; ";
    s += "arranging";
    if (arrangement_->selected() >= 0) s += ": " + arrangement_->describe(arrangement_->selected());
    if (const std::string fault = arrangement_->fault(); !fault.empty()) s += "; " + fault;
    else if (arrangement_->changed()) s += "; not saved (W)";
    return s;
}

// With recorded-1 and recorded-2 present, the third attempt creates recorded-3. Only a taken name
// moves on to the next number; another error ends the search at once. Numbers stop at 9999, and an
// empty folder means the current directory.
std::string write_new_file(const std::string& folder, const std::string& stem, const std::string& extension,
                           const std::string& text, std::string& fault)
{
    for (int n = 1; n < 10000; ++n) {
        const std::string path = (folder.empty() ? "" : folder + "/") + stem + "-" + std::to_string(n) + extension;
        // CREATE_NEW: the name is taken only if no file has it, at once.
        HANDLE h = CreateFileW(wide_of(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            fault = "cannot write " + path + printed(" (error %lu)", GetLastError());
            return "";
        }
        DWORD written = 0;
        const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        // Closed before the delete below: the handle was opened without sharing, so the file could
        // not be deleted while it is open.
        CloseHandle(h);
        // A short write counts as a failure too, and the incomplete file is removed so that it
        // does not hold a number.
        if (!ok || written != text.size()) {
            DeleteFileW(wide_of(path).c_str());
            fault = "cannot write " + path;
            return "";
        }
        return path;
    }
    fault = "every name " + stem + "-N" + extension + " is taken in " + (folder.empty() ? "." : folder);
    return "";
}

// Writes the whole picture under a temporary name and then renames it, so a numbered name never
// shows a half-written PNG. `fault` must be empty on entry, because the end of the function reads
// an empty one as "all names taken".
std::string write_new_picture(const std::string& folder, const std::string& stem, const Canvas& picture,
                              std::string& fault)
{
    // The process id keeps two running processes from writing the same temporary file. It lies in
    // the target folder, so the move is a plain rename there.
    const std::string partial = (folder.empty() ? "" : folder + "/") + stem + printed(".partial-%lu.png", GetCurrentProcessId());
    if (!write_png(partial, picture)) {
        DeleteFileW(wide_of(partial).c_str());
        fault = "cannot write " + partial;
        return "";
    }
    for (int n = 1; n < 10000; ++n) {
        const std::string path = (folder.empty() ? "" : folder + "/") + stem + "-" + std::to_string(n) + ".png";
        // Without MOVEFILE_REPLACE_EXISTING: a name a file has is never taken.
        if (MoveFileExW(wide_of(partial).c_str(), wide_of(path).c_str(), 0)) return path;
        // Either code means the number is taken and the next is tried; another error, such as
        // access denied, would not be cured by a new number.
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            fault = "cannot write " + path + printed(" (error %lu)", GetLastError());
            break;
        }
    }
    if (fault.empty()) fault = "every name " + stem + "-N.png is taken in " + (folder.empty() ? "." : folder);
    DeleteFileW(wide_of(partial).c_str());
    return "";
}
