#pragma once
// The start of the program without windows: Set.ini read into the session, the gateway address and
// account set derived, and the staff, account and warehouse lists loaded from Ledo.db once.
// Each step throws vanta::Error with the one message the program shows before it ends.
#include "localdb/dataset.h"
#include "session/session.h"

#include <string>

namespace vanta::startup {

inline constexpr const char* MissingSetIni = "配置文件 Set.ini 丢失。系统无法运行！";
inline constexpr const char* DatabaseFailed = "连接数据库失败，请重试！";

// Q_ZY (active staff), Q_ZH (cash and bank accounts), Q_CK (warehouses).
inline constexpr const char* StaffListSql = "Select ID,编号,姓名 From 职员信息 Where 停用=0";
inline constexpr const char* AccountListSql = "Select ID,帐号,名称 From 现金银行";
inline constexpr const char* WarehouseListSql = "Select ID,编号,名称,分店ID From 仓库";

// The folder of the running program, with a trailing separator.
std::string executableFolder();

// Reads programFolder + "Set.ini" into the session and derives the gateway address and the account
// set name; the sync interval is at least 1. Throws MissingSetIni when the file is not there; a file
// that cannot be read as GBK text gives its own error.
void loadConfiguration(Session& session, const std::string& programFolder);

struct StartupLists {
    db::Dataset& staff;      // Q_ZY
    db::Dataset& accounts;   // Q_ZH
    db::Dataset& warehouses; // Q_CK
};

// Opens Ledo.db with the session's key, opens the three lists detached and closes the database.
// Throws DatabaseFailed when the file cannot be opened or a list cannot be read.
void loadLists(const Session& session, StartupLists lists);

} // namespace vanta::startup
