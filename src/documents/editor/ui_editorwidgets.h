#pragma once
// Small pieces the document editors build their headers from: named controls, right-aligned
// captions, date fields shown yyyy/MM/dd, amount fields typed with a decimal point, and staff
// lookups whose blank entry (key 0) means none is chosen.
#include "base/number.h"
#include "grid/ui_calendar.h"
#include "localdb/dataset.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QPointer>
#include <QSignalBlocker>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace vanta::editor {

template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Amounts are typed with a point whatever the user's locale, as the program reads them.
inline QDoubleValidator* amountValidator(QObject* parent)
{
    auto* v = new QDoubleValidator(parent);
    v->setLocale(QLocale::c());
    return v;
}

inline QLineEdit* numberEdit(QWidget* parent, const char* name)
{
    auto* e = named(new QLineEdit(QStringLiteral("0"), parent), name);
    e->setValidator(amountValidator(e));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

inline QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = named(new QDateEdit(QDate::currentDate(), parent), name);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    useChineseWeekdays(d);
    return d;
}

// A lookup list over a dataset: a blank entry with key 0, then one entry per row (shown field,
// key ID).
inline void fillLookup(QComboBox* cb, const db::Dataset& ds, const char* shown)
{
    cb->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    for (int n = 1; n <= ds.recordCount(); ++n)
        cb->addItem(QString::fromStdString(ds.row(n).asString(shown)), QVariant::fromValue<qlonglong>(ds.row(n).asInt("ID")));
}

// The chosen key of a lookup list; 0 when none.
inline std::int64_t keyOf(const QComboBox* cb)
{
    const QVariant v = cb->currentData();
    return v.isValid() ? v.toLongLong() : 0;
}

// Chooses the entry of a key; the blank entry when the key is not in the list.
inline void selectKey(QComboBox* cb, std::int64_t id)
{
    cb->setCurrentIndex(std::max(0, cb->findData(QVariant::fromValue<qlonglong>(id))));
}

// Keeps lookup lists filled from a session list (staff, accounts) in step with it: each time the
// list is read again (a download, the server timer), the lookups are filled anew and keep the
// entry chosen in them, quietly (the document does not count as changed). An entry no longer in
// the list stays chosen under its old name. Lives no longer than the lookups' window.
class LookupFollower {
public:
    LookupFollower(db::Dataset& rows, std::vector<QComboBox*> boxes, const char* shown)
        : rows_(rows), shown_(shown)
    {
        for (QComboBox* b : boxes)
            boxes_.emplace_back(b);
        id_ = rows_.addListener([this](db::Dataset::Notify n, int) {
            if (n == db::Dataset::Notify::Reset)
                refill();
        });
    }
    ~LookupFollower() { rows_.removeListener(id_); }
    LookupFollower(const LookupFollower&) = delete;
    LookupFollower& operator=(const LookupFollower&) = delete;

private:
    void refill()
    {
        for (QComboBox* b : boxes_) {
            if (!b)
                continue;
            const std::int64_t key = keyOf(b);
            const QString name = b->currentText();
            const QSignalBlocker quiet(b);
            b->clear();
            fillLookup(b, rows_, shown_);
            if (key != 0 && b->findData(QVariant::fromValue<qlonglong>(key)) < 0)
                b->addItem(name, QVariant::fromValue<qlonglong>(key));
            selectKey(b, key);
        }
    }

    db::Dataset& rows_;
    const char* shown_;
    std::vector<QPointer<QComboBox>> boxes_;
    int id_ = 0;
};

// A LookupFollower that lives as long as the window (a child object of it).
inline void followLookups(QObject* window, db::Dataset& rows, std::vector<QComboBox*> boxes, const char* shown)
{
    struct Holder : QObject {
        Holder(QObject* parent, db::Dataset& r, std::vector<QComboBox*> b, const char* s)
            : QObject(parent), follower(r, std::move(b), s)
        {
        }
        LookupFollower follower;
    };
    new Holder(window, rows, std::move(boxes), shown);
}

inline double numberOf(const QString& text)
{
    double v = 0;
    return number::parse(text.toStdString(), v) ? v : 0;
}

// The goods-name cell's editor with the "…" button (SPMC_Button) that opens the goods picker.
class GoodsNameDelegate : public QStyledItemDelegate {
public:
    GoodsNameDelegate(std::function<void()> pick, QObject* parent) : QStyledItemDelegate(parent), pick_(std::move(pick)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        QAction* more = e->addAction(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
        more->setText(QStringLiteral("…"));
        more->setObjectName("SPMC_Button");
        // Queued: the picker opens once the cell editor has finished its own event.
        QObject::connect(more, &QAction::triggered, e, [pick = pick_] { QMetaObject::invokeMethod(qApp, pick, Qt::QueuedConnection); });
        return e;
    }

private:
    std::function<void()> pick_;
};

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

inline std::string isoOf(const QDateEdit* d)
{
    return d->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace vanta::editor
