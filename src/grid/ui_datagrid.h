#pragma once
// The table view every window's grid is: it never jumps to a row by typed text (the view's
// type-to-search), and a key typed on an editable cell that is not being edited opens that cell's
// editor with the key as its first character, whatever brought the user to the cell (a click, a
// second click after Esc, the arrow keys, a picker).
#include <QTableView>

namespace vanta {

class DataGrid : public QTableView {
public:
    using QTableView::QTableView;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
};

} // namespace vanta
