#pragma once
// The per-installation settings kept in Set.ini (section 系统配置, GBK text). They are read once at
// start; the settings dialog writes them back and the customer picker writes the default customer.
#include <string>

namespace vanta {

struct Settings {
    static constexpr const char* Section = "系统配置";

    std::string loginPageAddress;              // Vanta登陆页面地址
    int syncIntervalMinutes = 20;              // 数据同步间隔分 (never below 1)
    std::string offlineWork;                   // 脱机工作
    std::string qqPopup;                       // QQ弹屏
    // QQ窗口类名: the window class of the chat program's chat windows (only read; the Linux build
    // of the chat program may use another class than the Windows one).
    std::string qqChatWindowClass = "TXGuiFoundation";
    std::string cloudGoods;                    // 云商品库
    std::string defaultCustomer = "-1";        // 默认客户 (customer ID, "-1" = none)
    std::string invoiceType;                   // 发票类型
    int collectionAccount = 0;                 // 收款账号 (现金银行.ID)
    int salesAssistant = 0;                    // 导购员 (职员信息.ID)
    int stockIssuer = 0;                       // 出库人 (职员信息.ID)
    int goodsWarehouse = 0;                    // 商品仓库 (仓库.ID)
    int posCollectionAccount = 0;              // POS收款账号 (现金银行.ID)
    std::string drawerPort;                    // 钱箱端口
    std::string drawerCommand;                 // 钱箱指令
    std::string printOnCollection;             // 收款自动打印
    std::string keepDocumentSettings;          // 保存单据设置
    std::string clientName = "桌面客户端";     // 桌面端名称
    std::string upgradeAddress;                // 桌面端升级
    std::string productPageAddress = "http://www.ardun.com/"; // 产品网址 (opened by 新一代管理利器; only read)
    std::string defaultLoginUser;              // 默认登陆用户名
    // 网关证书: a CA certificate file (PEM) that an https gateway is verified against, relative to
    // the program folder or absolute; empty: the system's store. Only read, like the password below.
    std::string gatewayCaFile;
    // 收银等待秒: how long a request made while a customer waits (a customer price on a scan, the
    // sale's number and save at collection) may take before the till works offline; 1 to 60,
    // anything else takes the default. Only read. Table downloads keep their long limits.
    int customerWaitSeconds = 5;
    // 本地数据库密码: the key of Ledo.db and its compaction copy. Only read; the settings dialog never writes it.
    std::string localDbPassword = VANTA_LOCAL_DB_PASSWORD;

    // Yes/no settings hold "是" or "否"; only "是" means yes.
    static bool isYes(const std::string& value) { return value == "是"; }
    static const char* yesNo(bool yes) { return yes ? "是" : "否"; }

    // Reads every key from the file; a missing key or an integer key that is not a number takes
    // its default. Throws vanta::Error "配置文件 Set.ini 丢失。系统无法运行！" when the file is missing.
    static Settings load(const std::string& path);
    // Parses the GBK bytes of a Set.ini file.
    static Settings fromBytes(const std::string& gbkBytes);

    // The check a save starts with, for callers that must refuse before taking any value:
    // throws vanta::Error "配置文件 Set.ini 丢失。" when the file is missing.
    static void requireFileForSave(const std::string& path);

    // Writes the settings dialog's keys in place, every other line kept. Throws vanta::Error
    // "配置文件 Set.ini 丢失。" and writes nothing when the file is missing.
    void save(const std::string& path) const;
    // Writes the default customer alone (same refusal when the file is missing).
    void saveDefaultCustomer(const std::string& path) const;
};

// The longest server timer interval: a day. Any larger value typed in the settings syncs daily.
inline constexpr int MaxSyncIntervalMinutes = 1440;

// The server timer's interval in milliseconds for "数据同步间隔分": the minutes clamped to
// 1..MaxSyncIntervalMinutes first, so the product always fits the timer's int.
int syncTimerIntervalMs(int minutes);

} // namespace vanta
