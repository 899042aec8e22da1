#include "grid/ui_datagrid.h"

#include <QApplication>
#include <QKeyEvent>

namespace vanta {

namespace {

// A key that types a character (not a command key or a shortcut).
bool typesText(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex cell = currentIndex();
    if (!typesText(event) || editTriggers() == NoEditTriggers || !cell.isValid() ||
        !(model()->flags(cell) & Qt::ItemIsEditable)) {
        QTableView::keyPressEvent(event); // typed text searches nothing (keyboardSearch)
        return;
    }
    // The cell's editor, opened now when none is open, takes the key: its text is selected, so
    // the key replaces it, as typing over a cell does.
    QWidget* editor = indexWidget(cell);
    if (!editor && edit(cell, AllEditTriggers, nullptr))
        editor = indexWidget(cell);
    if (!editor) {
        event->accept();
        return;
    }
    QWidget* target = editor->focusProxy() ? editor->focusProxy() : editor;
    target->setFocus();
    QApplication::sendEvent(target, event);
    event->accept();
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A click on the selected cell opens its editor at once. The view would wait the double-click
    // time first and refuse every edit meanwhile, so keys typed right after the click went to
    // the type-to-search instead of the cell.
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked))
        return QTableView::edit(index, AllEditTriggers, event);
    return QTableView::edit(index, trigger, event);
}

void DataGrid::keyboardSearch(const QString&)
{
    // Typed text never moves the current row: it belongs to the cell typed into.
}

} // namespace vanta
