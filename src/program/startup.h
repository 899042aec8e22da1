#pragma once
// The start of the program without windows: Set.ini read into the session, the gateway address and
// account set derived, and the staff, account and warehouse lists loaded from Ledo.db once.
// Each step throws vanta::Error with the one message the program shows before it ends.
#include "localdb/dataset.h"
#include "localdb/folderlock.h"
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
// that cannot be read as GBK text, or a value the program cannot work with (checkSettings), gives
// its own error. The file is only read.
void loadConfiguration(Session& session, const std::string& programFolder);

// The first value of the settings the program cannot work with, as the message that ends the
// start; empty when there is none. Out-of-range sync intervals (the server timer counts in
// milliseconds), negative ids, an empty database key, a default customer that is no id and a
// drawer port naming one of the program folder's own files (it is written over) are refused.
std::string checkSettings(const Settings& settings);

// Takes the program folder's lock for the run of program ("VantaLedo", "ledo") and removes what a
// killed run left behind. Throws vanta::Error naming the holder when another program holds it.
db::ProgramFolderLock lockProgramFolder(const std::string& programFolder, const std::string& program);

struct StartupLists {
    db::Dataset& staff;      // Q_ZY
    db::Dataset& accounts;   // Q_ZH
    db::Dataset& warehouses; // Q_CK
};

// Opens Ledo.db with the session's key, opens the three lists detached and closes the database.
// Throws DatabaseFailed when the file cannot be opened or a list cannot be read, followed on a
// new line by what is wrong with the file (empty, cut short, another key, ...).
void loadLists(const Session& session, StartupLists lists);

} // namespace vanta::startup
