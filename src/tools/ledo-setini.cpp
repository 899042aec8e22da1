// ledo-setini: sets one key of section 系统配置 in a GBK Set.ini, every other line kept.
//   ledo-setini SET.ini KEY VALUE     (KEY and VALUE in UTF-8)
#include "config/settings.h"
#include "base/error.h"
#include "base/ini.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: ledo-setini SET.ini KEY VALUE\n";
        return 2;
    }
    try {
        vanta::IniFile ini = vanta::IniFile::load(argv[1]);
        ini.setValue(vanta::Settings::Section, argv[2], argv[3]);
        ini.save(argv[1]);
    } catch (const vanta::Error& e) {
        std::cerr << "ledo-setini: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
