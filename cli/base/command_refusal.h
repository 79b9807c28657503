// A failure that the command itself decides on, with a code and a name of
// its own, so that programs reading --json can tell them apart. The codes
// lie outside the library's -1 to -99 and outside what a host operation
// answers (negative values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/host_error.h"

namespace ploverdane_cli {

enum class CommandErrorCode : int32_t {
    HOST_FAILURE = 100,       // the command's own work failed (a folder, a file, memory)
    REPORT_INCOMPLETE = 101,  // the library's report is cut short or disagrees with its copies
    OPTIONS = 102,            // options that cannot go together
    DISC_IMAGE = 103,         // fix of a disc image or a disc, which is never written
    DAMAGED_SET = 104,        // fix of a set that no fix of its addresses mends
    COPIES_DO_NOT_PLAY = 105, // the copies a fix made would not play: never committed
};

// "CLI_HOST_FAILURE", "CLI_REPORT_INCOMPLETE", "CLI_OPTIONS", "CLI_DISC_IMAGE".
const char* commandErrorName(CommandErrorCode code);

class CommandRefusal : public HostError {
public:
    CommandRefusal(CommandErrorCode code, const std::string& what, std::filesystem::path file = {})
        : HostError(what, std::move(file)), code_(code)
    {
    }

    CommandErrorCode code() const { return code_; }

private:
    CommandErrorCode code_;
};

} // namespace ploverdane_cli
