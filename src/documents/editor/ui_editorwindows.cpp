/*
 * Sets up the goods and money editors' share of the session and opens those editors on request.
 * start opens the shared datasets, either all at once or the first part now with the customer and
 * goods lists read on a background thread, then creates the three pickers over that data. When the
 * background reading ends, the finish is posted back to the GUI thread and skipped if the object
 * is gone. registerEditorWindows hands one shared object to the main window's openers, which keep
 * it alive. scan waits for the lists, looks a code up through the goods picker's line context, and
 * reports each failure itself.
 */
#include "documents/editor/ui_editorwindows.h"

#include "shell/tdm.h"
#include "shell/ui_errorreport.h"
#include "localdb/localdatabase.h"
#include "base/error.h"
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "documents/ui_customerwait.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/pickers/tf_selectgoods.h"

#include <QApplication>
#include <QMdiArea>

#include <cstdlib>

namespace vanta {

void EditorWindows::start(TDM& tdm, QWidget* mainWindow)
{
    // atoll gives 0 when the branch id is not a number.
    const std::int64_t storeId = std::atoll(tdm.session.branchStoreId.c_str());
    if (!listsLater) {
        db::Connection conn = tdm.openLocal();
        data.open(conn, storeId, tdm.settings().defaultCustomer);
    } else {
        {
            db::Connection conn = tdm.openLocal();
            data.openFirst(conn, tdm.settings().defaultCustomer);
        }
        // The customers and the goods with stock are read while the first window shows; they are
        // put in place on this thread as soon as they are in (or when a scan or picker needs them).
        std::weak_ptr<int> alive = alive_;
        TDM* t = &tdm;
        data.loadListsInBackground(
            [folder = tdm.programFolder(), key = tdm.settings().localDbPassword] {
                return db::openLocalDatabase(folder, key);
            },
            storeId,
            [this, alive, t] {
                // Queued to the application object so finishLoading runs on the GUI thread; the
                // weak pointer skips it if this object is gone, and runGuarded runs it with the
                // message service.
                QMetaObject::invokeMethod(
                    qApp,
                    [this, alive, t] {
                        if (alive.lock())
                            runGuarded(t->SM(), [this] { data.finishLoading(); });
                    },
                    Qt::QueuedConnection);
            });
    }
    // Created after the datasets are opened, since each picker is given the shared data; the main
    // window is their parent.
    goodsPicker = new TF_SelectGoods(tdm, data, mainWindow);
    customerPicker = new TF_SelectCus(tdm, data, mainWindow);
    accountPicker = new TF_SelectAccount(tdm, data, mainWindow);
}

std::shared_ptr<EditorWindows> registerEditorWindows(TDM& tdm)
{
    auto ew = std::make_shared<EditorWindows>();
    ew->listsLater = true;
    // start runs as one of the session's window steps, receiving the main window as the pickers'
    // parent.
    tdm.openers.sessionWindows.push_back([ew](TDM& t, QWidget* main) { ew->start(t, main); });
    tdm.openers.editor = [ew](TDM& t, QMdiArea& area, const QString& kind, const QString& title) {
        TF_Business::open(t, *ew, area, kind, title);
    };
    tdm.openers.moneyEditor = [ew](TDM& t, QMdiArea& area, const QString& kind, const QString& title) {
        TF_Finance::open(t, *ew, area, kind, title);
    };
    tdm.openers.moneyDraft = [ew](TDM& t, const QString& number, const QString& typeName) {
        // The draft dialog runs modally here and its exec result is returned to the caller.
        return TF_Finance::openDraft(t, *ew, number, typeName)->exec();
    };
    return ew;
}


bool EditorWindows::scan(TDM& tdm, const std::string& kind, const std::string& customerKey, db::Dataset& lines,
                         db::Dataset& serials, const std::string& number, const std::string& code,
                         documents::ScanResult& result)
{
    if (code.empty() || !goodsPicker)
        return false;
    try {
        data.finishLoading(); // a scan before the goods list is in waits for it
    } catch (const Error& e) {
        tdm.SM().error(QString::fromStdString(e.what()));
        return false;
    }
    // The caller's kind and customer are set on the picker before its line context is taken for
    // the scan.
    goodsPicker->setCaller(kind, customerKey);
    documents::ScanContext ctx(lines, serials, data.Q_KCSP, goodsPicker->lineContext());
    ctx.chosenWarehouseId = goodsPicker->chosenWarehouseId();
    ctx.branchId = std::atoll(tdm.session.branchStoreId.c_str());
    ctx.number = number;
    ctx.openLocal = [&tdm] { return tdm.openLocal(); };
    try {
        CustomerWait wait(tdm); // the customer price
        result = documents::scanCode(ctx, code);
    } catch (const lists::PriceDeclined&) {
        return false; // the cashier said no to another price than the customer's
    } catch (const Error& e) {
        tdm.SM().error(QString::fromStdString(e.what()));
        return false;
    }
    using O = documents::ScanResult::Outcome;
    if (result.outcome == O::Unknown) {
        tdm.SM().warning(QString::fromUtf8(documents::kCodeUnknown));
        return false;
    }
    // The zero-price notice names the current line's goods and is skipped when the goods are not
    // in the store.
    if (result.zeroPrice && result.outcome != O::NotInStore)
        tdm.SM().warning(QStringLiteral("商品“") + QString::fromStdString(lines.current().asString("SPMC")) +
                         QStringLiteral("”") + QString::fromUtf8(documents::kZeroPriceNotice));
    // NotInStore counts as nothing added; every other known outcome counts as added.
    return result.outcome != O::NotInStore;
}

} // namespace vanta
