// The assistant host of the Qt Widgets control: the 93 operations in the
// interface's order, each through the control's commands or the shared
// sheet actions, followed by its selection, recalculation, modified mark
// and repaint steps.
#include "Corvanite.AI.Host.Vcl.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <string>

#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr std::u16string_view kAIHostGoneReason = u"spreadsheet is gone";
constexpr std::u16string_view kAIHostGone = u"Error: spreadsheet is gone";
constexpr std::u16string_view kAIHostDeclined = u"Error: the user declined";
constexpr std::u16string_view kAIHostCopyRefused = u"Error: copying is not allowed";
constexpr std::u16string_view kAIHostPasteRefused = u"Error: pasting is not allowed";
constexpr std::u16string_view kAIHostPrintFailed = u"Error: printing was cancelled or failed";
constexpr std::u16string_view kAIHostSheetNotDeleted = u"Error: the sheet was not deleted";

// The pieces one after another (appended: no temporaries of "literal + string").
template <typename... TPieces>
[[nodiscard]] std::u16string AIHostJoin(const TPieces&... APieces) {
  std::u16string text;
  (text.append(std::u16string_view(APieces)), ...);
  return text;
}

// After-steps of a change.
constexpr uint8_t kAIHostRecalc = 1;
constexpr uint8_t kAIHostModified = 2;
constexpr uint8_t kAIHostRepaint = 4;

[[nodiscard]] bool AIHostFailed(std::u16string_view AResult) { return AResult.starts_with(u"Error"); }

[[nodiscard]] std::u16string AIHostQuoted(std::u16string_view AText) { return AIHostJoin(u"\"", AText, u"\""); }

// A picture file before it enters the workbook: an image extension, a header
// within the side limit, then a full decode. Empty when it may go on.
[[nodiscard]] std::u16string AIHostCheckPictureFile(const std::u16string& AFilePath) {
  const QString path = QString::fromStdU16String(AFilePath);
  const QFileInfo info(path);
  // A missing file is named by the action.
  if (!info.exists()) return {};
  const QString suffix = info.suffix().toLower();
  const bool imageName =
      suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg" || suffix == u"gif" || suffix == u"bmp";
  const std::u16string notImage = AIHostJoin(u"Error: not an image file: ", AFilePath);
  if (!info.isFile() || !imageName) return notImage;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return notImage;
  if (size.width() > kCorvaniteAIMaxPictureSide || size.height() > kCorvaniteAIMaxPictureSide)
    return AIHostJoin(u"Error: picture too large: ", IntToText(size.width()), u" x ", IntToText(size.height()),
                      u" px (at most ", IntToText(kCorvaniteAIMaxPictureSide), u" px a side)");
  // A full decode of the largest allowed picture (four bytes a pixel) stays within the reader's limit.
  reader.setAllocationLimit(kCorvaniteAIMaxPictureSide / 1024 * kCorvaniteAIMaxPictureSide / 1024 * 4 + 1);
  if (reader.read().isNull()) return AIHostJoin(u"Error: the picture could not be read: ", AFilePath);
  return {};
}

}  // namespace

TCorvaniteAIHost::TCorvaniteAIHost(TCorvanite* ASpreadsheet) : FSheet(ASpreadsheet) {
  if (ASpreadsheet == nullptr) throw Exception(u"TCorvaniteAIHost: spreadsheet is nil");
}

std::shared_ptr<TCorvaniteAIHost> TCorvaniteAIHost::Create(TCorvanite* ASpreadsheet) {
  return std::make_shared<TCorvaniteAIHost>(ASpreadsheet);
}

// ---- Gates and after-steps ----

bool TCorvaniteAIHost::Allowed(TGate AGate) const {
  const TCorvanite* c = FSheet.data();
  if (c == nullptr) return false;
  const TWorksheet* sheet = c->ActiveSheet();
  const bool content = c->CanModifyContent() && (sheet == nullptr || !sheet->Protected);
  switch (AGate) {
    case TGate::Content: return content;
    case TGate::Format: return c->CanModifyFormat();
    case TGate::Structure: return c->CanModifyStructure();
    case TGate::InsertLines: return content && c->Behavior().AllowInsert();
    case TGate::DeleteLines: return content && c->Behavior().AllowDelete();
  }
  return false;
}

