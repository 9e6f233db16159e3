// Qt Quick spreadsheet control: the change flow both controls share
// (recalculation, charts, repaint, the host's chance to rewrite the value,
// the undo history, the update lock, the children's events) forwards to
// TCorvaniteSpreadsheetFlow, each step followed by this control's Qt signal;
// the formula bar's preview and following link targets.
#include <string>
#include <utility>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.Qt.SpreadsheetFlow.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

using TFmxFlow = TCorvaniteSpreadsheetFlow<TFmxCorvanite>;

QString FmxShellText(const std::u16string& AText) {
  return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
}

}  // namespace

void TFmxCorvanite::ShellSignal(const TCorvaniteShellEvent& AEvent) {
  switch (AEvent.Kind) {
    case TCorvaniteShellEvent::seCellChanged: Q_EMIT cellChanged(AEvent.Sheet, AEvent.Col, AEvent.Row); break;
    case TCorvaniteShellEvent::seModified: Q_EMIT modified(); break;
    case TCorvaniteShellEvent::seHistoryChanged: Q_EMIT historyChanged(); break;
    case TCorvaniteShellEvent::seSelectionChanged: Q_EMIT selectionChanged(); break;
    case TCorvaniteShellEvent::seViewportChanged: Q_EMIT viewportChanged(); break;
    case TCorvaniteShellEvent::seLayoutChanged: Q_EMIT layoutChanged(); break;
    case TCorvaniteShellEvent::seEditTextChanged: Q_EMIT editTextChanged(); break;
    case TCorvaniteShellEvent::seFormulaEdited: Q_EMIT formulaEdited(); break;
    case TCorvaniteShellEvent::seSheetChanged: Q_EMIT sheetChanged(); break;
    case TCorvaniteShellEvent::seSheetTabClicked: Q_EMIT sheetTabClicked(AEvent.Sheet); break;
    case TCorvaniteShellEvent::seHyperlinkClicked: Q_EMIT hyperlinkClicked(FmxShellText(AEvent.Text)); break;
    case TCorvaniteShellEvent::seProgress: Q_EMIT progress(AEvent.Col, FmxShellText(AEvent.Text)); break;
    case TCorvaniteShellEvent::seViewChanged: Q_EMIT viewChanged(); break;
  }
}

void TFmxCorvanite::GridCellChanged() { TFmxFlow::GridCellChanged(*this); }
void TFmxCorvanite::RefreshLiveCharts() { RefreshSheetCharts(FWorkbook.get()); }
void TFmxCorvanite::Recalculate() { TFmxFlow::Recalculate(*this); }
void TFmxCorvanite::BeginUpdate() { TFmxFlow::BeginUpdate(*this); }
void TFmxCorvanite::EndUpdate() { TFmxFlow::EndUpdate(*this); }
void TFmxCorvanite::WorkbookModified() { TFmxFlow::WorkbookModified(*this); }
void TFmxCorvanite::HistoryChanged() { TFmxFlow::HistoryChanged(*this); }
void TFmxCorvanite::RtdTimerTick() { TFmxFlow::RtdTimerTick(*this); }
void TFmxCorvanite::GridSelectionChanged() { TFmxFlow::GridSelectionChanged(*this); }
void TFmxCorvanite::GridViewportChanged() { TFmxFlow::GridViewportChanged(*this); }
void TFmxCorvanite::GridLayoutChanged() { TFmxFlow::GridLayoutChanged(*this); }
void TFmxCorvanite::GridEditTextChanged() { TFmxFlow::GridEditTextChanged(*this); }
void TFmxCorvanite::FormulaBarCancelled() { TFmxFlow::FormulaBarCancelled(*this); }
void TFmxCorvanite::FormulaEdited() { TFmxFlow::FormulaEdited(*this); }
void TFmxCorvanite::SheetTabChanged() { TFmxFlow::SheetTabChanged(*this); }
void TFmxCorvanite::SheetTabClick(int32_t ASheetIndex) { TFmxFlow::SheetTabClick(*this, ASheetIndex); }
void TFmxCorvanite::GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled) {
  TFmxFlow::GridHyperlinkClick(*this, ATarget, AHandled);
}

void TFmxCorvanite::FormulaBarTextChanged() {
  if (FDestroying || FSyncingEdit || FGridView == nullptr) return;
  const TScopedValue<bool> guard(FSyncingEdit, true);
  // The cell shows what is typed in the bar. Opening the preview passes the
  // focus through the cell's editor and back; the bar's editor must not take
  // that for the user leaving it (which would commit the edit).
  TFmxCorvaniteInplaceRichEdit* barEdit = FFormulaBar->FormulaEdit();
  TFmxEditorEvent onExit = std::move(barEdit->OnExit);
  barEdit->OnExit = nullptr;
  struct TRestore {
    TFmxCorvaniteInplaceRichEdit* Edit;
    TFmxEditorEvent& Handler;
    ~TRestore() { Edit->OnExit = std::move(Handler); }
  } restore{barEdit, onExit};
  FGridView->SyncFormulaBarPreview(FFormulaBar->GetPlainText(), FFormulaBar->GetRuns(),
                                   FFormulaBar->HasRichFormatting());
}

bool TFmxCorvanite::FollowHyperlinkTarget(const std::u16string& ATarget) {
  std::u16string target = Trim(ATarget);
  if (target.empty()) return false;
  if (target.front() == u'#') {
    target = Trim(std::u16string_view(target).substr(1));
    if (target.empty()) return false;
  }
  if (CorvaniteIsExternalLink(target)) {
    return CorvaniteOpenExternalLink(target, FBehavior->AllowFileLinks() ? TCorvaniteFileLinkPolicy::Allow
                                                                         : TCorvaniteFileLinkPolicy::Refuse);
  }
  return CorvaniteGoToLinkPlace(*this, *FWorkbook, target);
}

}  // namespace corvanite
