#include "shell/ui_skins.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFont>
#include <QListWidget>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>

// Resources of a static library are registered explicitly, once.
static void initSkinResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(skins);
        return true;
    }();
    (void)done;
}

namespace vanta {

namespace {
QString& current()
{
    static QString name = skinNames().front();
    return name;
}
} // namespace

QStringList skinNames()
{
    return {QStringLiteral("Charm风格"), QStringLiteral("FineVector风格"), QStringLiteral("Office风格"),
            QStringLiteral("Windows7风格"), QStringLiteral("AquaT风格")};
}

QString skinStyleSheet(const QString& name)
{
    initSkinResources();
    if (!skinNames().contains(name))
        return {};
    QFile f(QStringLiteral(":/skins/") + name + QStringLiteral(".qss"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void applySkin(QApplication& app, const QString& name)
{
    QString sheet = skinStyleSheet(name);
    if (sheet.isEmpty())
        return;
    // The skins' text size is the application font's, not a style rule: a rule would override
    // every font a window sets on purpose (the collection dialog's large amounts, the POS grid).
    QFont font = app.font();
    font.setPointSize(10);
    app.setFont(font);
    app.setStyleSheet(sheet);
    // Under a style sheet each paint of a combo box or date field hands the style a palette of its
    // own, and the style caches its pixmaps by palette: every repaint adds entries that are never
    // found again, so the cache only fills (Qt's 10 MB) while the till rings up sales. A small cache
    // bounds that; what is drawn stays the same.
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    current() = name;
}

QString currentSkin()
{
    return current();
}

SkinDialog::SkinDialog(const QString& currentName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SkinDialog"));
    setWindowTitle(QStringLiteral("更改外观"));
    auto* layout = new QVBoxLayout(this);
    LB_Skins = new QListWidget(this);
    LB_Skins->setObjectName(QStringLiteral("LB_Skins"));
    LB_Skins->addItems(skinNames());
    int row = skinNames().indexOf(currentName);
    LB_Skins->setCurrentRow(row < 0 ? 0 : row);
    layout->addWidget(LB_Skins);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(LB_Skins, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(260, 220);
}

QString SkinDialog::chosen() const
{
    auto* item = LB_Skins->currentItem();
    return item ? item->text() : QString();
}

} // namespace vanta
