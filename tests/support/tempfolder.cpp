/*
 * Creates a uniquely named folder under the system temp directory and removes it with its contents
 * on destruction.
 */
#include "support/tempfolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vanta::test {

TempFolder::TempFolder()
{
    static std::atomic<int> serial{0};
    // The pid and a per-process counter keep names distinct across processes and folders;
    // remove_all clears a leftover from an earlier process with the same pid.
    auto dir = std::filesystem::temp_directory_path() /
               ("vanta_folder_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path_ = dir.string() + "/";
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempFolder::writeFile(const std::string& name, const std::string& bytes) const
{
    std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
}

std::string TempFolder::readFile(const std::string& name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace vanta::test
