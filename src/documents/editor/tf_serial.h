#pragma once
// TF_Serial "商品序列号": the serial numbers of one line of a goods document. Adding appends a
// serial row built from the line; confirming sets the line's quantity to the number of serials.
#include "grid/ui_datasetmodel.h"
#include "grid/ui_gridbinding.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vanta {

class MessageService;

class TF_Serial : public QDialog {
    Q_OBJECT
public:
    // serials: the document's serial dataset, already filtered to the line's goods; lines: the
    // line dataset standing on the line; number: the document number.
    TF_Serial(MessageService& sm, db::Dataset& serials, db::Dataset& lines, std::int64_t branchId,
              std::string number, QWidget* parent = nullptr);

    QLineEdit* E_Serial;
    QTableView* SDBG;
    QLabel* L_Rec;
    QPushButton* B_Add;
    QPushButton* B_Del;
    QPushButton* B_OK;

    void B_AddClick();
    void B_DelClick();
    void B_OKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FormKeyDown(int key);
    void DSDataChange();

    MessageService& sm_;
    db::Dataset& serials_;
    db::Dataset& lines_;
    std::int64_t branchId_;
    std::string number_;
    int lineRow_;
    DatasetModel* model_;
    GridBinding* grid_;
};

} // namespace vanta
