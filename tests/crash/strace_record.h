// The record of one run: every file-system call the program makes below a
// root, taken with strace (-f -y -xx, as ALICE records), turned into the
// operations of fs_model.h. strace sees the calls stdio makes inside the
// library too, which an interposer would not.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "crash/fs_model.h"

namespace ploverdane_test::crash {

// The calls strace is asked to trace: those that change files or folders,
// those that sync them, and those that move a descriptor's position or
// make one descriptor stand for another.
extern const char* const TRACED_CALLS;

// Reads a trace of a run that started with the files of initial below
// root. Calls on anything outside root are left out; calls strace shows
// failed change nothing. Throws std::runtime_error on a call it cannot
// follow (a cut string, a descriptor it did not see opened below root
// used for a change).
Record parseTrace(const std::string& trace, const FsState& initial, const std::filesystem::path& root,
                  const std::filesystem::path& cwd);

struct RecordedRun {
    Record record;
    int exitStatus = -1;
    std::string out, err;
};

// Runs program with args under strace and returns its record; root is
// snapshot first.
RecordedRun recordRun(const std::filesystem::path& root, const std::vector<std::string>& command);

} // namespace ploverdane_test::crash
