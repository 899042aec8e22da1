#include "shell/ui_desktopservices.h"

#include "base/webaddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace vanta {

bool SystemDesktopServices::openFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemDesktopServices::openWebPage(const QString& address)
{
    if (!web::isWebAddress(address.toStdString()))
        return false;
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

void SystemDesktopServices::endClient()
{
    // exit, not quit: quit would close the main window through its exit question.
    QCoreApplication::exit(0);
}

} // namespace vanta
