#pragma once
// The settings dialog: edits every setting of Set.ini but the default customer. Each opening
// creates a fresh dialog filled from the settings in memory; saving updates memory and the file.
#include <QComboBox>
#include <QDialog>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vanta {

class TDM;
namespace db {
class Dataset;
}

// A lookup list over a dataset: shows one field, keeps the row's ID as its key value. A key with
// no matching row shows an empty text and keeps its value.
class LookupCombo : public QComboBox {
    Q_OBJECT
public:
    // withNone: a blank first entry (key 0) lets the user set the value back to none.
    LookupCombo(const db::Dataset& rows, const char* listField, QWidget* parent = nullptr, bool withNone = false);
    void setKeyValue(std::optional<long long> key);
    std::optional<long long> keyValue() const { return key_; }

private:
    std::optional<long long> key_;
};

class TF_Set : public QDialog {
    Q_OBJECT
public:
    TF_Set(TDM& tdm, QWidget* parent = nullptr);

    QLineEdit* E_Site;
    QLineEdit* NE_Min;
    QCheckBox* C_Web;
    QCheckBox* C_Bill;
    QCheckBox* C_QQ;
    QCheckBox* C_Barcode;
    QLineEdit* E_Soft;
    QLineEdit* E_Update;
    QLineEdit* E_Login;
    QGroupBox* P_POS;
    QComboBox* CB_Type;
    LookupCombo* DBLCB_Account;
    QToolButton* SB_Account;
    LookupCombo* DBLCB_Manage;
    LookupCombo* DBLCB_Store;
    LookupCombo* DBLCB_Storage;
    LookupCombo* DBLCB_AccountPOS;
    QLineEdit* E_mbPort;
    QLineEdit* E_mbCode;
    QCheckBox* C_Print;
    QPushButton* B_Save;
    QPushButton* B_Cancel;

    void B_SaveClick();
    void B_CancelClick() { reject(); }
    void SB_AccountClick();

private:
    void FormCreate();
    void save();

    TDM& tdm_;
};

} // namespace vanta
