// A mount at a fresh folder, or at a folder the test made, undone at the
// end of the test (needs root).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace ploverdane_test {

class Mount {
public:
    Mount() : at_(std::in_place), place_(at_->path()) {}
    explicit Mount(std::filesystem::path place) : place_(std::move(place)) {}
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // An error text, or empty when it is mounted.
    std::string tmpfs(const char* options);
    std::string readOnlyBind();
    const std::filesystem::path& path() const { return place_; }

private:
    std::optional<TempDir> at_;
    std::filesystem::path place_;
    bool mounted_ = false;
};

} // namespace ploverdane_test
