/*
 * Recognises a folder argument spoiled by cmd quoting or by a trailing space, and returns the text
 * that explains it. The quote is looked for first, and nullopt means neither sign was found.
 */
#include "platform/path_argument.h"

namespace ploverdane_cli {
namespace {

std::string withoutTrailingSpaces(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace

std::optional<std::string> mistypedPath(const std::string& argument)
{
    const size_t quote = argument.find('"');
    if (quote != std::string::npos) {
        // Typing "P:\My Films\" -x arrives as the single argument P:\My Films" -x: meant becomes
        // P:\My Films and rest becomes " -x", which the message adds with its own leading space.
        const std::string meant = withoutTrailingSpaces(argument.substr(0, quote));
        const std::string rest = argument.substr(quote + 1);
        std::string text = "received the folder " + argument +
                           ", with a quote, which no Windows name holds: in cmd a backslash before the closing "
                           "quote (\"" + meant + "\\\") makes the quote part of the argument; probably meant \"" +
                           meant + "\"";
        if (rest.find_first_not_of(' ') != std::string::npos) text += " followed by" + rest;
        return text + " (leave out the last backslash, or double it)";
    }
    if (!argument.empty() && argument.back() == ' ')
        return "received the folder \"" + argument +
               "\", whose name ends with a space, which Windows leaves out of names; probably meant \"" +
               withoutTrailingSpaces(argument) + "\"";
    return std::nullopt;
}

} // namespace ploverdane_cli
