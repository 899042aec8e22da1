/*
 * Downloads the upgrade archive into the program folder through a temporary file, and checks it
 * before it replaces Update.rar. downloadArchive first rejects an unusable address and removes
 * temporary files left by earlier runs. It then streams the body into a TempFile, syncs and closes
 * it, checks the archive and the free space, and only then renames it over the archive name. Any
 * throw on the way destroys the TempFile, which deletes the partial file, so an earlier archive
 * stays as it was.
 */
#include "app/commands/upgrade.h"

#include "base/webaddress.h"

#include "base/error.h"
#include "server/gatewayclient.h"
#include "updater/childprocess.h"
#include "updater/upgradearchive.h"
#include "updater/upgradeinstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vanta::upgrade {
namespace {

// Blanks and non-ASCII bytes of a typed address as %XX, as browsers send them.
std::string escapeAddress(const std::string& address)
{
    // Each byte outside the printable range becomes '%' and two upper-case hex digits, so a blank
    // (0x20) becomes %20 and a byte 0xE4 becomes %E4; every other byte is copied as it is.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

constexpr const char* kTempPrefix = ".Update.rar.";

// The temporary file of a download; removed unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(const std::string& folder)
    {
        std::string pattern = folder + kTempPrefix + "XXXXXX";
        // mkostemp replaces the six X in pattern with a unique suffix; O_CLOEXEC keeps the
        // descriptor out of processes started later.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw Error("无法在程序文件夹中写入升级文件（" + std::string(std::strerror(errno)) + "）。");
        path_ = pattern;
        ::fchmod(fd_, 0644);
    }
    ~TempFile()
    {
        closeFile();
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void finish()
    {
        // The fsync result and its errno are taken before close, which may change errno. The
        // message then shows the fsync error when syncing failed, and the close error otherwise.
        const bool synced = ::fsync(fd_) == 0;
        const int err = errno;
        if (!closeFile() || !synced)
            throw Error("无法写入升级文件（" + std::string(std::strerror(synced ? errno : err)) + "）。");
    }
    void renameTo(const std::string& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throw Error("无法保存升级文件 " + target + "（" + std::strerror(errno) + "）。");
        // Clearing the path hands the file over to its new name, so the destructor no longer
        // unlinks it.
        path_.clear();
    }

private:
    bool closeFile()
    {
        if (fd_ < 0)
            return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }
    int fd_ = -1;
    std::string path_;
};

// Removes the temporary files of downloads a killed client left behind.
void removeLeftoverDownloads(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only names of exactly the prefix plus mkostemp's six characters match (12 + 6 = 18);
        // errors while listing or removing are ignored.
        if (name.size() == std::strlen(kTempPrefix) + 6 && name.rfind(kTempPrefix, 0) == 0)
            fs::remove(it->path(), ec);
    }
}

} // namespace

std::string addressProblem(const std::string& address)
{
    if (address.empty())
        return "没有设置升级地址（系统设置中的“桌面端升级”），无法升级。";
    if (!isWebAddress(address))
        return "升级地址“" + address + "”不是 http 或 https 网址，无法升级。";
    return {};
}

void downloadArchive(server::GatewayClient& http, const std::string& address, const std::string& programFolder,
                     const DownloadLimits& limits)
{
    if (std::string problem = addressProblem(address); !problem.empty())
        throw Error(problem);
    // Leftovers are swept before this download's own temporary file is made, so the sweep cannot
    // remove it.
    removeLeftoverDownloads(programFolder);
    TempFile temp(programFolder);
    std::uint64_t bytes = 0;
    try {
        bytes = http.download(escapeAddress(address), temp.fd(), limits.totalTimeoutMs, limits.maxBytes);
    } catch (const Error& e) {
        throw Error(std::string("下载升级文件失败：") + e.what());
    }
    temp.finish();
    if (bytes == 0)
        throw Error("下载升级文件失败：服务器返回的文件是空的。");
    // Checked completely here, while the client still runs: what Update would refuse is refused
    // now, on screen, and the client does not end for nothing.
    const updater::ArchiveCheck check = updater::checkArchive(temp.path(), updater::unpackLimit(programFolder));
    if (!check.usable())
        throw Error("已下载的升级文件不能使用：" + check.problem() + "没有安装升级。");
    if (std::string why = updater::spaceProblem(programFolder, check.unpackedBytes); !why.empty())
        throw Error(why + "。没有安装升级。");
    temp.renameTo(programFolder + updater::kArchiveName);
}

bool startUpdater(const std::string& programFolder)
{
    return updater::startDetached(programFolder + kUpdaterName, {}, programFolder);
}

} // namespace vanta::upgrade
