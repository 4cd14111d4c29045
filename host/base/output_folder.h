// A run's output folder, written all or nothing, and owned by the run:
// files go into a staging folder inside the target, and only a run that
// ends well moves them into place, replacing the files of the run before
// it (named in the manifest each run leaves) and touching nothing else.
// A run that faults leaves no new file; its staging folder is removed.
#pragma once

#include <string>
#include <vector>

class OutputFolder {
public:
    // The manifest's name in the target folder: one file name a line.
    static constexpr const char* manifest_name = ".panelhost-files";

    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // Makes the target folder if missing and checks that files can be
    // written there (a probe file in the staging folder). False with a line
    // naming the folder and the reason (permission denied, not a folder,
    // no space left on the disk). A file already there under one of the
    // names in `will_write` that no earlier run's manifest lists is the
    // user's: refused too, with a line naming it.
    bool prepare(const std::string& target, std::string& fault, const std::vector<std::string>& will_write = {});

    // Where to write the file `name` (no folders in it) for now.
    std::string staged(const std::string& name);
    const std::string& staging() const { return staging_; }
    const std::string& target() const { return target_; }

    // Moves every staged file into the target, replacing the earlier run's
    // files. False with a line if a file could not be moved.
    bool commit(std::string& fault);
    // Removes what was staged (and the target, if this run made it and it
    // is still empty).
    void discard();

private:
    // Empty if `name` may be moved into the target; else the line why not.
    std::string foreign_file(const std::string& name) const;

    std::string target_, staging_;
    std::vector<std::string> earlier_;  // the manifest's names, in lower case
    std::vector<std::string> names_;
    bool made_target_ = false;
};

// Called with the staging folder's path (and the target's, if the run made
// it) when one is made, and with empty paths when it is gone, so that a
// supervisor can remove them if the process dies before it could.
void on_staging_folder(void (*listener)(const std::string& staging, const std::string& made_target));

// Before a run that writes one file: false with a line naming the file and
// the reason if it cannot be written there.
bool check_writable_file(const std::string& path, std::string& fault);

// Writes a file by writing `name.partial-PID` beside it and moving that
// over the target: a reader never sees half a file.
bool replace_file(const std::string& path, bool (*write)(const std::string& path, const void* context),
                  const void* context, std::string& fault);

// Moving a run's files into place is never cut in half: an interrupt calls
// stop_commits(), which waits for a commit under way and lets none start
// after it (the process is then ended). Each commit holds a CommitLock.
void stop_commits();
struct CommitLock {
    CommitLock();
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;
};

// The reason the last write to `path` failed, in our words.
std::string write_failure(const std::string& path);
