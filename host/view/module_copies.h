// Private copies of a panel's module files. The panel loads the copies, so
// a build may overwrite the originals while it runs (Windows keeps a loaded
// file locked), and a watch on the originals tells when one was rebuilt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel_file.h"

class ModuleCopies {
public:
    // Finds every module file the panel names, in modules_dir or beside the
    // panel file as Panel does, and copies each into a fresh folder under
    // the temporary folder; what the panel would refuse is left for the
    // panel to say. Throws HostError naming the panel line.
    ModuleCopies(const PanelFile& file, const std::string& modules_dir);
    // Removes every copy still there.
    ~ModuleCopies();
    ModuleCopies(const ModuleCopies&) = delete;
    ModuleCopies& operator=(const ModuleCopies&) = delete;

    // The folder of the first copies, to load the panel from.
    std::string folder() const { return folder_ + "/0"; }
    // The originals, in the order the panel first names them (the order of
    // Panel::modules()).
    size_t count() const { return modules_.size(); }
    const std::string& original(size_t index) const { return modules_[index].original; }

    struct Change {
        size_t index;         // as in original()
        std::string copy;     // a new private copy of the changed file, or
        std::string problem;  // why there is none: "is missing", "is empty", "is a folder", "cannot be read: ..."
    };
    // Originals whose file changed and then stayed the same for one more
    // poll (a build still writing is left alone), each copied anew; one
    // that went missing, empty, became a folder or cannot be read is
    // told once for each state it is found in.
    std::vector<Change> poll();
    // The copy a module was loaded from is no longer in use.
    void release(const std::string& copy);

private:
    struct Stamp {
        int64_t time = 0;
        uintmax_t size = 0;
        bool present = false;
        bool folder = false;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        std::string original;
        Stamp loaded;   // of the file last copied
        Stamp seen;     // at the last poll
        Stamp told;     // of the last problem told
    };
    static Stamp stamp_of(const std::string& path);
    std::string copy(const std::string& original);

    std::string folder_;
    unsigned generation_ = 0;
    std::vector<Entry> modules_;
};