std::u16string TCorvaniteAIHost::Denied(TGate AGate) const {
  if (FSheet.isNull()) return std::u16string(kAIHostGone);
  if (Allowed(AGate)) return {};
  switch (AGate) {
    case TGate::Content: return u"Error: editing is not allowed (read-only or protected)";
    case TGate::Format: return u"Error: formatting is not allowed (read-only or protected)";
    case TGate::Structure: return u"Error: changing the sheets is not allowed (read-only or protected workbook)";
    case TGate::InsertLines: return u"Error: inserting is not allowed";
    case TGate::DeleteLines: return u"Error: deleting is not allowed";
  }
  return u"Error: not allowed";
}

void TCorvaniteAIHost::RequireAllowed(TGate AGate) const {
  const std::u16string denied = Denied(AGate);
  if (!denied.empty()) throw Exception(denied.substr(std::u16string_view(u"Error: ").size()));
}

std::u16string TCorvaniteAIHost::Ask(const std::u16string& AQuestion) const {
  const int answer =
      CorvaniteMessageDialog(Utf16ToUtf8(AQuestion), TMsgDlgType::mtConfirmation, kMbYesNo, TMsgDlgBtn::mbNo);
  if (FSheet.isNull()) return std::u16string(kAIHostGone);
  return answer == mrYes ? std::u16string() : std::u16string(kAIHostDeclined);
}

TWorkbook* TCorvaniteAIHost::W() const { return FSheet->Workbook(); }
int32_t TCorvaniteAIHost::I() const { return FSheet->ActiveSheetIndex(); }
TWorksheet* TCorvaniteAIHost::S() const { return FSheet->ActiveSheet(); }
const TCorvaniteStyleSheet* TCorvaniteAIHost::SS() const { return &FSheet->Workbook()->StyleSheet(); }

template <typename TAction>
std::u16string TCorvaniteAIHost::Change(TGate AGate, uint8_t AAfter, TAction&& AAction) {
  if (std::u16string denied = Denied(AGate); !denied.empty()) return denied;
  std::u16string result = AAction();
  if ((AAfter & kAIHostRecalc) != 0) Recalculate();
  if ((AAfter & kAIHostModified) != 0) MarkModifiedAfter(result);
  if ((AAfter & kAIHostRepaint) != 0) InvalidateUI();
  return result;
}

void TCorvaniteAIHost::SelectAfter(const std::u16string& ARangeA1) { SelectRangeA1(ARangeA1); }

void TCorvaniteAIHost::MarkModifiedAfter(const std::u16string& AResult) {
  if (!AIHostFailed(AResult) && W() != nullptr) W()->MarkModified();
}

void TCorvaniteAIHost::SheetsChanged() {
  TCorvanite& c = *FSheet;
  if (TCorvaniteGridView* view = c.GridView()) view->BindSheetChangeHandlers();
  c.LayoutChildren();
  if (TCorvaniteSheetTabs* tabs = c.SheetTabs()) tabs->RefreshTabs();
  c.SyncViewFromActiveSheet();
  if (TCorvaniteFormulaBar* bar = c.FormulaBar()) bar->UpdateFromSelection();
  if (c.OnSheetChanged) c.OnSheetChanged(&c);
  InvalidateUI();
}

// ---- 1-12: queries ----

TWorkbook* TCorvaniteAIHost::GetWorkbook() { return FSheet ? W() : nullptr; }
TWorksheet* TCorvaniteAIHost::GetActiveSheet() { return FSheet ? S() : nullptr; }
int32_t TCorvaniteAIHost::GetActiveSheetIndex() { return FSheet ? I() : -1; }
int32_t TCorvaniteAIHost::GetSheetCount() { return FSheet ? FSheet->SheetCount() : 0; }

std::u16string TCorvaniteAIHost::GetSheetName(int32_t AIndex) {
  if (!FSheet) return std::u16string(kAIHostGone);
  const TWorksheet* sheet = W()->GetSheet(AIndex);
  return sheet != nullptr ? sheet->Name : std::u16string();
}

std::u16string TCorvaniteAIHost::GetSelectionA1() {
  if (!FSheet) return std::u16string(kAIHostGone);
  const TGridSelection* selection = FSheet->Selection();
  if (selection == nullptr || !selection->HasSelection()) return u"A1";
  return selection->GetRange().ToA1();
}

std::vector<std::u16string> TCorvaniteAIHost::GetNamedRangeNames() {
  return FSheet ? FSheet->NamedRanges()->Names() : std::vector<std::u16string>();
}

std::u16string TCorvaniteAIHost::GetNamedRangeFormula(const std::u16string& AName) {
  if (!FSheet) return std::u16string(kAIHostGone);
  return FSheet->NamedRanges()->GetFormula(AName);
}

