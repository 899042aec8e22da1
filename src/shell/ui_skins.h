#pragma once
// The five skins of the client: Qt style sheets kept as resources, chosen from the main window's
// "更改外观" command. The choice lasts until the program ends.
#include <QDialog>
#include <QStringList>

class QApplication;
class QListWidget;

namespace vanta {

// The skins in the order offered; the first is current at start.
QStringList skinNames();
// The style sheet text of a skin (empty for an unknown name).
QString skinStyleSheet(const QString& name);

// The style's pixmap cache under a skin, in KB (see applySkin).
inline constexpr int kPixmapCacheKb = 2048;

// Makes a skin current for every window of the application.
void applySkin(QApplication& app, const QString& name);
QString currentSkin();

// The skin selection dialog titled "更改外观".
class SkinDialog : public QDialog {
    Q_OBJECT
public:
    SkinDialog(const QString& current, QWidget* parent = nullptr);
    QString chosen() const;

    QListWidget* LB_Skins;
};

} // namespace vanta
