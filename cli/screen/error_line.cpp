/*
 * Builds the error lines as strings and leaves the printing to the caller. Each public function
 * assembles its whole line first and passes it through printable last, so names, details and
 * exception texts are escaped alike. What the status record does not flag as valid is left out of
 * the line. A host error and any other exception get their code from withCode, the library's line
 * spells out its own, and a stop has none.
 */
#include "screen/error_line.h"

#include <cstring>

#include "base/command_refusal.h"
#include "base/host_error.h"
#include "platform/library_names.h"
#include "platform/separators.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

std::string fileNameOf(const LastErrorInfo& info)
{
    // Not terminated when the name filled all 260 bytes: it may have been cut.
    const size_t length = strnlen(info.fileName, sizeof info.fileName);
    std::string name = textOfLibraryName(std::string(info.fileName, length));
    if (length == sizeof info.fileName)
        name += "... (the status record keeps only the first " + std::to_string(length) + " bytes of a name)";
    return name;
}

// Goes from coarse to fine and stops at the first part that is not flagged valid. Title set 3 with
// VOB file 2 gives "title set 3, title VOB file 2"; with no valid domain the text is empty and the
// caller drops the "; in" part.
std::string locationOf(const LastErrorInfo& info)
{
    if (!(info.flags & DOMAIN_VALID)) return {};
    if (info.domain == DOMAIN_VMG) return "the Video Manager";
    if (info.domain != DOMAIN_VTS) return "an unknown domain";
    if (!(info.flags & VTS_VALID)) return "a title set";
    std::string where = "title set " + std::to_string(info.vtsNumber);
    if (!(info.flags & VOB_FILE_VALID)) return where;
    // A marker for all the files and not a file's number, so it must be tested before the number
    // is printed.
    if (info.vobFileNumber == VOB_FILE_ALL) return where + ", its title VOB files together";
    return where + ", title VOB file " + std::to_string(info.vobFileNumber);
}

// The code and its name end the line.
std::string withCode(const std::string& what, CommandErrorCode code)
{
    return what + " (error " + std::to_string(static_cast<int>(code)) + ", " + commandErrorName(code) + ")";
}

} // namespace

std::string libraryErrorLine(const std::string& command, int32_t code, const LastErrorInfo& info,
                             const std::string& detail)
{
    std::string line = "ploverdane " + command + ": " + PloverdaneErrorMeaning(code) + " (error " +
        std::to_string(code) + ", " + PloverdaneErrorName(code) + ")";
    if ((info.flags & FILENAME_VALID) && info.fileName[0] != '\0') line += "; file " + fileNameOf(info);
    if (const std::string where = locationOf(info); !where.empty()) line += "; in " + where;
    if (!detail.empty()) line += "; " + detail;
    return printable(line);
}

std::string hostErrorLine(const std::string& command, const HostError& error)
{
    std::string line = "ploverdane " + command + ": ";
    if (!error.file().empty()) line += shownPath(error.file()) + ": ";
    // A refusal brings its own code and other host errors share HOST_FAILURE, the same choice that
    // the JSON document makes.
    const auto* refusal = dynamic_cast<const CommandRefusal*>(&error);
    return printable(line + withCode(error.what(), refusal ? refusal->code() : CommandErrorCode::HOST_FAILURE));
}

std::string stopLine(const std::string& command, const HostError& stop)
{
    return printable("ploverdane " + command + ": " + stop.what());
}

std::string otherErrorLine(const std::string& command, const std::exception& error)
{
    return printable("ploverdane " + command + ": " + withCode(error.what(), CommandErrorCode::HOST_FAILURE));
}

} // namespace ploverdane_cli
