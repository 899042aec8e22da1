/*
 * Picks a cash or bank account from Q_ZH and writes its ID, 帐号 and 名称 into the current line of the
 * calling money document's line dataset. The constructor binds three columns and reroutes
 * B_Select, so the button and F8 go to B_SelectClick, which writes and then moves to the next line
 * while the dialog stays open. Enter and a double click go through choose(), which writes once and
 * accepts. kind must be set before showing, because target() gives no dataset for any other kind
 * and then nothing is written.
 */
#include "documents/pickers/tf_selectaccount.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/editordata.h"
#include "grid/gridops.h"
#include "sync/tabletransfer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vanta {

TF_SelectAccount::TF_SelectAccount(TDM& tdm, documents::EditorData& data, QWidget* parent)
    : PickerDialog(tdm, tdm.Q_ZH, QStringLiteral("选择账户"),
                   {QStringLiteral("快速查询"), QStringLiteral("按账号过滤"), QStringLiteral("按名称过滤")},
                   QStringLiteral("查找范围(F2)                      内容(F3)"), parent),
      data_(data)
{
    setObjectName("TF_SelectAccount");
    resize(632, 453);
    B_Select->setText(QStringLiteral("选入(F8)"));
    setColumns({column("Num", QStringLiteral("行号(F1)")), column("帐号", QStringLiteral("账号")), column("名称", QStringLiteral("账户名称"))});
    SDBG->setColumnWidth(1, 160);
    SDBG->setColumnWidth(2, 260);
    connect(B_Requery, &QPushButton::clicked, this, [this] { B_RequeryClick(); });
    // The button picks and stays open, as F8 does; only Enter and a double click pick and close.
    disconnect(B_Select, &QPushButton::clicked, this, nullptr);
    // The base constructor connected B_Select to choose(); without the disconnect above, a click
    // would write the account and also accept the dialog.
    connect(B_Select, &QPushButton::clicked, this, [this] { B_SelectClick(); });
    applyFilter();
}

db::Dataset* TF_SelectAccount::target()
{
    // Only the three money kinds get a dataset. Any other kind, including an unset one, gives
    // null: B_SelectClick then does nothing, and choose still closes.
    if (kind == "SK" || kind == "FK" || kind == "CW")
        return &data_.lines.lines(kind.toStdString());
    return nullptr;
}

void TF_SelectAccount::applyFilter()
{
    const std::string text = E_Find->text().toStdString();
    // Empty text shows every account. Otherwise chooser index 0 matches the text in 帐号 or 名称,
    // index 1 only 帐号, and any other index only 名称.
    if (text.empty()) {
        ds_.clearFilter();
    } else {
        auto number = ds_.containsText("帐号", text);
        auto name = ds_.containsText("名称", text);
        switch (CB_Find->currentIndex()) {
        case 0:
            ds_.setFilter([number, name](const db::RowView& r) { return number(r) || name(r); });
            break;
        case 1:
            ds_.setFilter(number);
            break;
        default:
            ds_.setFilter(name);
            break;
        }
    }
    refreshSelectState();
}

void TF_SelectAccount::writeAccount(db::Dataset& t)
{
    const db::RowView account = ds_.current();
    // The three fields are set on the line under the cursor, whatever it holds.
    t.edit();
    t.field("ZHID").setInt(account.asInt("ID"));
    t.field("ZHBH").setString(account.asString("帐号"));
    t.field("ZHMC").setString(account.asString("名称"));
    // recNo is taken before the cursor moves, so it names the line just written; for example, 3
    // after writing the third line.
    lastFilledRow = t.recNo();
    chosen = true;
}

void TF_SelectAccount::B_SelectClick()
{
    if (!B_Select->isEnabled() || ds_.isEmpty())
        return;
    db::Dataset* t = target();
    if (!t)
        return;
    writeAccount(*t);
    // Repeated picks fill consecutive lines; past the last slot a line is added.
    if (t->recNo() >= t->recordCount())
        t->append();
    else
        t->next();
}

void TF_SelectAccount::choose()
{
    if (!B_Select->isEnabled() || ds_.isEmpty())
        return;
    if (db::Dataset* t = target())
        writeAccount(*t);
    accept();
}

bool TF_SelectAccount::extraKey(int key)
{
    if (key == Qt::Key_F8) {
        B_SelectClick();
        return true;
    }
    return false;
}

void TF_SelectAccount::B_RequeryClick()
{
    // Offline there is no server to download from, so the click does nothing.
    if (!tdm_.session.online())
        return;
    // A failed download is not caught here: it reaches the generic error report.
    db::Connection conn = tdm_.openLocal();
    server::TableTransfer transfer(tdm_.IHTTP(), tdm_.link(), conn, tdm_.programFolder());
    transfer.batch("现金银行", "*");
    // The account dataset is read again from the local database while keeping its row, and the
    // current search is then applied to the new rows.
    lists::RequeryKeepRow(ds_, conn);
    applyFilter();
}

} // namespace vanta
