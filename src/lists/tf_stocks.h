#pragma once
// TF_Stocks "库存查询": the stock of every goods article per warehouse from the local copies,
// with the quantity that can still be sold, filtered in memory; cost columns only for users
// allowed to see costs.
#include "lists/stockquery.h"
#include "grid/ui_datasetmodel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vanta {

class TDM;
class GridBinding;

class TF_Stocks : public QWidget {
    Q_OBJECT
public:
    explicit TF_Stocks(TDM& tdm, QWidget* parent = nullptr);
    ~TF_Stocks() override;

    QLineEdit* E_Filiale;
    QLineEdit* E_Store;
    QLineEdit* E_Type;
    QLineEdit* E_Goods;
    QLineEdit* E_Mnemonic;
    QLineEdit* E_BarCode;
    QComboBox* CB_Type;
    QPushButton* B_Query;
    QPushButton* B_Reset;
    QTableView* SDBG;
    QLabel* L_Rec;
    QLabel* L_Sum;
    QPushButton* B_Up;
    QPushButton* B_Down;
    QPushButton* B_Requery;
    QPushButton* B_Exit;

    db::Dataset& dataset() { return Q_KC; }
    void B_QueryClick();
    void B_ResetClick();
    void B_RequeryClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTotals();

    TDM& tdm_;
    db::Dataset Q_KC;
    DatasetModel* model_;
    GridBinding* grid_ = nullptr;
};

} // namespace vanta
