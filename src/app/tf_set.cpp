/*
 * Builds the settings dialog, fills it from the settings in memory and writes it back. The
 * constructor creates and lays out the widgets, then FormCreate copies each setting into its
 * control. B_SaveClick runs save, which reads every control back into the settings, stores them at
 * setIniPath and closes the dialog. LookupCombo keeps a row ID as its key apart from the shown
 * index, so a key whose row is missing goes through a load and a save unchanged.
 */
#include "app/tf_set.h"

#include "shell/tdm.h"
#include "shell/ui_errorreport.h"
#include "base/error.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vanta {

namespace {

// Qt's std::string conversions use UTF-8 in both directions, here and in s.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string s(const QString& q)
{
    return q.toStdString();
}

// Sets the object name and returns the same pointer, so creating and naming a widget fits in one
// expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The integer of an integer edit; the conversion error's text otherwise.
int integerOf(const QString& text)
{
    bool ok = false;
    // Blanks at either end are trimmed first, so " 15 " gives 15; "1.5" or an empty text fail and
    // throw Error with the text quoted.
    int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error("'" + text.toStdString() + "' 不是有效的整数值。");
    return v;
}

int keyOf(const LookupCombo* combo)
{
    // The key is empty only when neither setKeyValue nor a user choice ever set it; a key set to
    // 0, such as the blank entry's, passes as 0.
    auto key = combo->keyValue();
    if (!key)
        throw Error("'' 不是有效的整数值。");
    return static_cast<int>(*key);
}

} // namespace

LookupCombo::LookupCombo(const db::Dataset& rows, const char* listField, QWidget* parent, bool withNone)
    : QComboBox(parent)
{
    setEditable(false);
    // The blank entry carries key 0, so choosing it stores 0 rather than clearing the key.
    if (withNone)
        addItem(QString(), QVariant::fromValue<qlonglong>(0));
    if (rows.active()) {
        // Rows are numbered from 1 to recordCount; an inactive dataset leaves the list empty
        // except for the blank entry.
        for (int n = 1; n <= rows.recordCount(); ++n) {
            auto row = rows.row(n);
            addItem(q(row.asString(listField)), QVariant::fromValue<qlonglong>(row.asInt("ID")));
        }
    }
    // No entry is current after filling, so the text stays empty until setKeyValue runs or the
    // user picks one.
    setCurrentIndex(-1);
    // activated fires only on a user choice, so index changes made in code, such as in
    // setKeyValue, never touch key_.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            key_ = itemData(index).toLongLong();
    });
}

void LookupCombo::setKeyValue(std::optional<long long> key)
{
    key_ = key;
    // findData returns -1 when no entry holds the key, e.g. an ID whose row is gone; the text then
    // goes empty while key_ keeps the value for the next save.
    setCurrentIndex(key ? findData(QVariant::fromValue<qlonglong>(*key)) : -1);
}

