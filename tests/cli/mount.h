// A mount at a fresh folder, undone at the end of the test (needs root).
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace ploverdane_test {

class Mount {
public:
    Mount() = default;
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // An error text, or empty when it is mounted.
    std::string tmpfs(const char* options);
    std::string readOnlyBind();
    const std::filesystem::path& path() const { return at_.path(); }

private:
    TempDir at_;
    bool mounted_ = false;
};

} // namespace ploverdane_test
