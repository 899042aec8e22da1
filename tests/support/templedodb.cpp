/*
 * Copies the built blank Ledo.db into a fresh folder named by pid and counter, removed on
 * destruction; open() connects with the compiled-in key.
 */
#include "support/templedodb.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace vanta::test {

TempLedoDb::TempLedoDb()
{
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("vanta_ledo_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "Ledo.db").string();
    const std::filesystem::path shipped = std::filesystem::path(VANTA_BINARY_DIR) / "Ledo.db";
    // Checked first so the error names the file that was expected from the build.
    if (!std::filesystem::exists(shipped))
        throw std::runtime_error("blank Ledo.db not built: " + shipped.string());
    std::filesystem::copy_file(shipped, path_);
}

TempLedoDb::~TempLedoDb()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

} // namespace vanta::test
