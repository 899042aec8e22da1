#pragma once
// The progress window of the first login: a text line above a gauge, borderless and on top;
// pressing the mouse on either drags the window.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vanta {

class TF_Load : public QWidget {
    Q_OBJECT
public:
    explicit TF_Load(QWidget* parent = nullptr);

    // Sets the text and lets the window paint it.
    void setText(const QString& text);
    // Gauge values beyond the range show a full gauge.
    void setGauge(int value);
    // Shows the window centred on the screen and paints it at once.
    void showNow();

    QLabel* SL_Name;
    QProgressBar* SG;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint dragOffset_;
    bool dragging_ = false;
};

} // namespace vanta
