// A new workbook and opening a file, through the control's public members.
#include "Corvanite.Demo.Files.h"

#include <QWidget>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Types.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

// What follows every change of the whole workbook: the tabs, the view of the
// active sheet, the host's mirror of the default font, the bar and the tip.
void ShowNewContent(TCorvanite& ASheet) {
  ASheet.SheetTabs()->RefreshTabs();
  ASheet.SyncViewFromActiveSheet();
  ASheet.FormulaBar()->UpdateFromSelection();
  ASheet.UpdateInputTip();
}

}  // namespace

// Keeps the control's workbook object: the evaluator and the sheet views are reset first, then
// NewWorkbook empties the book, and the change handlers, named ranges and host font are set up
// again before the display is refreshed.
void DemoNewWorkbook(TCorvanite& ASheet) {
  ASheet.SetFileSnapshot(false);
  if (ASheet.TipPanel() != nullptr) ASheet.TipPanel()->hide();
  ASheet.Evaluator()->Reset();
  if (TGridController* controller = ASheet.Controller()) controller->ResetSheetViews();
  ASheet.Workbook()->NewWorkbook();
  ASheet.GridView()->BindSheetChangeHandlers();
  ASheet.SetDocumentFileName({});
  ASheet.NamedRanges()->SetWorkbook(ASheet.Workbook());
  ASheet.AssignCellFontToHost(ASheet.GetDefaultFont());
  ShowNewContent(ASheet);
}

void DemoLoadFromFile(TCorvanite& ASheet, const std::u16string& AFileName) {
  const TCorvaniteFileFormat format = FileFormatFromExtension(AFileName);
  // Settled before anything is touched, so an unsupported name raises with the control unchanged.
  if (format == ffAuto) throw Exception(u"Unsupported file format: " + AFileName);
  bool snapshot = false;
  {
    // The stream lives in this inner block so that it is released before the message box below
    // waits for the user.
    TFileReadStreamPtr stream;
    // Opening comes before the resets: if it raises, the evaluator, the views and the workbook are
    // still as they were.
    OpenSharedReadStream(AFileName, stream, snapshot);
    ASheet.Evaluator()->Reset();
    if (TGridController* controller = ASheet.Controller()) controller->ResetSheetViews();
    TWorkbook& book = *ASheet.Workbook();
    switch (format) {
      case ffCvn: TCvnIO::LoadFromStream(book, *stream, AFileName); break;
      case ffXlsx: TXlsxReader::LoadFromStream(book, *stream); break;
      case ffOds: TOdsReader::LoadFromStream(book, *stream); break;
      // ffAuto was ruled out above, so a format that reaches this point is read as CSV.
      default: TCsvIO::ImportSheet(&book, *stream, 0); break;
    }
  }
  // The snapshot flag and the name are set only once the reader has returned, so a file that fails
  // to load does not give the document its name.
  ASheet.SetFileSnapshot(snapshot);
  ASheet.SetDocumentFileName(AFileName);
  if (snapshot)
    CorvaniteMessageDialog(
        "The file is open in another program. A read-only snapshot was loaded. Use Save As to save your changes.",
        TMsgDlgType::mtInformation, kMbOK, TMsgDlgBtn::mbOK);
  ASheet.SheetTabs()->RefreshTabs();
  if (TGridController* controller = ASheet.Controller()) controller->RestoreSheetViewsFromWorkbook();
  ASheet.SyncViewFromActiveSheet();
  // Formulas are computed before the charts and the automatic row heights are refreshed, so that
  // both work from the new values.
  ASheet.Evaluator()->RecalculateAll();
  ASheet.RefreshLiveCharts();
  ASheet.AssignCellFontToHost(ASheet.GetDefaultFont());
  ASheet.GridView()->BindSheetChangeHandlers();
  ASheet.GridView()->RefreshAutoRowHeights(true);
  ASheet.FormulaBar()->UpdateFromSelection();
  ASheet.UpdateInputTip();
  ASheet.LayoutChildren();
}

}  // namespace corvanite
