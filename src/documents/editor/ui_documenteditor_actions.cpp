// DocumentEditorWindow: the shared document commands (new, previous, next, delete), the state
// of the document, the pieces of a save and printing.
#include "documents/editor/ui_documenteditor.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/saving/businessdocument.h"
#include "documents/saving/pendingsend.h"
#include "documents/saving/savesources.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace vanta {

using editor::qs;

// ---- state ----

db::Dataset& DocumentEditorWindow::lines()
{
    // The line dataset is looked up in the shared editor data by the kind code on each call, so
    // the grid, the pickers and this window all reach the same dataset.
    return ew_.data.lines.lines(lineDatasetKind());
}

bool DocumentEditorWindow::editing() const
{
    // Either condition alone is enough: a line still being inserted or edited counts as an edit
    // even when the document's modified mark is clear.
    return doc_.modified || ew_.data.lines.lines(lineDatasetKind()).state() != db::Dataset::State::Browse;
}

bool DocumentEditorWindow::askDiscard(const char* question)
{
    // No question is asked when nothing is being edited; otherwise the user's answer decides, and
    // callers go on only on true.
    return !editing() || tdm_.SM().question(QString::fromUtf8(question));
}

void DocumentEditorWindow::setUploaded(bool uploaded)
{
    // An uploaded document cannot be saved again here; the server number and its caption show only
    // for an uploaded one.
    doc_.uploaded = uploaded;
    B_Save->setEnabled(!uploaded);
    S_Server->setVisible(uploaded);
    L_Server->setVisible(uploaded);
}

void DocumentEditorWindow::setStored(bool stored)
{
    doc_.stored = stored;
    // B_Del is refreshed from the document's deletable rule each time, so the stored mark must be
    // set through here for the button to stay in step.
    B_Del->setEnabled(doc_.deletable());
}

void DocumentEditorWindow::discardLines()
{
    // In this order: the unposted edit, then every line change of the kind, then the kind's
    // totals.
    lines().cancel();
    ew_.data.lines.discardAll(lineDatasetKind());
    ew_.data.lines.resetTotals(lineDatasetKind());
}

void DocumentEditorWindow::draftsChanged()
{
    // The local documents list through its opener (as the POS window does), then every window
    // that follows the drafts.
    if (tdm_.registry().contains("BillLocal") && tdm_.openers.refreshLocalList)
        tdm_.openers.refreshLocalList(tdm_);
    // The change names this window as its source and carries no renamed numbers.
    DraftsChange change;
    change.source = this;
    notifyDraftsChanged(tdm_, change);
}

void DocumentEditorWindow::followDrafts(TDM& tdm, const DraftsChange& change)
{
    // Only this window's session is followed, and nothing happens when no stored draft is shown,
    // when B_Create is disabled, or when the window is a modal draft dialog.
    if (&tdm != &tdm_ || !doc_.stored || !B_Create->isEnabled() || isModal())
        return; // no stored draft shown, or a draft dialog
    const std::string shown = E_Code->text().toStdString();
    const auto renamed = change.renamed.find(shown);
    // A renamed number is followed: if the change maps the shown number to another, the state of
    // that other draft is read instead.
    const std::string number = renamed == change.renamed.end() ? shown : renamed->second;
    try {
        db::Connection conn = tdm_.openLocal();
        const documents::DraftState state = documents::readDraftState(conn, family_.drafts, number);
        if (!state.exists) {
            // Removed elsewhere: a blank document, as after 新建.
            lines().cancel();
            doc_.modified = false;
            doc_.deletedLines.clear();
            startBlank();
            B_Prior->setEnabled(true);
            return;
        }
        // Same number and same uploaded mark: nothing to show anew, and any edits in progress
        // stay.
        if (number == shown && state.uploaded == doc_.uploaded)
            return;
        // Whether there were edits is noted before they are cancelled, so the warning below can
        // say they were lost.
        const bool hadEdits = editing();
        lines().cancel();
        E_Code->setText(qs(number));
        doc_.modified = false;
        doc_.deletedLines.clear();
        // The draft is reloaded under its current number, which drops unsaved changes; setStored
        // then refreshes B_Del.
        loadNeighbour(conn);
        setStored(true);
        if (hadEdits && state.uploaded)
            tdm_.SM().warning(qs("单据已上传到服务器，编号为 " + number + "；未保存的修改没有保存。"));
    } catch (const Error& e) {
        // A failed read is reported and the window stays as it was when the error came.
        tdm_.SM().error(qs(e.what()));
    }
}

// ---- new, navigate, delete ----

void DocumentEditorWindow::B_CreateClick()
{
    if (!askDiscard(documents::kDiscardQuestion))
        return;
    // Cleared before startBlank so the blank document starts unchanged; B_Prior is enabled again
    // because navigate may have disabled it.
    doc_.modified = false;
    doc_.deletedLines.clear();
    startBlank();
    B_Prior->setEnabled(true);
}

