/*
 * Keeps one line up to date on standard error by returning to its start and writing over it. The
 * width last drawn is the state that links the calls: show pads a shorter line to cover the old
 * one, and clear blanks that many columns.
 */
#include "batch/progress_line.h"

#include <iostream>

namespace ploverdane_cli {
namespace {

std::string timeLeft(std::chrono::steady_clock::duration elapsed, size_t done, size_t discs)
{
    // Keeps out a division by zero and, as the counts are unsigned, a wrapped difference.
    if (done == 0 || done >= discs) return {};
    // The average so far times the discs left: 2 of 6 done in 10 s gives 10 / 2 * 4, about 20 s.
    const double seconds = std::chrono::duration<double>(elapsed).count() / done * (discs - done);
    if (seconds < 1) return " · less than a second left";
    if (seconds < 120) return " · about " + std::to_string(static_cast<long>(seconds + 0.5)) + " s left";
    return " · about " + std::to_string(static_cast<long>(seconds / 60 + 0.5)) + " min left";
}

// Its width on the terminal: "·" is two bytes but one column.
size_t columns(const std::string& text)
{
    size_t count = 0;
    // Counts the bytes that do not continue a UTF-8 character.
    for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

ProgressLine::ProgressLine(bool shown, const std::string& command, size_t discs)
    : shown_(shown), command_(command), discs_(discs), start_(std::chrono::steady_clock::now())
{
}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(size_t done, size_t attention, size_t errors)
{
    if (!shown_) return;
    const bool fixing = command_ == "fix";
    std::string line = std::string(fixing ? "done with " : "checked ") + std::to_string(done) + " of " +
        std::to_string(discs_) + (discs_ == 1 ? " disc" : " discs");
    line += " · " + std::to_string(attention) +
        (fixing               ? " left to look at"
             : attention == 1 ? " needs a fix"
                              : " need a fix");
    if (errors > 0) line += " · " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    line += timeLeft(std::chrono::steady_clock::now() - start_, done, discs_);
    const size_t width = columns(line);
    std::cerr << '\r' << line << std::string(width < width_ ? width_ - width : 0, ' ') << std::flush;
    width_ = width;
}

void ProgressLine::clear()
{
    // Width 0 means nothing is drawn, so clearing twice writes nothing.
    if (!shown_ || width_ == 0) return;
    std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
}

} // namespace ploverdane_cli
