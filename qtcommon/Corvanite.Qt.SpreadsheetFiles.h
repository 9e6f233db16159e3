#pragma once
// The file commands both Qt spreadsheet controls share, written once over the
// control type (a friend of this template, as of TCorvaniteSpreadsheetFlow):
// a new workbook, loading and saving by file name or stream with their
// progress steps, and the read-only snapshot of a file another program holds.
// A failed load leaves the open workbook, its views and values as they were.

#include <istream>
#include <ostream>
#include <string>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.SpreadsheetFlow.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

inline constexpr char kCorvaniteSnapshotMessage[] =
    "The file is open in another program. A read-only snapshot was loaded. Use Save As to save your changes.";

template <typename TControl>
struct TCorvaniteSpreadsheetFiles {
  static void DoProgress(TControl& C, int32_t APercent, const std::u16string& AStatus) {
    if (C.OnProgress) C.OnProgress(&C, APercent, AStatus);
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seProgress, 0, APercent, 0, AStatus);
  }

  static void SetFileSnapshot(TControl& C, bool AValue) {
    C.FFileSnapshot = AValue;
    C.ApplyEffectiveReadOnly();
  }

  static void NewWorkbook(TControl& C) {
    SetFileSnapshot(C, false);
    if (C.FTipPanel != nullptr) C.FTipPanel->setVisible(false);
    ResetForNewContent(C);
    C.FWorkbook->NewWorkbook();
    C.FGridView->BindSheetChangeHandlers();
    C.FDocumentFileName.clear();
    C.FNamedRanges->SetWorkbook(C.FWorkbook.get());
    C.AssignCellFontToHost(C.GetDefaultFont());
    C.FEvaluator->RecalculateAll();
    C.RefreshLiveCharts();
    C.FSheetTabs->RefreshTabs();
    C.SyncViewFromActiveSheet();
    C.FFormulaBar->UpdateFromSelection();
    C.UpdateInputTip();
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seSheetChanged);
  }

  static void LoadFromFile(TControl& C, const std::u16string& AFileName) {
    DoProgress(C, 0, u"Loading");
    // The evaluator and the sheet views are reset only once the reader has
    // succeeded: a failed load leaves the open workbook, its views and values.
    const bool tempCopy =
        CorvaniteReadWorkbookFile(*C.FWorkbook, AFileName, [&C] { DoProgress(C, 50, u"Reading"); });
    ResetForNewContent(C);
    C.FDocumentFileName = AFileName;
    SetFileSnapshot(C, tempCopy);
    if (tempCopy) CorvaniteMessageDialog(kCorvaniteSnapshotMessage, TMsgDlgType::mtInformation, kMbOK, TMsgDlgBtn::mbOK);
    RefreshAfterLoad(C);
    C.FGridView->RefreshAutoRowHeights(true);
    C.FFormulaBar->UpdateFromSelection();
    C.UpdateInputTip();
    C.LayoutChildren();
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seSheetChanged);
    // Recalculation and row measuring after the read are no edits of the user.
    C.FWorkbook->ClearModified();
    DoProgress(C, 100, u"Done");
  }

  static void SaveToFile(TControl& C, const std::u16string& AFileName) {
    DoProgress(C, 0, u"Saving");
    if (CorvaniteIsPdfName(AFileName)) {
      C.ExportToPdf(AFileName, TPrintJobSettings::Default());
      DoProgress(C, 100, u"Done");
      return;
    }
    std::u16string name = AFileName;
    DoProgress(C, 50, u"Writing");
    const TCorvaniteFileFormat format = CorvaniteSaveFormat(name);
    if (TGridController* c = C.Controller()) c->CaptureSheetViewsToWorkbook();
    CorvaniteWriteWorkbookFile(*C.FWorkbook, name, format);
    // Saved elsewhere, the copy of a held file becomes the document.
    if (C.FFileSnapshot && !CorvaniteSameFile(name, C.FDocumentFileName)) SetFileSnapshot(C, false);
    C.FDocumentFileName = name;
    DoProgress(C, 100, u"Done");
  }

  static void LoadFromStream(TControl& C, std::istream& AStream, TCorvaniteFileFormat AFormat) {
    CorvaniteReadWorkbookStream(*C.FWorkbook, AStream, AFormat);
    ResetForNewContent(C);
    RefreshAfterLoad(C);
    C.FFormulaBar->UpdateFromSelection();
    C.UpdateInputTip();
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seSheetChanged);
  }

  static void SaveToStream(TControl& C, std::ostream& AStream, TCorvaniteFileFormat AFormat) {
    if (TGridController* c = C.Controller()) c->CaptureSheetViewsToWorkbook();
    CorvaniteWriteWorkbookStream(*C.FWorkbook, AStream, AFormat);
  }

 private:
  static void ResetForNewContent(TControl& C) {
    C.FEvaluator->Reset();
    if (TGridController* c = C.Controller()) c->ResetSheetViews();
  }

  static void RefreshAfterLoad(TControl& C) {
    C.FSheetTabs->RefreshTabs();
    if (TGridController* c = C.Controller()) c->RestoreSheetViewsFromWorkbook();
    C.SyncViewFromActiveSheet();
    C.FEvaluator->RecalculateAll();
    C.RefreshLiveCharts();
    C.AssignCellFontToHost(C.GetDefaultFont());
    // Loaded sheets are new sheets: without the view's handler their edits would go unrecorded.
    C.FGridView->BindSheetChangeHandlers();
  }
};

}  // namespace corvanite
