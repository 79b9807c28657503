// What one step asked of the system came to: done, or the system's words
// for why not, for the caller to name the file concerned. An outcome left
// unread does not compile: a failed step that nobody looks at is a commit
// that goes on as if it had worked.
#pragma once

#include <string>
#include <utility>

namespace ploverdane_cli {

class [[nodiscard]] Outcome {
public:
    static Outcome done() { return Outcome(true, {}); }
    static Outcome failed(std::string why) { return Outcome(false, std::move(why)); }

    [[nodiscard]] bool ok() const { return ok_; }
    // Why the step failed; empty when it worked.
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    Outcome(bool ok, std::string text) : ok_(ok), text_(std::move(text)) {}

    bool ok_;
    std::string text_;
};

} // namespace ploverdane_cli