bool TCorvaniteAIHost::AllowEdit() { return Allowed(TGate::Content); }
bool TCorvaniteAIHost::AllowFormat() { return Allowed(TGate::Format); }
bool TCorvaniteAIHost::AllowInsert() { return Allowed(TGate::InsertLines); }
bool TCorvaniteAIHost::AllowDelete() { return Allowed(TGate::DeleteLines); }

// ---- 13-26: selection, sheets, cells and lines ----

void TCorvaniteAIHost::SelectRangeA1(const std::u16string& ARangeA1) {
  if (!FSheet) return;
  const TCellRange range = TCellRange::FromA1(TrimView(ARangeA1));
  if (range.StartCol < 1 || range.StartRow < 1) return;
  FSheet->SelectRange(range);
}

void TCorvaniteAIHost::ActivateSheet(int32_t AIndex) {
  if (!FSheet || AIndex < 0 || AIndex >= FSheet->SheetCount()) return;
  FSheet->SetActiveSheetIndex(AIndex);
}

int32_t TCorvaniteAIHost::AddSheet(const std::u16string& AName) {
  RequireAllowed(TGate::Structure);
  if (FSheet->AddSheet(AName) == nullptr) throw Exception(u"no sheet was added");
  return FSheet->SheetCount() - 1;
}

void TCorvaniteAIHost::RenameSheet(int32_t AIndex, const std::u16string& AName) {
  RequireAllowed(TGate::Structure);
  if (!FSheet->RenameSheet(AIndex, AName)) throw Exception(AIHostJoin(u"sheet not renamed: ", AIHostQuoted(AName)));
}

void TCorvaniteAIHost::SetCells(const std::vector<TCorvaniteAICellWrite>& ACells) {
  RequireAllowed(TGate::Content);
  CorvaniteAISetCellsOnSheet(W(), S(), I(), ACells);
}

void TCorvaniteAIHost::FormatRange(const std::u16string& ARangeA1, const TCorvaniteAIFormatSpec& ASpec) {
  RequireAllowed(TGate::Format);
  CorvaniteAIFormatRangeOnSheet(W(), I(), S(), ARangeA1, ASpec);
  SelectAfter(ARangeA1);
  InvalidateUI();
}

void TCorvaniteAIHost::ClearRange(const std::u16string& ARangeA1, bool AContents, bool AFormats) {
  if (AContents || !FSheet) RequireAllowed(TGate::Content);
  if (AFormats) RequireAllowed(TGate::Format);
  CorvaniteAIClearRangeOnSheet(W(), I(), S(), ARangeA1, AContents, AFormats);
  SelectAfter(ARangeA1);
  InvalidateUI();
}

void TCorvaniteAIHost::InsertRows(int32_t AStartRow, int32_t ACount) {
  RequireAllowed(TGate::InsertLines);
  FSheet->InsertRows(AStartRow, ACount);
}

void TCorvaniteAIHost::InsertColumns(int32_t AStartCol, int32_t ACount) {
  RequireAllowed(TGate::InsertLines);
  FSheet->InsertColumns(AStartCol, ACount);
}

void TCorvaniteAIHost::DeleteRows(int32_t AStartRow, int32_t ACount) {
  RequireAllowed(TGate::DeleteLines);
  FSheet->DeleteRows(AStartRow, ACount);
}

void TCorvaniteAIHost::DeleteColumns(int32_t AStartCol, int32_t ACount) {
  RequireAllowed(TGate::DeleteLines);
  FSheet->DeleteColumns(AStartCol, ACount);
}

void TCorvaniteAIHost::MergeRange(const std::u16string& ARangeA1) {
  RequireAllowed(TGate::Format);
  CorvaniteAIMergeRangeOnSheet(S(), ARangeA1, true);
  SelectAfter(ARangeA1);
  InvalidateUI();
}

void TCorvaniteAIHost::UnmergeRange(const std::u16string& ARangeA1) {
  RequireAllowed(TGate::Format);
  CorvaniteAIMergeRangeOnSheet(S(), ARangeA1, false);
  SelectAfter(ARangeA1);
  InvalidateUI();
}

void TCorvaniteAIHost::SetNamedRange(const std::u16string& AName, const std::u16string& AFormula) {
  RequireAllowed(TGate::Content);
  FSheet->NamedRanges()->AddOrSet(AName, AFormula);
}

// ---- 27-41: charts, drawings, sizes, tables, pictures ----

