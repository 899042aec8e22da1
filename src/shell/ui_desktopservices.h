#pragma once
// What the client asks of the desktop: open a document with the program the desktop associates
// with it, open a web page in the default browser, and end the client at once. Tests put a
// recording service in its place.
#include <QString>

namespace vanta {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Opens a local file with the desktop's default viewer; false when the desktop refused.
    virtual bool openFile(const QString& path) = 0;
    // Opens an http or https address in the default browser; other addresses are not opened.
    virtual bool openWebPage(const QString& address) = 0;
    // Ends the client without the exit question; nothing is saved.
    virtual void endClient() = 0;
};

// The real desktop: QDesktopServices (xdg-open on Linux) and the application's event loop.
class SystemDesktopServices : public DesktopServices {
public:
    bool openFile(const QString& path) override;
    bool openWebPage(const QString& address) override;
    void endClient() override;
};

} // namespace vanta
