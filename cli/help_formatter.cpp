/*
 * Lets CLI11 build each option name, then cuts out the parts in braces, so --backup{x} becomes
 * --backup; an unclosed brace stays with what follows it.
 */
#include "help_formatter.h"

namespace ploverdane_cli {

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const
{
    std::string name = CLI::Formatter::make_option_name(option, positional);
    for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
        const size_t close = name.find('}', open);
        if (close == std::string::npos) break;
        name.erase(open, close - open + 1);
    }
    return name;
}

} // namespace ploverdane_cli