std::u16string TCorvaniteAIHost::InsertChart(const std::u16string& ATitle, TSheetChartType AChartType,
                                             const std::u16string& AValuesFormula,
                                             const std::u16string& ACategoriesFormula, const std::u16string& AAnchorA1,
                                             int32_t AWidthCols, int32_t AHeightRows, bool AIs3D) {
  return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint, [&] {
    return CorvaniteAIInsertChartOnSheet(W(), S(), ATitle, AChartType, AValuesFormula, ACategoriesFormula, AAnchorA1,
                                         AWidthCols, AHeightRows, AIs3D);
  });
}

std::u16string TCorvaniteAIHost::DescribeCharts() {
  return FSheet ? CorvaniteAIDescribeCharts(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::ListDrawings() {
  return FSheet ? CorvaniteAIListDrawings(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::DescribeDrawingsSummary() {
  return FSheet ? CorvaniteAIDescribeDrawingsSummary(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::DeleteChartAt(int32_t AChartIndex) {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIDeleteChartAt(W(), I(), S(), AChartIndex); });
}

std::u16string TCorvaniteAIHost::DeleteAllCharts() {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIDeleteAllCharts(W(), I(), S()); });
}

std::u16string TCorvaniteAIHost::SetColumnWidths(int32_t AStartCol, int32_t AEndCol, double AWidthChars) {
  return Change(TGate::Format, kAIHostRepaint,
                [&] { return CorvaniteAISetColumnWidths(W(), I(), S(), AStartCol, AEndCol, AWidthChars); });
}

std::u16string TCorvaniteAIHost::SetRowHeights(int32_t AStartRow, int32_t AEndRow, double AHeightPt) {
  return Change(TGate::Format, kAIHostRepaint,
                [&] { return CorvaniteAISetRowHeights(W(), I(), S(), AStartRow, AEndRow, AHeightPt); });
}

std::u16string TCorvaniteAIHost::AutoFitColumns(int32_t AStartCol, int32_t AEndCol) {
  return Change(TGate::Format, kAIHostRepaint,
                [&] { return CorvaniteAIAutoFitColumns(W(), I(), S(), SS(), AStartCol, AEndCol, 0, 0); });
}

std::u16string TCorvaniteAIHost::FreezePanes(int32_t ARows, int32_t ACols) {
  if (!FSheet) return std::u16string(kAIHostGone);
  FSheet->SetFrozenRows(std::max(0, ARows));
  FSheet->SetFrozenCols(std::max(0, ACols));
  std::u16string result = CorvaniteAIFreezePanes(S(), FSheet->FrozenRows(), FSheet->FrozenCols());
  InvalidateUI();
  return result;
}

std::u16string TCorvaniteAIHost::ListTables() {
  return FSheet ? CorvaniteAIListTables(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::CreateTable(const std::u16string& AName, const std::u16string& ARangeA1,
                                             bool AHasHeader, bool AShowFilter) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                [&] { return CorvaniteAICreateTable(S(), AName, ARangeA1, AHasHeader, AShowFilter); });
}

std::u16string TCorvaniteAIHost::DeleteTable(const std::u16string& AName) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint, [&] { return CorvaniteAIDeleteTable(S(), AName); });
}

std::u16string TCorvaniteAIHost::InsertPicture(const std::u16string& AFilePath, const std::u16string& AAnchorA1,
                                               int32_t AWidthPx, int32_t AHeightPx) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint, [&] {
    std::u16string refused = AIHostCheckPictureFile(AFilePath);
    if (!refused.empty()) return refused;
    return CorvaniteAIInsertPicture(W(), S(), AFilePath, AAnchorA1, AWidthPx, AHeightPx);
  });
}

std::u16string TCorvaniteAIHost::UpdateChart(int32_t AChartIndex, const std::u16string& ATitle,
                                             const std::u16string& AChartTypeName, const std::u16string& AValuesFormula,
                                             const std::u16string& ACategoriesFormula, const std::u16string& AAnchorA1,
                                             int32_t AWidthCols, int32_t AHeightRows, bool AHasTitle, bool AHasType,
                                             bool AHasValues, bool AHasCategories, bool AHasAnchor, bool AHasSize) {
  return Change(TGate::Content, kAIHostRepaint, [&] {
    return CorvaniteAIUpdateChart(W(), I(), S(), AChartIndex, ATitle, AChartTypeName, AValuesFormula,
                                  ACategoriesFormula, AAnchorA1, AWidthCols, AHeightRows, AHasTitle, AHasType,
                                  AHasValues, AHasCategories, AHasAnchor, AHasSize);
  });
}

