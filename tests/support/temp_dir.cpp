/*
 * Makes a uniquely named folder and deletes it again in the destructor, which ignores removal
 * errors because an exception leaving a destructor would end the program.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/platform.h"

namespace ploverdane_test {

TempDir::TempDir() : path_(makeUniqueDir("ploverdane-test-")) {}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ploverdane_test
