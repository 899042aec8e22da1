#pragma once
// A request made while a customer waits (a customer price on a scan or a pick, the sale's number
// and save at collection): the gateway client gives up after the setting 收银等待秒, so a gateway
// that accepts and never answers costs seconds and the work goes on offline; the wait cursor shows
// meanwhile. Table downloads keep their long limits.
#include "shell/tdm.h"

#include <QApplication>
#include <QCursor>

namespace vanta {

class CustomerWait {
public:
    explicit CustomerWait(TDM& tdm) : limit_(tdm.IHTTP(), tdm.settings().customerWaitSeconds * 1000L)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CustomerWait() { QApplication::restoreOverrideCursor(); }
    CustomerWait(const CustomerWait&) = delete;
    CustomerWait& operator=(const CustomerWait&) = delete;

private:
    server::WaitLimit limit_;
};

} // namespace vanta
