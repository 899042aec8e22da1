#pragma once
// The drop-down calendar of a date field: weekdays named 日 一 二 三 四 五 六, Sunday first,
// whatever the system's locale (staff read the Chinese names; an English system would show
// Sun Mon ...). Dates themselves keep the field's own format.
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

namespace vanta {

inline void useChineseWeekdays(QDateEdit* edit)
{
    edit->setCalendarPopup(true);
    QCalendarWidget* c = edit->calendarWidget();
    c->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    c->setFirstDayOfWeek(Qt::Sunday);
    c->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
}

} // namespace vanta