// ---- 42-49: sort, filter, find, view ----

std::u16string TCorvaniteAIHost::SortRange(const std::u16string& ARangeA1, int32_t AKeyCol, bool AAscending,
                                           bool AHasHeader) {
  return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint,
                [&] { return CorvaniteAISortRange(W(), I(), S(), SS(), ARangeA1, AKeyCol, AAscending, AHasHeader); });
}

std::u16string TCorvaniteAIHost::FilterColumn(const std::u16string& ARangeA1, int32_t ACol,
                                              const std::u16string& AMatch, bool AContains, bool AMatchCase) {
  return Change(TGate::Content, kAIHostRepaint,
                [&] { return CorvaniteAIFilterColumn(S(), SS(), ARangeA1, ACol, AMatch, AContains, AMatchCase); });
}

std::u16string TCorvaniteAIHost::ClearRowFilter() {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearRowFilter(S()); });
}

std::u16string TCorvaniteAIHost::FindCells(const std::u16string& AText, const std::u16string& ARangeA1, bool AMatchCase,
                                           bool ASearchFormulas) {
  if (!FSheet) return std::u16string(kAIHostGone);
  return CorvaniteAIFindCells(S(), SS(), ARangeA1, AText, AMatchCase, ASearchFormulas);
}

std::u16string TCorvaniteAIHost::ReplaceCells(const std::u16string& AFind, const std::u16string& AReplace,
                                              const std::u16string& ARangeA1, bool AMatchCase, bool ASearchFormulas) {
  return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint, [&] {
    return CorvaniteAIReplaceCells(W(), I(), S(), SS(), AFind, AReplace, ARangeA1, AMatchCase, ASearchFormulas);
  });
}

std::u16string TCorvaniteAIHost::SetZoom(int32_t APercent) {
  if (!FSheet) return std::u16string(kAIHostGone);
  FSheet->SetZoom(APercent);
  InvalidateUI();
  return CorvaniteAIZoomText(FSheet->Zoom());
}

std::u16string TCorvaniteAIHost::SetSheetRtl(bool ARtl) {
  if (!FSheet) return std::u16string(kAIHostGone);
  FSheet->SetSheetRightToLeft(ARtl);
  InvalidateUI();
  return CorvaniteAISheetRtlText(FSheet->SheetRightToLeft());
}

std::u16string TCorvaniteAIHost::SetViewFlags(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros,
                                              bool AHasGrid, bool AHasHeaders, bool AHasFormulas, bool AHasZeros) {
  if (!FSheet) return std::u16string(kAIHostGone);
  TCorvanite& c = *FSheet;
  if (AHasGrid) c.SetShowGridLines(AGridLines);
  if (AHasHeaders) c.SetShowHeaders(AHeaders);
  if (AHasFormulas) c.SetShowFormulas(AFormulas);
  if (AHasZeros) c.SetShowZeros(AZeros);
  InvalidateUI();
  return CorvaniteAIViewFlagsText(c.ShowGridLines(), c.ShowHeaders(), c.ShowFormulas(), c.ShowZeros());
}

// ---- 50-56: sheets and the clipboard ----

std::u16string TCorvaniteAIHost::DeleteSheet(int32_t AIndex) {
  if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
  std::u16string message;
  if (!CorvaniteAICheckDeleteSheet(W(), AIndex, message)) return message;
  const std::u16string name = W()->GetSheet(AIndex)->Name;
  const int32_t before = FSheet->SheetCount();
  FSheet->RemoveSheet(AIndex);
  if (FSheet->SheetCount() >= before) return std::u16string(kAIHostSheetNotDeleted);
  InvalidateUI();
  return CorvaniteAIDeletedSheetText(AIndex, name);
}

std::u16string TCorvaniteAIHost::MoveSheet(int32_t AFromIndex, int32_t AToIndex) {
  if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
  std::u16string result = CorvaniteAIMoveSheet(W(), AFromIndex, AToIndex);
  if (!AIHostFailed(result)) SheetsChanged();
  return result;
}

std::u16string TCorvaniteAIHost::DuplicateSheet(int32_t AIndex, const std::u16string& ANewName) {
  if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
  std::u16string result = CorvaniteAIDuplicateSheet(W(), AIndex, ANewName);
  if (!AIHostFailed(result)) SheetsChanged();
  return result;
}

