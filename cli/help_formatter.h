// The help's look: CLI11's, with the options' names as the user types them.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace ploverdane_cli {

// A flag's default value, which CLI11 shows in braces after its name, is
// the program's own marker (what a bare --backup stands for), not for the
// user: the names are shown without it.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
};

} // namespace ploverdane_cli
