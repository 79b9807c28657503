// The names the stop handler removes, each once: the same bookkeeping on
// every platform, under the platform's own guard (blocked signals, a lock).
#pragma once

#include <algorithm>
#include <vector>

namespace ploverdane_cli {

template <typename Name>
void addOnce(std::vector<Name>& names, const Name& name)
{
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

template <typename Name>
void dropEvery(std::vector<Name>& names, const Name& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

} // namespace ploverdane_cli