std::u16string TCorvaniteAIHost::CopyRange(const std::u16string& ARangeA1) {
  if (!FSheet) return std::u16string(kAIHostGone);
  if (!FSheet->Behavior().AllowCopy()) return std::u16string(kAIHostCopyRefused);
  if (std::u16string refused =
          Ask(AIHostJoin(u"The assistant wants to copy ", ARangeA1, u" to the clipboard. Allow it?"));
      !refused.empty())
    return refused;
  SelectAfter(ARangeA1);
  FSheet->CopySelection();
  return CorvaniteAICopiedText(ARangeA1);
}

std::u16string TCorvaniteAIHost::CutRange(const std::u16string& ARangeA1) {
  if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
  if (!FSheet->Behavior().AllowCopy()) return std::u16string(kAIHostCopyRefused);
  if (std::u16string refused =
          Ask(AIHostJoin(u"The assistant wants to cut ", ARangeA1, u" to the clipboard. Allow it?"));
      !refused.empty())
    return refused;
  SelectAfter(ARangeA1);
  FSheet->CutSelection();
  InvalidateUI();
  return CorvaniteAICutText(ARangeA1);
}

std::u16string TCorvaniteAIHost::Paste(const std::u16string& AMode) {
  const TCorvaniteAIPasteMode mode = CorvaniteAIReadPasteMode(AMode);
  if (std::u16string denied = Denied(mode.Kind == apkFormats ? TGate::Format : TGate::Content); !denied.empty())
    return denied;
  if (!FSheet->Behavior().AllowPaste()) return std::u16string(kAIHostPasteRefused);
  if (std::u16string refused = Ask(u"The assistant wants to paste from the clipboard. Allow it?"); !refused.empty())
    return refused;
  switch (mode.Kind) {
    case apkValues: FSheet->PasteValues(); break;
    case apkFormulas: FSheet->PasteFormulas(); break;
    case apkFormats: FSheet->PasteFormats(); break;
    case apkAll: FSheet->PasteAll(); break;
  }
  InvalidateUI();
  return mode.ResultText();
}

std::u16string TCorvaniteAIHost::FillRange(const std::u16string& ARangeA1, const std::u16string& ADirection) {
  return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint,
                [&] { return CorvaniteAIFillRange(W(), I(), S(), ARangeA1, ADirection); });
}

// ---- 57-65: lines, outlines, validations, links ----

std::u16string TCorvaniteAIHost::HideRows(int32_t AStartRow, int32_t AEndRow, bool AHidden) {
  return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIHideRows(S(), AStartRow, AEndRow, AHidden); });
}

std::u16string TCorvaniteAIHost::HideColumns(int32_t AStartCol, int32_t AEndCol, bool AHidden) {
  return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIHideCols(S(), AStartCol, AEndCol, AHidden); });
}

std::u16string TCorvaniteAIHost::SetOutlineLevel(bool AIsRows, int32_t AStart, int32_t AEnd, int32_t ALevel) {
  return Change(TGate::Format, kAIHostRepaint,
                [&] { return CorvaniteAISetOutlineLevel(S(), AIsRows, AStart, AEnd, ALevel); });
}

std::u16string TCorvaniteAIHost::ShowOutlineLevel(bool AIsRows, int32_t ALevel) {
  return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIShowOutlineLevel(S(), AIsRows, ALevel); });
}

std::u16string TCorvaniteAIHost::ListValidations() {
  return FSheet ? CorvaniteAIListValidations(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::SetListValidation(const std::u16string& ARangeA1, const std::u16string& AListOrFormula,
                                                   const std::u16string& APrompt, const std::u16string& AError) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                [&] { return CorvaniteAISetListValidation(S(), ARangeA1, AListOrFormula, APrompt, AError); });
}

std::u16string TCorvaniteAIHost::ClearValidations(const std::u16string& ARangeA1) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                [&] { return CorvaniteAIClearValidations(S(), ARangeA1); });
}

std::u16string TCorvaniteAIHost::SetHyperlink(const std::u16string& AAddress, const std::u16string& ATarget) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                [&] { return CorvaniteAISetHyperlink(S(), AAddress, ATarget); });
}

std::u16string TCorvaniteAIHost::ClearHyperlink(const std::u16string& AAddress) {
  return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                [&] { return CorvaniteAIClearHyperlink(S(), AAddress); });
}

// ---- 66-74: printing, names, history, protection, evaluation ----

