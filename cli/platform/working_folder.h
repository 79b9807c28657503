// The process's working folder moved into a folder held for as long as the
// object lives, and back after. The library then opens the set's files by
// their bare names: one name for the system to look up instead of a path
// through /proc, for each of the thousand and more files a check of 99
// title sets opens. The bare names reach the folder held whatever its path
// leads to by now, as the /proc path does.
//
// Names relative to the working folder mean another file meanwhile: only
// the library's run may take place inside, and it names every other file
// (its report, its copies) by a full path.
#pragma once

#include <memory>

namespace ploverdane_cli {

class HeldFolder;

class WorkingFolderInside {
public:
    explicit WorkingFolderInside(const HeldFolder& folder);
    ~WorkingFolderInside();
    WorkingFolderInside(const WorkingFolderInside&) = delete;
    WorkingFolderInside& operator=(const WorkingFolderInside&) = delete;

    // Whether the working folder is the folder held: not where the
    // platform makes no such move, nor when the system refused it.
    bool moved() const { return static_cast<bool>(previous_); }

private:
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

// Whether the platform makes the move at all: not on Windows, whose names
// for the library are paths that the handle held keeps leading to it.
bool workingFolderMoves();

} // namespace ploverdane_cli
