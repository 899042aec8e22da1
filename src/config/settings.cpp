/*
 * Maps the keys of section 系统配置 in Set.ini onto Settings fields and back. Reading goes through
 * IniFile: a text key falls back to the field's initializer when missing. An integer key also
 * falls back when its value is not a plain decimal. A few fields are range-checked afterwards.
 * Saving loads the current file and rewrites only the dialog's keys, or the default customer
 * alone, in place, so every line this code does not write stays as it was.
 */
#include "config/settings.h"

#include "base/error.h"
#include "base/ini.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sys/stat.h>

namespace vanta {
namespace {

const char* const MissingAtStart = "配置文件 Set.ini 丢失。系统无法运行！";
const char* const MissingOnSave = "配置文件 Set.ini 丢失。";

// Only an existing regular file counts; a directory named Set.ini fails the check.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A key's value; bytes that are not GBK stop the start with a message naming the key.
std::optional<std::string> read(const IniFile& ini, const char* key)
{
    // Any vanta::Error from the GBK conversion becomes a message that names the key; a missing key
    // stays nullopt.
    try {
        return ini.value(Settings::Section, key);
    } catch (const Error&) {
        throw Error(std::string("配置文件 Set.ini 中“") + key + "”的值不是有效的 GBK 文字（文件可能用了别的编码保存）。"
                    "系统无法运行！");
    }
}

std::string text(const IniFile& ini, const char* key, const std::string& def)
{
    return read(ini, key).value_or(def);
}

// A decimal integer with an optional sign; anything else (empty, "12abc", out of range) is the default.
int integer(const IniFile& ini, const char* key, int def)
{
    auto v = read(ini, key);
    if (!v || v->empty())
        return def;
    // IniFile::value has already trimmed the value, so " 12 " reads as 12. A leading '+' is
    // skipped because from_chars does not accept one.
    const char* b = v->data();
    const char* e = b + v->size();
    if (*b == '+')
        ++b;
    int out = 0;
    auto [ptr, ec] = std::from_chars(b, e, out);
    // Example: "+" alone leaves b equal to e and gives the default. "12abc" stops ptr before e. A
    // value beyond int range sets ec to result_out_of_range.
    if (ec != std::errc() || ptr != e || b == e)
        return def;
    return out;
}

void requireFile(const std::string& path, const char* message)
{
    if (!fileExists(path))
        throw Error(message);
}

} // namespace

Settings Settings::fromBytes(const std::string& gbkBytes)
{
    // A file saved as UTF-8 would read as GBK without error but find no key at all, and the
    // client would run on defaults: say so instead.
    const std::string sectionGbk = "[\xCF\xB5\xCD\xB3\xC5\xE4\xD6\xC3]"; // [系统配置]
    // The check fires only when the first form of the header is absent and the second form is
    // present, so a file that holds the first form is always parsed.
    if (gbkBytes.find(sectionGbk) == std::string::npos && gbkBytes.find("[系统配置]") != std::string::npos)
        throw Error("配置文件 Set.ini 是以 UTF-8 编码保存的，本系统要求 GBK 编码。请用 GBK 编码重新保存。系统无法运行！");
    IniFile ini = IniFile::fromBytes(gbkBytes);
    Settings s;
    // Each default passed in is the member initializer of the fresh Settings, so a missing key
    // leaves that initial value.
    s.loginPageAddress = text(ini, "Vanta登陆页面地址", s.loginPageAddress);
    s.syncIntervalMinutes = integer(ini, "数据同步间隔分", s.syncIntervalMinutes);
    // A value of 0 or below becomes 1. There is no upper limit here; syncTimerIntervalMs applies
    // the cap.
    if (s.syncIntervalMinutes < 1)
        s.syncIntervalMinutes = 1;
    s.offlineWork = text(ini, "脱机工作", s.offlineWork);
    s.qqPopup = text(ini, "QQ弹屏", s.qqPopup);
    s.qqChatWindowClass = text(ini, "QQ窗口类名", s.qqChatWindowClass);
    // A key that is present but empty would leave an empty class name, so the initializer's class
    // name is restored.
    if (s.qqChatWindowClass.empty())
        s.qqChatWindowClass = Settings().qqChatWindowClass;
    s.cloudGoods = text(ini, "云商品库", s.cloudGoods);
    s.defaultCustomer = text(ini, "默认客户", s.defaultCustomer);
    s.invoiceType = text(ini, "发票类型", s.invoiceType);
    s.collectionAccount = integer(ini, "收款账号", s.collectionAccount);
    s.salesAssistant = integer(ini, "导购员", s.salesAssistant);
    s.stockIssuer = integer(ini, "出库人", s.stockIssuer);
    s.goodsWarehouse = integer(ini, "商品仓库", s.goodsWarehouse);
    s.posCollectionAccount = integer(ini, "POS收款账号", s.posCollectionAccount);
    s.drawerPort = text(ini, "钱箱端口", s.drawerPort);
    s.drawerCommand = text(ini, "钱箱指令", s.drawerCommand);
    s.printOnCollection = text(ini, "收款自动打印", s.printOnCollection);
    s.keepDocumentSettings = text(ini, "保存单据设置", s.keepDocumentSettings);
    s.clientName = text(ini, "桌面端名称", s.clientName);
    s.upgradeAddress = text(ini, "桌面端升级", s.upgradeAddress);
    s.productPageAddress = text(ini, "产品网址", s.productPageAddress);
    s.defaultLoginUser = text(ini, "默认登陆用户名", s.defaultLoginUser);
    s.gatewayCaFile = text(ini, "网关证书", s.gatewayCaFile);
    s.localDbPassword = text(ini, "本地数据库密码", s.localDbPassword);
    s.customerWaitSeconds = integer(ini, "收银等待秒", s.customerWaitSeconds);
    // Example: 0 and 90 both give the initializer's 5 seconds, while 1 and 60 are kept.
    if (s.customerWaitSeconds < 1 || s.customerWaitSeconds > 60)
        s.customerWaitSeconds = Settings().customerWaitSeconds;
    return s;
}

Settings Settings::load(const std::string& path)
{
    // The file check comes first, so a missing file reports MissingAtStart rather than IniFile's
    // unreadable-file message.
    requireFile(path, MissingAtStart);
    return fromBytes(IniFile::load(path).toBytes());
}

void Settings::requireFileForSave(const std::string& path) { requireFile(path, MissingOnSave); }

void Settings::save(const std::string& path) const
{
    requireFileForSave(path);
    // The file is reloaded rather than rebuilt. Comments and the keys this method never writes
    // (QQ窗口类名, 产品网址, 网关证书, 本地数据库密码, 收银等待秒, 默认客户) keep their lines.
    IniFile ini = IniFile::load(path);
    auto put = [&](const char* key, const std::string& value) { ini.setValue(Section, key, value); };
    // yes turns anything other than "是" into "否", so the file only ever receives one of the two.
    auto yes = [](const std::string& v) { return std::string(yesNo(isYes(v))); };
    // The order the settings dialog has always written them in.
    put("Vanta登陆页面地址", loginPageAddress);
    // The interval is written as at least 1, matching the lowest value fromBytes accepts.
    put("数据同步间隔分", std::to_string(syncIntervalMinutes < 1 ? 1 : syncIntervalMinutes));
    put("脱机工作", yes(offlineWork));
    put("QQ弹屏", yes(qqPopup));
    put("云商品库", yes(cloudGoods));
    put("发票类型", invoiceType);
    put("收款账号", std::to_string(collectionAccount));
    put("导购员", std::to_string(salesAssistant));
    put("出库人", std::to_string(stockIssuer));
    put("商品仓库", std::to_string(goodsWarehouse));
    put("POS收款账号", std::to_string(posCollectionAccount));
    put("保存单据设置", yes(keepDocumentSettings));
    put("桌面端名称", clientName);
    put("桌面端升级", upgradeAddress);
    put("默认登陆用户名", defaultLoginUser);
    put("钱箱端口", drawerPort);
    put("钱箱指令", drawerCommand);
    put("收款自动打印", yes(printOnCollection));
    // All keys are set in memory first, and a single IniFile::save call then writes the result.
    ini.save(path);
}

void Settings::saveDefaultCustomer(const std::string& path) const
{
    requireFileForSave(path);
    IniFile ini = IniFile::load(path);
    // Only 默认客户 changes; a missing section or key is added the way setValue describes.
    ini.setValue(Section, "默认客户", defaultCustomer);
    ini.save(path);
}

int syncTimerIntervalMs(int minutes)
{
    // Example: 0 becomes 1 minute, which is 60000 ms. 5000 becomes 1440 minutes, which is
    // 86,400,000 ms and still fits in an int.
    return std::clamp(minutes, 1, MaxSyncIntervalMinutes) * 60000;
}

} // namespace vanta