std::u16string TCorvaniteAIHost::PrintPreview() {
  if (!FSheet) return std::u16string(kAIHostGone);
  (void)FSheet->PrintPreview();
  return std::u16string(kCorvaniteAIOpenedPreview);
}

std::u16string TCorvaniteAIHost::PrintSheet(bool AShowDialog) {
  if (!FSheet) return std::u16string(kAIHostGone);
  if (std::u16string refused = Ask(
          AIHostJoin(u"The assistant wants to print the sheet ", AIHostQuoted(S() ? S()->Name : u""), u". Allow it?"));
      !refused.empty())
    return refused;
  if (!FSheet->Print(AShowDialog)) return std::u16string(kAIHostPrintFailed);
  return std::u16string(kCorvaniteAIPrintStarted);
}

std::u16string TCorvaniteAIHost::SetPrintArea(const std::u16string& ARangeA1, bool AClear) {
  return Change(TGate::Format, kAIHostModified, [&] { return CorvaniteAISetPrintArea(S(), ARangeA1, AClear); });
}

std::u16string TCorvaniteAIHost::ListNamedRanges() {
  return FSheet ? CorvaniteAIListNamedRanges(this) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::DeleteNamedRange(const std::u16string& AName) {
  if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
  TCorvaniteNamedRanges& names = *FSheet->NamedRanges();
  if (!names.Contains(AName)) return CorvaniteAINamedRangeNotFoundText(AName);
  names.Remove(AName);
  return CorvaniteAIDeletedNamedRangeText(AName);
}

std::u16string TCorvaniteAIHost::UndoEdit() {
  if (!FSheet) return std::u16string(kAIHostGone);
  if (!FSheet->CanUndo()) return std::u16string(kCorvaniteAINothingToUndo);
  // The history is the workbook's: a read-only control refuses it, sheet protection does not.
  if (!FSheet->CanModifyContent()) return Denied(TGate::Content);
  FSheet->Undo();
  InvalidateUI();
  return std::u16string(kCorvaniteAIUndid);
}

std::u16string TCorvaniteAIHost::RedoEdit() {
  if (!FSheet) return std::u16string(kAIHostGone);
  if (!FSheet->CanRedo()) return std::u16string(kCorvaniteAINothingToRedo);
  if (!FSheet->CanModifyContent()) return Denied(TGate::Content);
  FSheet->Redo();
  InvalidateUI();
  return std::u16string(kCorvaniteAIRedid);
}

std::u16string TCorvaniteAIHost::ProtectSheet(bool AProtect) {
  if (!FSheet) return std::u16string(kAIHostGone);
  if (AProtect) {
    FSheet->Protect();
    return std::u16string(kCorvaniteAISheetProtected);
  }
  if (std::u16string refused = Ask(AIHostJoin(u"The assistant wants to remove the protection of the sheet ",
                                              AIHostQuoted(S() ? S()->Name : u""), u". Allow it?"));
      !refused.empty())
    return refused;
  FSheet->Unprotect();
  return std::u16string(kCorvaniteAISheetUnprotected);
}

std::u16string TCorvaniteAIHost::EvaluateFormula(const std::u16string& AFormula) {
  if (!FSheet) return std::u16string(kAIHostGone);
  return CorvaniteAIEvaluateFormulaText(FSheet->Evaluator(), I(), AFormula);
}

// ---- 75-88: errors, pictures, legends, conditional formats, comments, filters ----

std::u16string TCorvaniteAIHost::ListFormulaErrors(const std::u16string& ARangeA1) {
  return FSheet ? CorvaniteAIListFormulaErrors(S(), SS(), ARangeA1) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::ListPictures() {
  return FSheet ? CorvaniteAIListPictures(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::DeletePicture(int32_t APictureIndex) {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIDeletePicture(W(), I(), S(), APictureIndex); });
}

std::u16string TCorvaniteAIHost::SetChartLegend(int32_t AChartIndex, bool AShow, const std::u16string& APosName,
                                                bool AHasShow, bool AHasPos) {
  return Change(TGate::Content, kAIHostRepaint, [&] {
    return CorvaniteAISetChartLegend(W(), I(), S(), AChartIndex, AShow, APosName, AHasShow, AHasPos);
  });
}

std::u16string TCorvaniteAIHost::AddConditionalFormat(const std::u16string& ARangeA1, const std::u16string& AOperator,
                                                      const std::u16string& AFormula1, const std::u16string& AFormula2,
                                                      const std::u16string& AFillColor,
                                                      const std::u16string& AFontColor, bool ABold, bool AHasBold) {
  return Change(TGate::Format, kAIHostRepaint, [&] {
    return CorvaniteAIAddConditionalFormat(S(), ARangeA1, AOperator, AFormula1, AFormula2, AFillColor, AFontColor,
                                           ABold, AHasBold);
  });
}

std::u16string TCorvaniteAIHost::ClearConditionalFormats(const std::u16string& ARangeA1) {
  return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIClearConditionalFormats(S(), ARangeA1); });
}

