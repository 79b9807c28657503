// The full-width rule lines that frame the sections of the log.
#pragma once

namespace ploverdane {

constexpr const char* STAR_LINE = "********************************************************************************\n";
constexpr const char* DASH_LINE = "--------------------------------------------------------------------------------\n";

} // namespace ploverdane
