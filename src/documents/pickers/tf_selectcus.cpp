/*
 * Customer picker over Q_KH, with a default-customer label and button added to the base dialog's
 * bottom row. pick waits for the customer load, clears chosen, optionally puts in a search text
 * and runs modally; chosen becomes true only through B_SelectClick on a non-empty list.
 * B_DefaultClick saves the current customer's ID to the settings file, and only after a successful
 * save does it update the live settings, the session and the label. A callback registered in
 * data_.afterLoading refilters the list once loading ends. B_RequeryClick downloads customer
 * categories and active customers, then reloads the list.
 */
#include "documents/pickers/tf_selectcus.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/editordata.h"
#include "grid/gridops.h"
#include "sync/tabletransfer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace vanta {

TF_SelectCus::TF_SelectCus(TDM& tdm, documents::EditorData& data, QWidget* parent)
    : PickerDialog(tdm, data.Q_KH, QStringLiteral("选择客户"),
                   {QStringLiteral("快速查询"), QStringLiteral("按拼音过滤"), QStringLiteral("按名称过滤"),
                    QStringLiteral("按助记码过滤")},
                   QStringLiteral("查找范围(F2)                 内容(F3)"), parent),
      data_(data)
{
    setObjectName("TF_SelectCus");
    resize(480, 480);
    setMinimumSize(420, 360);
    L_Custom = new QLabel(this);
    L_Custom->setObjectName("L_Custom");
    B_Default = new QPushButton(QStringLiteral("设为默认(&D)"), this);
    B_Default->setObjectName("B_Default");
    B_Default->setAutoDefault(false);
    // Indexes 1 and 2 put the label and button after L_Rec (index 0) and before B_Select and
    // B_Exit.
    bottomRow_->insertWidget(1, L_Custom);
    bottomRow_->insertWidget(2, B_Default);
    B_Select->setText(QStringLiteral("选择(F8)"));
    L_Custom->setText(QStringLiteral("单据默认客户：") + QString::fromStdString(data_.defaultCustomerName));

    setColumns({column("Num", QStringLiteral("行号(F1)")), column("名称", QStringLiteral("客户名称"))});
    SDBG->setColumnWidth(1, 300);
    connect(B_Default, &QPushButton::clicked, this, [this] { B_DefaultClick(); });
    connect(B_Requery, &QPushButton::clicked, this, [this] { B_RequeryClick(); });
    applyFilter();
    // The callback can run after this dialog is destroyed; the QPointer is then null and nothing
    // is called.
    data_.afterLoading.push_back([self = QPointer<TF_SelectCus>(this)] {
        if (self)
            self->applyFilter();
    });
}

bool TF_SelectCus::pick(const QString* searchText)
{
    data_.finishLoading(); // the customers may still be coming in: they are waited for
    // Reset on every showing, so closing with Esc or 退出 returns false even when the previous
    // showing chose a customer.
    chosen = false;
    if (searchText) {
        // setText fires textChanged, and through it applyFilter, so the list is already narrowed
        // when exec shows it. A null searchText keeps the previous text and filter.
        E_Find->setText(*searchText);
        E_Find->setCursorPosition(static_cast<int>(searchText->size()));
    }
    exec();
    return chosen;
}

std::string TF_SelectCus::currentId() const
{
    // "-1" stands for no customer when the list is empty; a customer with ID 42 gives "42".
    return ds_.isEmpty() ? std::string("-1") : std::to_string(ds_.current().asInt("ID"));
}

std::string TF_SelectCus::currentName() const
{
    return ds_.isEmpty() ? std::string() : ds_.current().asString("名称");
}

void TF_SelectCus::applyFilter()
{
    const std::string text = E_Find->text().toStdString();
    // With the dataset not yet active, no filter is set, but the buttons still follow its
    // emptiness.
    if (!ds_.active()) { // before the customers are in there is nothing to narrow
        refreshSelectState();
        B_Default->setEnabled(B_Select->isEnabled());
        return;
    }
    if (text.empty()) {
        ds_.clearFilter();
    } else {
        // Index 0 matches the text in any of 拼音首码, 名称 or 助记码; 1, 2 and other indexes each match a
        // single field.
        switch (CB_Find->currentIndex()) {
        case 0: {
            auto a = ds_.containsText("拼音首码", text);
            auto b = ds_.containsText("名称", text);
            auto c = ds_.containsText("助记码", text);
            ds_.setFilter([a, b, c](const db::RowView& r) { return a(r) || b(r) || c(r); });
            break;
        }
        case 1:
            ds_.setFilter(ds_.containsText("拼音首码", text));
            break;
        case 2:
            ds_.setFilter(ds_.containsText("名称", text));
            break;
        default:
            ds_.setFilter(ds_.containsText("助记码", text));
            break;
        }
    }
    refreshSelectState();
    // 设为默认 is allowed exactly when 选择 is, so no customer can be set as default from an empty list.
    B_Default->setEnabled(B_Select->isEnabled());
}

void TF_SelectCus::B_SelectClick()
{
    if (ds_.isEmpty())
        return;
    chosen = true;
    accept();
}

void TF_SelectCus::choose()
{
    B_SelectClick();
}

bool TF_SelectCus::extraKey(int key)
{
    if (key == Qt::Key_F8) {
        // F8 is consumed even when 选择 is disabled, so it never reaches the focused widget.
        if (B_Select->isEnabled())
            B_SelectClick();
        return true;
    }
    return false;
}

void TF_SelectCus::B_DefaultClick()
{
    if (ds_.isEmpty())
        return;
    Settings& settings = tdm_.settings();
    const std::string path = tdm_.setIniPath();
    try {
        // The file is checked before anything changes. The copy is saved, and the live settings
        // are assigned only after the save returns, so a failure leaves settings, session and
        // label as they were and shows a warning.
        Settings::requireFileForSave(path);
        Settings changed = settings;
        changed.defaultCustomer = currentId();
        changed.saveDefaultCustomer(path);
        settings.defaultCustomer = changed.defaultCustomer;
    } catch (const Error& e) {
        tdm_.SM().warning(QString::fromStdString(e.what()));
        return;
    }
    tdm_.session.defaultCustomer = settings.defaultCustomer;
    data_.defaultCustomerName = currentName();
    L_Custom->setText(QStringLiteral("单据默认客户：") + QString::fromStdString(data_.defaultCustomerName));
}

void TF_SelectCus::B_RequeryClick()
{
    if (!tdm_.session.online())
        return;
    data_.finishLoading();
    try {
        db::Connection conn = tdm_.openLocal();
        server::TableTransfer transfer(tdm_.IHTTP(), tdm_.link(), conn, tdm_.programFolder());
        const Session& s = tdm_.session;
        transfer.batch("客户分类", "*", s.supplierFilter);
        // Only customers with 停用=0 are downloaded, further narrowed by the session's supplier
        // filter and hiding filter; the categories use the supplier filter alone.
        transfer.batch("客户信息",
                       "ID,客户分类ID,拼音首码,名称,负责人,邮编,电话,QQ,微信,助记码,传真,地址,邮箱,网址,分店ID,经营范围,会员卡号",
                       " and 停用=0" + s.supplierFilter + s.supplierHidingFilter);
        lists::RequeryKeepRow(ds_, conn);
    } catch (const Error& e) {
        // A failed download is reported, and the list is still refiltered with whatever it holds.
        tdm_.SM().error(QString::fromStdString(e.what()));
    }
    applyFilter();
}

} // namespace vanta
