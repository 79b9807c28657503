// Every state a power cut may leave, built from a record (fs_model.h) under
// one of two models of what a file system keeps.
//
// ext4 with data=ordered: changes of entries persist in the order they were
// made, as a prefix of them, each one whole, and every sync (of any file or
// folder: ext4 has one journal) makes the prefix reach it; a file's content
// and mode persist up to its own last fsync, and beyond that in any subset
// of its 4 KiB blocks. The auto_da_alloc heuristic is not modelled.
//
// POSIX minimum: only what an fsync of the file, or of the folder whose
// entries change, made durable is certain; each later operation may persist
// or not, independently, except that an operation on a file whose creation
// was lost, or in a folder whose creation was lost, is lost too.
//
// Both are bounded as CrashMonkey bounds its workloads (see Bound), and
// states that come out the same are kept once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "crash/fs_model.h"

namespace ploverdane_test::crash {

enum class Model {
    EXT4_ORDERED,
    POSIX_MINIMUM
};

const char* modelName(Model model);

struct Bound {
    // POSIX minimum: at a durability point (just before each sync, and at
    // the end), any set of at most this many uncertain operations is lost
    // and every other one persists; at every other point of the run the
    // uncertain operations all persist. A file's uncertain changes count
    // as one operation there.
    unsigned droppedAtDurabilityPoint = 2;
    // Both models, at each durability point: for each file with uncertain
    // changes, also the states in which only its first 4 KiB piece, or all
    // but that piece, persist, the other files' changes all persisting.
    // (ext4 at every other point: each file's uncertain changes all kept,
    // or all lost.)
    bool tornFiles = true;
};

struct CrashState {
    FsState state;
    std::string how;  // the crash point and what was lost, for messages
    size_t point = 0; // the crash comes after this many of the record's operations
};

struct CrashStates {
    size_t built = 0; // states built, the same ones counted each time
    std::vector<CrashState> distinct;
};

CrashStates crashStates(const Record& record, Model model, const Bound& bound = {});

} // namespace ploverdane_test::crash
