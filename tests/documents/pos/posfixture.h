#pragma once
// The POS window on the offscreen platform over the small shop of EditorFixture: the drawer port
// is a file in the program folder, receipts go into a PDF, the collection dialog is answered with
// keys, the customer and goods pickers by helpers.
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/pickers/tf_selectgoods.h"
#include "printing/ui_report.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

using namespace vanta;

inline std::string setIni(bool autoPrint, const std::string& extra = {})
{
    return test::defaultSetIni() + "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=" + (autoPrint ? "是" : "否") + "\r\n" + extra;
}

// Sends text key by key to whichever widget has the focus, as a keyboard or scanner does.
inline void typeKeys(const QString& text)
{
    for (QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

inline void pressEnter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(50); // the grid's queued commit and what follows it
}

class PosTest : public ::testing::Test {
protected:
    void open(bool autoPrint, const std::string& extraIni = {}, bool listsLater = false)
    {
        f_ = std::make_unique<test::EditorFixture>(setIni(autoPrint, extraIni));
        f_->tdm->session.settings.drawerPort = f_->folder.file("COM1");
        f_->start(listsLater);
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        // Receipts go into a PDF instead of the printer (the shipped template).
        pw_.printReceipt = [this](const printing::ReportData& data, const std::string&) {
            printed_.push_back(data);
            printing::renderReportToPdf(data, std::string(VANTA_SOURCE_DIR) + "/data/", f_->folder.file("receipt.pdf"));
        };
        w_ = new TF_POS(*f_->tdm, pw_);
        w_->setUp();
        f_->area.addSubWindow(w_)->show();
        w_->activateWindow();
    }
    db::Dataset& so() { return f_->ew->data.lines.lines("SO"); }
    std::string code() { return w_->E_Code->text().toStdString(); }
    std::string drawer()
    {
        std::ifstream in(f_->folder.file("COM1"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void scan(const QString& barcode)
    {
        w_->E_Serial->setFocus();
        w_->E_Serial->setText(barcode);
        QTest::keyClick(w_->E_Serial, Qt::Key_Return);
    }
    // Two 耳机 at 50: a total of 100.
    void ringUpHundred()
    {
        scan(QStringLiteral("6900000000012"));
        so().edit();
        so().field("SL").setDouble(2);
        so().field("DJ").setDouble(50);
        so().post();
    }
    // Runs the collection dialog with keys once it is shown.
    void collectWith(std::vector<Qt::Key> keys)
    {
        QTimer::singleShot(0, [this, keys] {
            if (pw_.collect->isVisible())
                dues_.push_back(pw_.collect->state.due);
            for (Qt::Key k : keys)
                if (pw_.collect->isVisible())
                    QTest::keyClick(pw_.collect->NE_Cash, k);
            if (pw_.collect->isVisible())
                pw_.collect->reject();
        });
    }
    // Runs `answer` on the next modal dialog of type T once it shows (looked for every 10 ms for
    // up to two seconds, so it does not matter what else is queued before it).
    template <typename T>
    void whenModal(std::function<void(T*)> answer)
    {
        auto* timer = new QTimer(&f_->area);
        auto tries = std::make_shared<int>(200);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->deleteLater();
                timer->stop();
                answer(d);
            } else if (--*tries <= 0) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }
    // Answers the next customer picker: keeps its search text, then chooses its current row or
    // closes it.
    void answerCustomerPicker(bool choose)
    {
        whenModal<TF_SelectCus>([this, choose](TF_SelectCus* p) {
            searches_ << p->E_Find->text();
            if (choose)
                p->B_SelectClick();
            else
                p->reject();
        });
    }
    // Answers the next goods picker: keeps its search text; with a name, searches it by name
    // and chooses, else closes.
    void answerGoodsPicker(const QString& name)
    {
        whenModal<TF_SelectGoods>([this, name](TF_SelectGoods* p) {
            searches_ << p->E_Find->text();
            if (name.isEmpty()) {
                p->reject();
                return;
            }
            p->C_IsZero->setChecked(true); // goods without stock too
            p->CB_Find->setCurrentIndex(1);
            p->E_Find->setText(name);
            QTest::keyClick(p->E_Find, Qt::Key_F8);
        });
    }
    void leave(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->setText(text);
        w_->E_Brief->setFocus();
    }
    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* w_ = nullptr;
    std::vector<printing::ReportData> printed_;
    std::vector<double> dues_;  // the due amount of each collection dialog shown
    QStringList searches_;      // the search text of each picker shown
};

