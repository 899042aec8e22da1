#pragma once
// A fresh, empty temporary folder (a program folder for a test), removed again at the end.
#include <string>

namespace vanta::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing separator, as the session keeps the program folder.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;

private:
    std::string path_;
};

} // namespace vanta::test