bool DocumentEditorWindow::navigate(bool previous, bool ask)
{
    // ask is false when the caller has already decided, as B_DelClick does after a delete.
    if (ask && !askDiscard(documents::kDiscardQuestion))
        return false;
    // The unposted line edit is cancelled even when no neighbour is found.
    lines().cancel();
    db::Connection conn = tdm_.openLocal();
    // The neighbour is searched among drafts of the window's type, before or after the shown
    // number.
    const auto number = documents::neighbourDraft(conn, draftTypeName(), E_Code->text().toStdString(), previous,
                                                  family_.drafts);
    if (number) {
        doc_.modified = false;
        E_Code->setText(qs(*number));
        doc_.deletedLines.clear();
        loadNeighbour(conn);
        setStored(true);
    } else {
        // No draft to move to: the document stays as it is, still changed, with the lines
        // removed from it, so a save stores what is shown and closing still asks.
        (previous ? B_Prior : B_Next)->setEnabled(false);
    }
    (previous ? B_Next : B_Prior)->setEnabled(true);
    // True only when a draft was loaded.
    return number.has_value();
}

void DocumentEditorWindow::B_PriorClick()
{
    navigate(true, true);
}

void DocumentEditorWindow::B_NextClick()
{
    navigate(false, true);
}

std::string DocumentEditorWindow::draftTypeName() const
{
    return windowTitle().toStdString();
}

void DocumentEditorWindow::B_DelClick()
{
    if (deleteRefused())
        return;
    if (!tdm_.SM().question(QString::fromUtf8(documents::kDeleteDocumentQuestion)))
        return;
    // Cleared before deleting, so the B_CreateClick below, together with the lines cancel before
    // it, finds nothing being edited and asks no question.
    doc_.modified = false;
    try {
        db::Connection conn = tdm_.openLocal();
        documents::deleteDraft(conn, E_Code->text().toStdString(), family_.drafts);
    } catch (const Error& e) {
        // Why it failed (a statement: kDeleteDocumentFailed; a collected sale: kSaleCollected).
        tdm_.SM().error(qs(e.what()));
        return;
    }
    // The other windows hear of the delete before this window moves on.
    draftsChanged();
    // Shows the previous draft without asking; when there is none, navigate disables B_Prior, and
    // that is the sign a blank document is needed.
    navigate(true, false);
    if (!B_Prior->isEnabled()) {
        lines().cancel();
        B_CreateClick();
    }
}

// ---- saving ----

bool DocumentEditorWindow::saveAllowed(const std::optional<documents::Refusal>& refusal)
{
    if (!refusal)
        return true;
    if (refusal->message.empty())
        return false; // already on the server: nothing to save
    // A refusal that names no control leaves the focus where it is (an empty name would find the
    // first unnamed child, a caption).
    if (QWidget* w = refusal->focus.empty() ? nullptr : findChild<QWidget*>(qs(refusal->focus)))
        w->setFocus();
    if (refusal->line > 0 && refusal->line <= model_->rowCount()) // the line it names becomes current
        SDBG->setCurrentIndex(model_->index(refusal->line - 1, std::max(1, SDBG->currentIndex().column())));
    tdm_.SM().warning(qs(refusal->message));
    return false;
}

documents::DocumentSave DocumentEditorWindow::saver()
{
    // Both lambdas capture this, so the saver must not outlive the window; the saver gets a way to
    // open the local database rather than an open connection.
    return documents::DocumentSave([this] { return tdm_.openLocal(); }, documents::gatewayLink(tdm_.IHTTP(), tdm_.link()),
                                   [this](const std::string& text) { tdm_.SM().warning(qs(text)); });
}

template <typename Document>
void DocumentEditorWindow::fillIdentity(Document& d) const
{
    d.kind = kind_.toStdString();
    d.number = E_Code->text().toStdString();
    d.stored = doc_.stored;
    d.uploaded = doc_.uploaded;
    // atoll gives 0 when the branch id is not a number.
    d.branchId = std::atoll(tdm_.session.branchStoreId.c_str());
}

// Explicit instantiations for the two document types, since the template body is defined only in
// this file.
template void DocumentEditorWindow::fillIdentity(documents::GoodsDocument&) const;
template void DocumentEditorWindow::fillIdentity(documents::MoneyDocument&) const;

// ---- printing ----

void DocumentEditorWindow::printDocument(bool preview)
{
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        // The shown number is printed from the local database, so unsaved edits on screen do not
        // appear in the print.
        data = family_.prepare(conn, tdm_.session.branchStoreName, EP->text().toStdString(), "草稿",
                               E_Code->text().toStdString());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    try {
        // Print and preview failures are reported apart from read failures, and only after the
        // data was read.
        if (preview)
            printing::previewReport(data, tdm_.programFolder(), this);
        else
            printing::printReport(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

void DocumentEditorWindow::N_PrintClick()
{
    printDocument(false);
}

void DocumentEditorWindow::N_PreviewClick()
{
    printDocument(true);
}

void DocumentEditorWindow::N_DesignClick()
{
    // The designer opens for the family's report kind with no report data passed.
    printing::designReport(tdm_.programFolder(), family_.report, nullptr, tdm_.SM(), this);
}

} // namespace vanta
