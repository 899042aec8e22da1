#pragma once
// Driving the POS window's refund (TF_Refund) as a cashier does: Ctrl+T in the POS window, the
// receipt number typed with Enter, quantities and serial numbers typed into their cells, F8, and
// what the dialog showed kept for the test.
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/pos/tf_refund.h"
#include "printing/barcode.h"
#include "support/gatewayprocess.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace vanta::test {

// Logs the till in to a started demo gateway as demo, with the drawer on COM1 of the fixture's
// folder and the rights to sell and to refund; returns the gateway's answer (the session or an error).
inline std::string tillOnline(EditorFixture& f, GatewayProcess& gw)
{
    const std::string sid = gw.login("demo", "demo123");
    f.tdm->session.setGatewayAddress(gw.gatewayUrl());
    f.tdm->session.setSessionParameters(sid);
    f.tdm->session.settings.drawerPort = f.folder.file("COM1");
    f.tdm->session.roleString = "|2|";
    f.exec("Insert Into 权限 (ID,名称,打开,角色ID,显示) Values (1,'销售单',1,2,1),(2,'销售退货单',1,2,1)");
    db::Connection conn = f.tdm->openLocal();
    f.tdm->openPermissions(conn);
    return sid;
}

struct RefundMark {
    int row;
    QString quantity;
    QString serials; // typed into the serial cell when not empty
};

struct RefundSeen {
    bool shown = false;
    QStringList left;      // the 可退 column after the receipt was found
    QString sale;          // L_Sale
    QString refund;        // L_Refund before paying out
    QString give;          // L_Give after F8
    bool refundEnabled = false;
    std::string number;    // the sales return stored
    QImage shot;           // the dialog after F8, as the cashier sees it
    bool amountsWhole = false; // L_Refund and L_Give wide enough for their text after F8
};

inline void typeIntoCell(QTableWidget* grid, int row, int column, const QString& text)
{
    grid->setFocus();
    grid->setCurrentCell(row, column);
    // The cell's editor opens as the cell becomes current; a click opens it otherwise.
    auto editorOpen = [grid]() -> QLineEdit* {
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    if (!editorOpen())
        grid->editItem(grid->item(row, column));
    QLineEdit* editor = editorOpen();
    if (!editor)
        return;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab); // leaves the cell: the value is taken
}

// Collects the sale on screen with F9, the cash handed over typed into the collection dialog and
// F8 there.
inline void collectF9(TF_POS* pos, TF_Collect* collect, const QString& cash)
{
    QTimer::singleShot(0, [collect, cash] {
        QTest::keyClick(collect->NE_Cash, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(collect->NE_Cash, cash);
        QTest::keyClick(collect->NE_Cash, Qt::Key_F8);
        if (collect->isVisible())
            collect->reject();
    });
    QTest::keyClick(pos->SDBG, Qt::Key_F9);
}

// Types text as a keyboard does; what is not on the keys (Chinese) comes committed by the input
// method.
inline void typeWithInputMethod(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(w, &commit);
        }
    }
}

// Presses Ctrl+T in the POS window and works the refund dialog once it shows; the number is
// scanned in its bar code form, or typed as it reads when scanned is false.
inline RefundSeen refundAtTill(TF_POS* pos, const QString& bill, const std::vector<RefundMark>& marks,
                               bool scanned = true)
{
    auto seen = std::make_shared<RefundSeen>();
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(300);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, seen, bill, marks, scanned] {
        auto* d = qobject_cast<TF_Refund*>(QApplication::activeModalWidget());
        if (!d) {
            if (--*tries <= 0)
                timer->stop();
            return;
        }
        timer->stop();
        seen->shown = true;
        d->E_Bill->setFocus();
        // A scanner types the receipt's bar code: a local number's "本地" comes as "L".
        typeWithInputMethod(d->E_Bill,
                            scanned ? QString::fromStdString(printing::barcodeText(bill.toStdString())) : bill);
        QTest::keyClick(d->E_Bill, Qt::Key_Return);
        for (int r = 0; r < d->SDBG->rowCount(); ++r)
            seen->left << d->SDBG->item(r, TF_Refund::ColLeft)->text();
        seen->sale = d->L_Sale->text();
        for (const RefundMark& m : marks) {
            if (m.row >= d->SDBG->rowCount())
                continue;
            typeIntoCell(d->SDBG, m.row, TF_Refund::ColQuantity, m.quantity);
            if (!m.serials.isEmpty())
                typeIntoCell(d->SDBG, m.row, TF_Refund::ColSerials, m.serials);
        }
        seen->refund = d->L_Refund->text();
        QTest::keyClick(d->SDBG, Qt::Key_F8);
        seen->give = d->L_Give->text();
        seen->refundEnabled = d->B_Refund->isEnabled();
        seen->number = d->refundNumber();
        seen->shot = d->grab().toImage();
        seen->amountsWhole = d->L_Refund->width() >= d->L_Refund->sizeHint().width() &&
                             d->L_Give->width() >= d->L_Give->sizeHint().width();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    timer->start(10);
    QTest::keyClick(pos->SDBG, Qt::Key_T, Qt::ControlModifier);
    delete timer;
    return *seen;
}

} // namespace vanta::test
