#include "platform/path_argument.h"

namespace ploverdane_cli {
namespace {

std::string withoutTrailingSpaces(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "P:" alone is the drive's current folder; before \" it was its root.
std::string withRootOfADrive(std::string path)
{
    if (path.size() == 2 && isDriveLetter(path[0]) && path[1] == ':') path += '\\';
    return path;
}

} // namespace

std::string folderAsTyped(const std::string& argument)
{
    if (argument.size() == 3 && isDriveLetter(argument[0]) && argument[1] == ':' && argument[2] == '"')
        return argument.substr(0, 2) + "\\";
    return argument;
}

std::optional<std::string> mistypedPath(const std::string& argument)
{
    const size_t quote = argument.find('"');
    if (quote != std::string::npos) {
        const std::string before = withoutTrailingSpaces(argument.substr(0, quote));
        const std::string meant = withRootOfADrive(before);
        const std::string rest = argument.substr(quote + 1);
        std::string text = "received the folder " + argument +
            ", with a quote, which no Windows name holds: in cmd a backslash before the closing "
            "quote (\"" +
            before + "\\\") makes the quote part of the argument; probably meant \"" + meant + "\"";
        if (rest.find_first_not_of(' ') != std::string::npos) text += " followed by" + rest;
        // Without its backslash a drive's root would be its current folder.
        return text + (meant == before ? " (leave out the last backslash, or double it)" : " (double the backslash)");
    }
    if (!argument.empty() && argument.back() == ' ')
        return "received the folder \"" + argument +
            "\", whose name ends with a space, which Windows leaves out of names; probably meant \"" +
            withoutTrailingSpaces(argument) + "\"";
    return std::nullopt;
}

} // namespace ploverdane_cli
