#pragma once
// The busy window: one bold line in a small borderless window on top, shown while a long command
// runs and closed when it ends or fails.
#include <QWidget>

class QLabel;

namespace vanta {

class TF_Loading : public QWidget {
    Q_OBJECT
public:
    explicit TF_Loading(QWidget* parent = nullptr);

    // Sets the text, shows the window centred without waiting and lets it paint.
    void showText(const QString& text);
    void done() { close(); }

    QLabel* SL_Name;
};

// Shows the busy window for a scope and closes it when the scope ends, also on an error.
class BusyScope {
public:
    BusyScope(TF_Loading* window, const QString& text) : window_(window)
    {
        if (window_)
            window_->showText(text);
    }
    ~BusyScope()
    {
        if (window_)
            window_->done();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TF_Loading* window_;
};

} // namespace vanta
