// What the reader of the image's UDF file system hands back from its own
// process: the table of files as lines of text, and the parent's reading
// of it. The parent trusts nothing of it: the reader ran libdvdread on an
// image from anywhere, and may have been led anywhere.
//
//   ploverdane-udf-files 1
//   file VIDEO_TS.IFO 261 12288      name, image sector, bytes
//   message <text>                   libdvdread's own words
//   end
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/image_files.h"

namespace ploverdane_cli {

struct UdfFiles {
    ImageFiles files;
    // libdvdread's own messages: kept here, never written to the terminal.
    std::vector<std::string> messages;
};

// No answer is longer: every name a player looks up, and the messages.
constexpr size_t MAX_UDF_ANSWER_BYTES = 256 * 1024;
constexpr size_t MAX_UDF_MESSAGES = 100;
constexpr size_t MAX_UDF_MESSAGE_BYTES = 512;

// The answer of a reader that found files (and messages); control bytes in
// a message are written as spaces.
std::string udfAnswerText(const UdfFiles& found);

// None when the answer breaks any rule: a name a player never looks up or
// given twice, a number that is not plain decimal or is out of range (a
// sector 1 to 2^32 - 1, bytes up to 2^32 - 1, as UDFFindFile gives them),
// a line not ended, anything after "end", too long.
std::optional<UdfFiles> parseUdfAnswer(const std::string& answer);

} // namespace ploverdane_cli
