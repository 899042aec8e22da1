#pragma once
// A desktop for window tests: records what the client asked it to open and whether it asked to
// end, and opens nothing (it may answer that it could not).
#include "shell/ui_desktopservices.h"

#include <QString>
#include <vector>

namespace vanta::test {

class RecordingDesktop : public DesktopServices {
public:
    bool openFile(const QString& path) override
    {
        files.push_back(path);
        return opens;
    }
    bool openWebPage(const QString& address) override
    {
        pages.push_back(address);
        return opens;
    }
    void endClient() override { ++ended; }

    bool opens = true; // false: a desktop with no program to open anything with
    std::vector<QString> files;
    std::vector<QString> pages;
    int ended = 0;
};

} // namespace vanta::test