TF_Set::TF_Set(TDM& tdm, QWidget* parent) : QDialog(parent), tdm_(tdm)
{
    setObjectName(QStringLiteral("TF_Set"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    E_Site = named(new QLineEdit(this), "E_Site");
    NE_Min = named(new QLineEdit(this), "NE_Min");
    NE_Min->setFixedWidth(56);
    NE_Min->setAlignment(Qt::AlignRight);
    C_Web = named(new QCheckBox(QStringLiteral("默认脱机工作"), this), "C_Web");
    C_Bill = named(new QCheckBox(QStringLiteral("保存单据设置"), this), "C_Bill");
    C_QQ = named(new QCheckBox(QStringLiteral("启用QQ弹屏"), this), "C_QQ");
    C_Barcode = named(new QCheckBox(QStringLiteral("启用云商品库"), this), "C_Barcode");
    // The check box stays hidden but is still filled and saved like the others.
    C_Barcode->setVisible(false);
    E_Soft = named(new QLineEdit(this), "E_Soft");
    E_Update = named(new QLineEdit(this), "E_Update");
    E_Login = named(new QLineEdit(this), "E_Login");

    P_POS = named(new QGroupBox(QStringLiteral("进销单据默认值设置"), this), "P_POS");
    CB_Type = named(new QComboBox(P_POS), "CB_Type");
    CB_Type->addItems({QString(), QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    CB_Type->setCurrentIndex(0);
    // The two person lists both read the Q_ZY rows and, with withNone, can be set back to key 0;
    // the account and warehouse lists have no blank entry.
    DBLCB_Account = named(new LookupCombo(tdm_.Q_ZH, "名称", P_POS), "DBLCB_Account");
    SB_Account = named(new QToolButton(P_POS), "SB_Account");
    SB_Account->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    SB_Account->setToolTip(QStringLiteral("不指定收付账户"));
    DBLCB_Manage = named(new LookupCombo(tdm_.Q_ZY, "姓名", P_POS, true), "DBLCB_Manage");
    DBLCB_Store = named(new LookupCombo(tdm_.Q_ZY, "姓名", P_POS, true), "DBLCB_Store");
    DBLCB_Storage = named(new LookupCombo(tdm_.Q_CK, "名称", P_POS), "DBLCB_Storage");
    DBLCB_AccountPOS = named(new LookupCombo(tdm_.Q_ZH, "名称", P_POS), "DBLCB_AccountPOS");
    E_mbPort = named(new QLineEdit(P_POS), "E_mbPort");
    E_mbCode = named(new QLineEdit(P_POS), "E_mbCode");
    C_Print = named(new QCheckBox(QStringLiteral("收款自动打印小票"), P_POS), "C_Print");

    B_Save = named(new QPushButton(QStringLiteral("确定(&Y)"), this), "B_Save");
    B_Cancel = named(new QPushButton(QStringLiteral("取消(&C)"), this), "B_Cancel");
    B_Save->setDefault(true);

    // Each label gets its edit as buddy, so the &-marked letter moves focus to that edit.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    // The top grid has four columns (label, edit, label, edit); the wide edits span columns 1 to
    // 3.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->addWidget(label(QStringLiteral("Vanta登陆页面地址(&S)"), E_Site), 0, 0);
    top->addWidget(E_Site, 0, 1, 1, 3);
    auto* minRow = new QHBoxLayout;
    minRow->addWidget(label(QStringLiteral("在线状态本地每(&M)"), NE_Min));
    minRow->addWidget(NE_Min);
    minRow->addWidget(new QLabel(QStringLiteral("分钟自动和服务器同步增量数据"), this));
    minRow->addStretch();
    top->addLayout(minRow, 1, 0, 1, 4);
    auto* checks = new QHBoxLayout;
    checks->addWidget(C_Web);
    checks->addWidget(C_Bill);
    checks->addWidget(C_QQ);
    checks->addWidget(C_Barcode);
    checks->addStretch();
    top->addLayout(checks, 2, 0, 1, 4);
    top->addWidget(label(QStringLiteral("桌面端名称(&N)"), E_Soft), 3, 0);
    top->addWidget(E_Soft, 3, 1);
    top->addWidget(label(QStringLiteral("默认登陆用户名(&L)"), E_Login), 3, 2);
    top->addWidget(E_Login, 3, 3);
    top->addWidget(label(QStringLiteral("桌面端升级(&U)"), E_Update), 4, 0);
    top->addWidget(E_Update, 4, 1, 1, 3);

    auto* pos = new QGridLayout(P_POS);
    pos->setHorizontalSpacing(8);
    pos->addWidget(new QLabel(QStringLiteral("发票类型"), P_POS), 0, 0);
    pos->addWidget(CB_Type, 0, 1);
    pos->addWidget(new QLabel(QStringLiteral("收付账户"), P_POS), 0, 2);
    auto* account = new QHBoxLayout;
    account->setSpacing(2);
    account->addWidget(DBLCB_Account, 1);
    account->addWidget(SB_Account);
    pos->addLayout(account, 0, 3);
    pos->addWidget(new QLabel(QStringLiteral("  导购员"), P_POS), 1, 0);
    pos->addWidget(DBLCB_Manage, 1, 1);
    pos->addWidget(new QLabel(QStringLiteral("出库人"), P_POS), 1, 2);
    pos->addWidget(DBLCB_Store, 1, 3);
    pos->addWidget(new QLabel(QStringLiteral("商品仓库"), P_POS), 2, 0);
    pos->addWidget(DBLCB_Storage, 2, 1);
    pos->addWidget(new QLabel(QStringLiteral("POS收款账户"), P_POS), 2, 2);
    pos->addWidget(DBLCB_AccountPOS, 2, 3);
    pos->addWidget(new QLabel(QStringLiteral("钱箱端口"), P_POS), 3, 0);
    pos->addWidget(E_mbPort, 3, 1);
    pos->addWidget(new QLabel(QStringLiteral("指令"), P_POS), 3, 2);
    pos->addWidget(E_mbCode, 3, 3);
    pos->addWidget(C_Print, 4, 0, 1, 4);
    // Only the control columns stretch, so the labels keep their width when the dialog widens.
    pos->setColumnStretch(1, 1);
    pos->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_Save);
    buttons->addWidget(B_Cancel);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(P_POS);
    outer->addLayout(buttons);
    setMinimumWidth(560);

    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Cancel, &QPushButton::clicked, this, [this] { B_CancelClick(); });
    connect(SB_Account, &QToolButton::clicked, this, [this] { SB_AccountClick(); });
    // Runs after every control exists, since it writes into each of them.
    FormCreate();
}

void TF_Set::FormCreate()
{
    const Settings& st = tdm_.settings();
    E_Site->setText(q(st.loginPageAddress));
    NE_Min->setText(QString::number(st.syncIntervalMinutes));
    C_Print->setChecked(Settings::isYes(st.printOnCollection));
    C_Web->setChecked(Settings::isYes(st.offlineWork));
    C_Bill->setChecked(Settings::isYes(st.keepDocumentSettings));
    C_QQ->setChecked(Settings::isYes(st.qqPopup));
    C_Barcode->setChecked(Settings::isYes(st.cloudGoods));
    // findText gives -1 for an invoice type that is not one of the four entries; max turns that
    // into index 0, the blank entry.
    CB_Type->setCurrentIndex(std::max(0, CB_Type->findText(q(st.invoiceType))));
    DBLCB_Account->setKeyValue(st.collectionAccount);
    DBLCB_AccountPOS->setKeyValue(st.posCollectionAccount);
    DBLCB_Manage->setKeyValue(st.salesAssistant);
    DBLCB_Store->setKeyValue(st.stockIssuer);
    DBLCB_Storage->setKeyValue(st.goodsWarehouse);
    E_Soft->setText(q(st.clientName));
    E_Update->setText(q(st.upgradeAddress));
    E_Login->setText(q(st.defaultLoginUser));
    E_mbPort->setText(q(st.drawerPort));
    E_mbCode->setText(q(st.drawerCommand));
}

void TF_Set::SB_AccountClick()
{
    // This list is built without the blank entry, so unless a row has ID 0 the text goes empty and
    // 0 is the value the next save stores.
    DBLCB_Account->setKeyValue(0);
}

void TF_Set::B_SaveClick()
{
    // save runs through runGuarded with the TDM's message service; save itself throws Error for an
    // unreadable number or an unset lookup key.
    runGuarded(tdm_.SM(), [this] { save(); });
}

void TF_Set::save()
{
    // Without an existing Set.ini the dialog only warns and stays open; no setting in memory is
    // changed.
    if (!QFileInfo::exists(q(tdm_.setIniPath()))) {
        tdm_.SM().warning(QStringLiteral("配置文件 Set.ini 丢失。"));
        return;
    }
    // Values are taken into memory one after the other; a value that cannot be read stops the save
    // there and nothing is written to the file.
    Settings& st = tdm_.settings();
    // The login page address goes through the session rather than straight into st.
    tdm_.session.setLoginPageAddress(s(E_Site->text()));
    // Values below 1 are raised to 1, e.g. "0" or "-5" give 1 minute.
    st.syncIntervalMinutes = std::max(1, integerOf(NE_Min->text()));
    st.printOnCollection = Settings::yesNo(C_Print->isChecked());
    st.offlineWork = Settings::yesNo(C_Web->isChecked());
    st.keepDocumentSettings = Settings::yesNo(C_Bill->isChecked());
    st.qqPopup = Settings::yesNo(C_QQ->isChecked());
    st.cloudGoods = Settings::yesNo(C_Barcode->isChecked());
    // The text is stored, not the index, and FormCreate finds it again by text; the blank entry
    // stores an empty string.
    st.invoiceType = s(CB_Type->currentText());
    // A lookup whose key was never set throws here; one set to a row that no longer exists still
    // saves its kept value.
    st.collectionAccount = keyOf(DBLCB_Account);
    st.posCollectionAccount = keyOf(DBLCB_AccountPOS);
    st.salesAssistant = keyOf(DBLCB_Manage);
    st.stockIssuer = keyOf(DBLCB_Store);
    st.goodsWarehouse = keyOf(DBLCB_Storage);
    st.clientName = s(E_Soft->text());
    st.upgradeAddress = s(E_Update->text());
    st.defaultLoginUser = s(E_Login->text());
    st.drawerPort = s(E_mbPort->text());
    st.drawerCommand = s(E_mbCode->text());
    // accept is reached only when every step above returned without throwing, so a failed step
    // leaves the dialog open.
    st.save(tdm_.setIniPath());
    accept();
}

} // namespace vanta