std::u16string TCorvaniteAIHost::ListConditionalFormats() {
  return FSheet ? CorvaniteAIListConditionalFormats(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::SetCellComment(const std::u16string& AAddress, const std::u16string& AText,
                                                const std::u16string& AAuthor) {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAISetComment(S(), AAddress, AText, AAuthor); });
}

std::u16string TCorvaniteAIHost::GetCellComment(const std::u16string& AAddress) {
  return FSheet ? CorvaniteAIGetComment(S(), AAddress) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::ClearCellComment(const std::u16string& AAddress) {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearComment(S(), AAddress); });
}

std::u16string TCorvaniteAIHost::ListCellComments() {
  return FSheet ? CorvaniteAIListComments(S()) : std::u16string(kAIHostGone);
}

std::u16string TCorvaniteAIHost::SetAutoFilter(const std::u16string& ARangeA1) {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAISetAutoFilter(S(), SS(), ARangeA1); });
}

std::u16string TCorvaniteAIHost::ClearAutoFilter() {
  return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearAutoFilter(S()); });
}

std::u16string TCorvaniteAIHost::SetAutoFilterColumn(int32_t ACol, const std::u16string& AMatch,
                                                     const std::u16string& AValuesCsv, bool AContains,
                                                     bool AMatchCase) {
  return Change(TGate::Content, kAIHostRepaint, [&] {
    return CorvaniteAISetAutoFilterColumn(S(), SS(), ACol, AMatch, AValuesCsv, AContains, AMatchCase);
  });
}

// ---- 89-93: keyed sort, pictures from anywhere, recalculation, repaint ----

std::u16string TCorvaniteAIHost::SortRangeKeys(const std::u16string& ARangeA1, const std::u16string& AKeysJson,
                                               bool AHasHeader) {
  if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
  std::vector<TCorvaniteAISortKey> keys;
  std::u16string error;
  if (!CorvaniteAIReadSortKeys(AKeysJson, keys, error)) return error;
  std::u16string result = CorvaniteAISortRangeKeys(W(), I(), S(), SS(), ARangeA1, keys, AHasHeader);
  Recalculate();
  InvalidateUI();
  return result;
}

std::u16string TCorvaniteAIHost::InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                                 const std::u16string& AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) {
  const TCorvaniteAIPictureSource source = CorvaniteAIReadPictureSource(ASource);
  if (source == apsFile) return InsertPicture(AData, AAnchorA1, AWidthPx, AHeightPx);
  if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
  // A web address goes through the web policy (every hop checked, private
  // addresses refused), its time-out and the size cap; either way only image bytes enter.
  std::u16string result = source == apsUrl
                              ? CorvaniteAIInsertPictureFromUrl(W(), S(), AData, AAnchorA1, AWidthPx, AHeightPx)
                              : CorvaniteAIInsertPictureFromBase64(W(), S(), AData, AAnchorA1, AWidthPx, AHeightPx);
  MarkModifiedAfter(result);
  InvalidateUI();
  return result;
}

std::u16string TCorvaniteAIHost::PastePicture() {
  if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
  if (!FSheet->Behavior().AllowPaste()) return std::u16string(kAIHostPasteRefused);
  if (std::u16string refused = Ask(u"The assistant wants to paste a picture from the clipboard. Allow it?");
      !refused.empty())
    return refused;
  if (!TryPasteClipboardImage(W(), S(), FSheet->ActiveCol(), FSheet->ActiveRow()))
    return std::u16string(kCorvaniteAINoClipboardImage);
  W()->MarkModified();
  InvalidateUI();
  return std::u16string(kCorvaniteAIPastedPicture);
}

void TCorvaniteAIHost::Recalculate() {
  if (FSheet) FSheet->Recalculate();
}

void TCorvaniteAIHost::InvalidateUI() {
  if (!FSheet) return;
  if (TCorvaniteGridView* view = FSheet->GridView()) {
    view->RefreshAutoRowHeights(true);
    view->InvalidateAll();
  }
}

}  // namespace corvanite
