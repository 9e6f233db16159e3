// The assistant host shared by the Qt controls: the 93 operations in the
// interface's order, each through the control's commands or the shared
// sheet actions, followed by its selection, recalculation, modified mark
// and repaint steps.
#include "Corvanite.Qt.AIHost.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.MainThread.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Carries out an assistant's spreadsheet requests against one live Qt control, which is reached
// through FControl and may disappear while the host still exists. A request enters OnUi, which
// moves the work to the main thread, then passes a gate (Allowed, Denied or RequireAllowed) before
// the control or a shared sheet action is called. Outcomes travel in two ways: the early editing
// methods throw on refusal, while the later ones return a text that starts with "Error" when they
// fail. Change bundles the usual sequence of gate, action, recalculation, modified mark and
// repaint, and methods with a different order or an extra question to the user spell the steps out
// themselves. The pointer helpers W, S and SS look nothing up safely on their own, so liveness has
// to be established before they are used.
constexpr std::u16string_view kAIHostGone = u"Error: spreadsheet is gone";
constexpr std::u16string_view kAIHostDeclined = u"Error: the user declined";
constexpr std::u16string_view kAIHostCopyRefused = u"Error: copying is not allowed";
constexpr std::u16string_view kAIHostPasteRefused = u"Error: pasting is not allowed";
constexpr std::u16string_view kAIHostPrintFailed = u"Error: printing was cancelled or failed";
constexpr std::u16string_view kAIHostSheetNotDeleted = u"Error: the sheet was not deleted";

// The pieces one after another (appended: no temporaries of "literal + string").
template <typename... TPieces>
[[nodiscard]] std::u16string AIHostJoin(const TPieces&... APieces) {
  // The fold over the comma operator appends from left to right, so the argument order is the text
  // order: the pieces "Error: not an image file: " and "a.txt" give "Error: not an image file:
  // a.txt".
  std::u16string text;
  (text.append(std::u16string_view(APieces)), ...);
  return text;
}

// After-steps of a change.
constexpr uint8_t kAIHostRecalc = 1;
// The after-steps are separate bits that callers combine with |, so recalculation plus repaint is
// 1 | 4 = 5 and Change tests each bit on its own. A further step would need the next free bit, 8.
constexpr uint8_t kAIHostModified = 2;
constexpr uint8_t kAIHostRepaint = 4;

// Success and failure share one return string, and this prefix is what tells them apart. An action
// text that reports a failure must therefore start with "Error", otherwise the workbook is marked
// modified or the control is told that its sheets changed although nothing happened.
[[nodiscard]] bool AIHostFailed(std::u16string_view AResult) { return AResult.starts_with(u"Error"); }

[[nodiscard]] std::u16string AIHostQuoted(std::u16string_view AText) { return AIHostJoin(u"\"", AText, u"\""); }

// A picture file before it enters the workbook: an image extension, a header
// within the side limit, then a full decode. Empty when it may go on.
[[nodiscard]] std::u16string AIHostCheckPictureFile(const std::u16string& AFilePath) {
  // The checks run from cheap to costly: file name, then header, then a full decode. A file that
  // fails early is refused before its pixels are unpacked into memory.
  const QString path = QString::fromStdU16String(AFilePath);
  const QFileInfo info(path);
  // A missing file is named by the action.
  if (!info.exists()) return {};
  // Only the part after the last dot counts, in lower case, so "photo.old.PNG" gives "png" and
  // passes, while a name without a dot gives an empty suffix and is refused.
  const QString suffix = info.suffix().toLower();
  const bool imageName =
      suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg" || suffix == u"gif" || suffix == u"bmp";
  const std::u16string notImage = AIHostJoin(u"Error: not an image file: ", AFilePath);
  // isFile turns away an existing directory whose name happens to end in an image extension, such
  // as "shots.png".
  if (!info.isFile() || !imageName) return notImage;
  QImageReader reader(path);
  // The extension has only admitted the file so far. From here the reader judges the format by the
  // bytes, so a JPEG named .png is still read as a JPEG.
  reader.setDecideFormatFromContent(true);
  // size() takes the dimensions from the header without decoding the pixels, which lets the side
  // limit be applied before any large buffer is allocated.
  const QSize size = reader.size();
  // A format that cannot be recognised gives an invalid size, and a width or height of zero counts
  // as empty. Both are reported as not being an image.
  if (!size.isValid() || size.isEmpty()) return notImage;
  // The sides are tested separately, so a long thin picture is refused as soon as one side is over
  // the limit, however small its area. A side exactly at the limit passes.
  if (size.width() > kCorvaniteAIMaxPictureSide || size.height() > kCorvaniteAIMaxPictureSide)
    return AIHostJoin(u"Error: picture too large: ", IntToText(size.width()), u" x ", IntToText(size.height()),
                      u" px (at most ", IntToText(kCorvaniteAIMaxPictureSide), u" px a side)");
  // A full decode of the largest allowed picture (four bytes a pixel) stays within the reader's limit.
  reader.setAllocationLimit(kCorvaniteAIMaxPictureSide / 1024 * kCorvaniteAIMaxPictureSide / 1024 * 4 + 1);
  // The decoded image is thrown away; decoding serves as a test that catches a file with a
  // readable header but broken pixel data. The insert action gets the path, not this image.
  if (reader.read().isNull()) return AIHostJoin(u"Error: the picture could not be read: ", AFilePath);
  // An empty text means that there is no objection, the same convention that Denied and Ask
  // follow.
  return {};
}

}  // namespace

// AControl is the adapter, and AHasControl says whether there is a real spreadsheet behind it, so
// the flag decides and not the pointer. AClassName only serves the exception text. The dispatcher
// is set up last, once the host is known to be usable, because OnUi looks it up when an operation
// comes from another thread.
TCorvaniteQtAIHost::TCorvaniteQtAIHost(std::unique_ptr<ICorvaniteAIHostControl> AControl, bool AHasControl,
                                       std::u16string_view AClassName)
    : FControl(std::move(AControl)) {
  if (!AHasControl) throw Exception(AIHostJoin(AClassName, u": spreadsheet is nil"));
  EnsureQtMainThreadDispatcher();
}

TCorvaniteQtAIHost::~TCorvaniteQtAIHost() = default;

// Runs AWork on the main thread and hands its result back to the calling thread. Nested use is
// fine: Change calls Recalculate and InvalidateUI, which enter OnUi again and then run directly
// because they are already on the main thread.
template <typename TWork>
auto TCorvaniteQtAIHost::OnUi(TWork&& AWork) {
  using TResult = decltype(AWork());
  const std::shared_ptr<IMainThreadDispatcher> dispatcher = GetMainThreadDispatcher();
  // Without a dispatcher the work runs on the calling thread. On the main thread it is called
  // directly as well, so an operation does not have to wait for the thread it is occupying.
  if (dispatcher == nullptr || dispatcher->IsMainThread()) return AWork();
  if constexpr (std::is_void_v<TResult>) {
    // The lambda captures by reference and refers to this stack frame, so the code depends on
    // Invoke returning only after the work has run. A dispatcher that merely queued the call would
    // leave dangling references.
    dispatcher->Invoke([&] { AWork(); });
  } else {
    // The optional gives the result a place outside the lambda without requiring TResult to have a
    // default constructor. It is read right after Invoke, so it must have been filled by then.
    std::optional<TResult> result;
    dispatcher->Invoke([&] { result.emplace(AWork()); });
    // The return type is a plain auto and therefore a value, so the move takes the result out of
    // the local optional and no reference to it escapes.
    return std::move(*result);
  }
}

// ---- Gates and after-steps ----

bool TCorvaniteQtAIHost::Allowed(TGate AGate) const {
  // A control that is gone allows nothing, and this test has to come before FControl is asked for
  // anything.
  if (!Alive()) return false;
  const ICorvaniteAIHostControl& c = *FControl;
  const TWorksheet* sheet = c.ActiveSheet();
  // Content needs both a control that permits editing and an active sheet that is not protected.
  // With no active sheet there is no protection to respect, so the control's answer decides alone.
  const bool content = c.CanModifyContent() && (sheet == nullptr || !sheet->Protected);
  switch (AGate) {
    case TGate::Content: return content;
    // The format gate asks the control alone and leaves out the Protected flag used for content. A
    // protected sheet therefore blocks formatting just when CanModifyFormat says so.
    case TGate::Format: return c.CanModifyFormat();
    case TGate::Structure: return c.CanModifyStructure();
    // Inserting and deleting lines build on the content gate and add the control's behavior
    // option. If editing is refused, AllowInsert makes no difference.
    case TGate::InsertLines: return content && c.Behavior().AllowInsert();
    case TGate::DeleteLines: return content && c.Behavior().AllowDelete();
  }
  // Reached just for a value outside the enumeration, which is treated as refused.
  return false;
}

// Gives the reason for a refusal as text, or an empty text when the gate is open. Liveness is
// tested first because Allowed is also false for a control that is gone, and the user would
// otherwise be told that the sheet is read-only.
std::u16string TCorvaniteQtAIHost::Denied(TGate AGate) const {
  if (!Alive()) return std::u16string(kAIHostGone);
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

// The throwing form of Denied, for operations whose return type has no room for an error text.
void TCorvaniteQtAIHost::RequireAllowed(TGate AGate) const {
  const std::u16string denied = Denied(AGate);
  // Cuts off the seven characters of "Error: ", so the exception says "inserting is not allowed"
  // without the prefix. This relies on the texts from Denied starting with exactly that prefix, so
  // a new one must do the same.
  if (!denied.empty()) throw Exception(denied.substr(std::u16string_view(u"Error: ").size()));
}

// Puts a yes/no question to the user and returns an empty text for yes, otherwise the refusal to
// pass on. No is the default button, and closing the dialog without choosing Yes also counts as
// declined.
std::u16string TCorvaniteQtAIHost::Ask(const std::u16string& AQuestion) const {
  const int answer =
      CorvaniteMessageDialog(Utf16ToUtf8(AQuestion), TMsgDlgType::mtConfirmation, kMbYesNo, TMsgDlgBtn::mbNo);
  // Events keep running while the dialog is open, so the spreadsheet may have been closed in the
  // meantime. Liveness is tested again here so that callers can go on using FControl after a yes.
  if (!Alive()) return std::u16string(kAIHostGone);
  return answer == mrYes ? std::u16string() : std::u16string(kAIHostDeclined);
}

// These shorthands ask the control afresh on each call, so they follow a change of sheet or
// workbook. They do not test liveness; callers do that first, through Alive or a gate. SS also
// dereferences the workbook, whereas S may give null.
TWorkbook* TCorvaniteQtAIHost::W() const { return FControl->Workbook(); }
int32_t TCorvaniteQtAIHost::I() const { return FControl->ActiveSheetIndex(); }
TWorksheet* TCorvaniteQtAIHost::S() const { return FControl->ActiveSheet(); }
const TCorvaniteStyleSheet* TCorvaniteQtAIHost::SS() const { return &FControl->Workbook()->StyleSheet(); }

// The common path of an edit that answers with a text. A closed gate returns before AAction is
// called, so a refused edit neither touches the sheet nor causes after-steps.
template <typename TAction>
std::u16string TCorvaniteQtAIHost::Change(TGate AGate, uint8_t AAfter, TAction&& AAction) {
  if (std::u16string denied = Denied(AGate); !denied.empty()) return denied;
  std::u16string result = AAction();
  // Recalculation precedes the repaint so that the view is drawn with the new values. Both run
  // even when the action reports an error; only the modified mark depends on the result.
  if ((AAfter & kAIHostRecalc) != 0) Recalculate();
  if ((AAfter & kAIHostModified) != 0) MarkModifiedAfter(result);
  if ((AAfter & kAIHostRepaint) != 0) InvalidateUI();
  return result;
}

void TCorvaniteQtAIHost::SelectAfter(const std::u16string& ARangeA1) { SelectRangeA1(ARangeA1); }

void TCorvaniteQtAIHost::MarkModifiedAfter(const std::u16string& AResult) {
  // A failed action leaves the modified state as it was. The workbook pointer is tested because
  // this runs after the action, when the control may have no workbook to offer.
  if (!AIHostFailed(AResult) && W() != nullptr) W()->MarkModified();
}

// ---- 1-12: queries ----

TWorkbook* TCorvaniteQtAIHost::GetWorkbook() {
  // The pointer is borrowed from the control and null when that is gone. It is fetched on the main
  // thread, but whatever the caller does with it afterwards is outside the protection of OnUi.
  return OnUi([&] { return Alive() ? W() : nullptr; });
}
TWorksheet* TCorvaniteQtAIHost::GetActiveSheet() {
  return OnUi([&] { return Alive() ? S() : nullptr; });
}
int32_t TCorvaniteQtAIHost::GetActiveSheetIndex() {
  // -1 stands for a control that is gone, which keeps it apart from the first sheet at index 0.
  return OnUi([&] { return Alive() ? I() : -1; });
}
int32_t TCorvaniteQtAIHost::GetSheetCount() {
  return OnUi([&] { return Alive() ? FControl->SheetCount() : 0; });
}

std::u16string TCorvaniteQtAIHost::GetSheetName(int32_t AIndex) {
  return OnUi([&] {
    // The error text comes back in place of a name. An index without a sheet gives an empty string
    // instead, so the two cases can be told apart.
    if (!Alive()) return std::u16string(kAIHostGone);
    const TWorksheet* sheet = W()->GetSheet(AIndex);
    return sheet != nullptr ? sheet->Name : std::u16string();
  });
}

std::u16string TCorvaniteQtAIHost::GetSelectionA1() {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    const TGridSelection* selection = FControl->Selection();
    // Without a selection the answer is "A1", so the caller receives a usable address.
    if (selection == nullptr || !selection->HasSelection()) return std::u16string(u"A1");
    return selection->GetRange().ToA1();
  });
}

std::vector<std::u16string> TCorvaniteQtAIHost::GetNamedRangeNames() {
  return OnUi([&] { return Alive() ? FControl->NamedRanges()->Names() : std::vector<std::u16string>(); });
}

std::u16string TCorvaniteQtAIHost::GetNamedRangeFormula(const std::u16string& AName) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    return FControl->NamedRanges()->GetFormula(AName);
  });
}

bool TCorvaniteQtAIHost::AllowEdit() {
  // The four Allow queries use the same gates as the edits themselves, so the assistant can ask
  // beforehand and get the answer the edit would get at that moment.
  return OnUi([&] { return Allowed(TGate::Content); });
}
bool TCorvaniteQtAIHost::AllowFormat() {
  return OnUi([&] { return Allowed(TGate::Format); });
}
bool TCorvaniteQtAIHost::AllowInsert() {
  return OnUi([&] { return Allowed(TGate::InsertLines); });
}
bool TCorvaniteQtAIHost::AllowDelete() {
  return OnUi([&] { return Allowed(TGate::DeleteLines); });
}

// ---- 13-26: selection, sheets, cells and lines ----

void TCorvaniteQtAIHost::SelectRangeA1(const std::u16string& ARangeA1) {
  return OnUi([&] {
    if (!Alive()) return;
    // Surrounding blanks are trimmed before parsing. Columns and rows count from 1, so a range
    // that starts below 1 is dropped silently and the current selection stays.
    const TCellRange range = TCellRange::FromA1(TrimView(ARangeA1));
    if (range.StartCol < 1 || range.StartRow < 1) return;
    FControl->SelectRange(range);
  });
}

void TCorvaniteQtAIHost::ActivateSheet(int32_t AIndex) {
  return OnUi([&] {
    // Valid indexes run from 0 to SheetCount() - 1; with three sheets, 3 is ignored without an
    // error.
    if (!Alive() || AIndex < 0 || AIndex >= FControl->SheetCount()) return;
    FControl->SetActiveSheetIndex(AIndex);
  });
}

int32_t TCorvaniteQtAIHost::AddSheet(const std::u16string& AName) {
  return OnUi([&] {
    RequireAllowed(TGate::Structure);
    if (!FControl->AddSheet(AName)) throw Exception(u"no sheet was added");
    // The new sheet is taken to be the last one: if there are four sheets after adding, its index
    // is 3. This holds as long as the control appends new sheets.
    return FControl->SheetCount() - 1;
  });
}

void TCorvaniteQtAIHost::RenameSheet(int32_t AIndex, const std::u16string& AName) {
  return OnUi([&] {
    RequireAllowed(TGate::Structure);
    // The control reports a rename it did not carry out with false, and the exception names the
    // requested name in quotes so that stray blanks in it are visible.
    if (!FControl->RenameSheet(AIndex, AName)) throw Exception(AIHostJoin(u"sheet not renamed: ", AIHostQuoted(AName)));
  });
}

void TCorvaniteQtAIHost::SetCells(const std::vector<TCorvaniteAICellWrite>& ACells) {
  return OnUi([&] {
    RequireAllowed(TGate::Content);
    CorvaniteAISetCellsOnSheet(W(), S(), I(), ACells);
  });
}

void TCorvaniteQtAIHost::FormatRange(const std::u16string& ARangeA1, const TCorvaniteAIFormatSpec& ASpec) {
  return OnUi([&] {
    RequireAllowed(TGate::Format);
    CorvaniteAIFormatRangeOnSheet(W(), I(), S(), ARangeA1, ASpec);
    // The formatted range becomes the selection before the repaint, which shows the user where the
    // assistant has worked. The same two steps follow clearing, merging and unmerging.
    SelectAfter(ARangeA1);
    InvalidateUI();
  });
}

void TCorvaniteQtAIHost::ClearRange(const std::u16string& ARangeA1, bool AContents, bool AFormats) {
  return OnUi([&] {
    // The gates depend on what is to be cleared, and both are passed before anything is changed,
    // so a request for contents and formats is not half done. The !Alive() part covers a call with
    // AContents false: on a control that is gone the content gate throws the "spreadsheet is gone"
    // text instead of letting W() be used.
    if (AContents || !Alive()) RequireAllowed(TGate::Content);
    if (AFormats) RequireAllowed(TGate::Format);
    CorvaniteAIClearRangeOnSheet(W(), I(), S(), ARangeA1, AContents, AFormats);
    SelectAfter(ARangeA1);
    InvalidateUI();
  });
}

void TCorvaniteQtAIHost::InsertRows(int32_t AStartRow, int32_t ACount) {
  return OnUi([&] {
    RequireAllowed(TGate::InsertLines);
    // The first flag of ShiftLines chooses rows (true) or columns (false), the second deleting
    // (true) or inserting (false). The four line operations are the four combinations, so swapping
    // the flags would turn inserting rows into deleting columns.
    FControl->ShiftLines(true, false, AStartRow, ACount);
  });
}

void TCorvaniteQtAIHost::InsertColumns(int32_t AStartCol, int32_t ACount) {
  return OnUi([&] {
    RequireAllowed(TGate::InsertLines);
    FControl->ShiftLines(false, false, AStartCol, ACount);
  });
}

void TCorvaniteQtAIHost::DeleteRows(int32_t AStartRow, int32_t ACount) {
  return OnUi([&] {
    RequireAllowed(TGate::DeleteLines);
    FControl->ShiftLines(true, true, AStartRow, ACount);
  });
}

void TCorvaniteQtAIHost::DeleteColumns(int32_t AStartCol, int32_t ACount) {
  return OnUi([&] {
    RequireAllowed(TGate::DeleteLines);
    FControl->ShiftLines(false, true, AStartCol, ACount);
  });
}

void TCorvaniteQtAIHost::MergeRange(const std::u16string& ARangeA1) {
  return OnUi([&] {
    RequireAllowed(TGate::Format);
    // The last argument chooses between merging (true) and unmerging (false). Both count as
    // formatting, so it is the format gate that decides, not the content gate.
    CorvaniteAIMergeRangeOnSheet(S(), ARangeA1, true);
    SelectAfter(ARangeA1);
    InvalidateUI();
  });
}

void TCorvaniteQtAIHost::UnmergeRange(const std::u16string& ARangeA1) {
  return OnUi([&] {
    RequireAllowed(TGate::Format);
    CorvaniteAIMergeRangeOnSheet(S(), ARangeA1, false);
    SelectAfter(ARangeA1);
    InvalidateUI();
  });
}

void TCorvaniteQtAIHost::SetNamedRange(const std::u16string& AName, const std::u16string& AFormula) {
  return OnUi([&] {
    RequireAllowed(TGate::Content);
    // AddOrSet replaces the formula of a name that already exists, so setting a name twice is not
    // an error.
    FControl->NamedRanges()->AddOrSet(AName, AFormula);
  });
}

// ---- 27-41: charts, drawings, sizes, tables, pictures ----

std::u16string TCorvaniteQtAIHost::InsertChart(const std::u16string& ATitle, TSheetChartType AChartType,
                                               const std::u16string& AValuesFormula,
                                               const std::u16string& ACategoriesFormula,
                                               const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                                               bool AIs3D) {
  return OnUi([&] {
    // The chart action is followed by a recalculation, then by the repaint.
    return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint, [&] {
      return CorvaniteAIInsertChartOnSheet(W(), S(), ATitle, AChartType, AValuesFormula, ACategoriesFormula, AAnchorA1,
                                           AWidthCols, AHeightRows, AIs3D);
    });
  });
}

std::u16string TCorvaniteQtAIHost::DescribeCharts() {
  return OnUi([&] { return Alive() ? CorvaniteAIDescribeCharts(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::ListDrawings() {
  return OnUi([&] { return Alive() ? CorvaniteAIListDrawings(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::DescribeDrawingsSummary() {
  return OnUi([&] { return Alive() ? CorvaniteAIDescribeDrawingsSummary(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::DeleteChartAt(int32_t AChartIndex) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIDeleteChartAt(W(), I(), S(), AChartIndex); });
  });
}

std::u16string TCorvaniteQtAIHost::DeleteAllCharts() {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIDeleteAllCharts(W(), I(), S()); });
  });
}

std::u16string TCorvaniteQtAIHost::SetColumnWidths(int32_t AStartCol, int32_t AEndCol, double AWidthChars) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint,
                  [&] { return CorvaniteAISetColumnWidths(W(), I(), S(), AStartCol, AEndCol, AWidthChars); });
  });
}

std::u16string TCorvaniteQtAIHost::SetRowHeights(int32_t AStartRow, int32_t AEndRow, double AHeightPt) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint,
                  [&] { return CorvaniteAISetRowHeights(W(), I(), S(), AStartRow, AEndRow, AHeightPt); });
  });
}

std::u16string TCorvaniteQtAIHost::AutoFitColumns(int32_t AStartCol, int32_t AEndCol) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint,
                  [&] { return CorvaniteAIAutoFitColumns(W(), I(), S(), SS(), AStartCol, AEndCol, 0, 0); });
  });
}

std::u16string TCorvaniteQtAIHost::FreezePanes(int32_t ARows, int32_t ACols) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // Negative counts become 0, which means nothing is frozen in that direction: -1 rows and 2
    // columns give 0 and 2. No gate is asked here, so panes can also be frozen in a read-only
    // control.
    FControl->SetFrozenPanes(std::max(0, ARows), std::max(0, ACols));
    // The counts are read back from the control, so the answer describes what it accepted and not
    // what was requested.
    std::u16string result = CorvaniteAIFreezePanes(S(), FControl->FrozenRows(), FControl->FrozenCols());
    InvalidateUI();
    return result;
  });
}

std::u16string TCorvaniteQtAIHost::ListTables() {
  return OnUi([&] { return Alive() ? CorvaniteAIListTables(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::CreateTable(const std::u16string& AName, const std::u16string& ARangeA1,
                                               bool AHasHeader, bool AShowFilter) {
  return OnUi([&] {
    // The action works on the sheet, and the host then marks the workbook modified if the returned
    // text is not an error.
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                  [&] { return CorvaniteAICreateTable(S(), AName, ARangeA1, AHasHeader, AShowFilter); });
  });
}

std::u16string TCorvaniteQtAIHost::DeleteTable(const std::u16string& AName) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint, [&] { return CorvaniteAIDeleteTable(S(), AName); });
  });
}

std::u16string TCorvaniteQtAIHost::InsertPicture(const std::u16string& AFilePath, const std::u16string& AAnchorA1,
                                                 int32_t AWidthPx, int32_t AHeightPx) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint, [&] {
      // The file is examined inside the action, after the gate, so a refused caller does not cause
      // the disk to be read. A refusal starts with "Error" and so leaves the modified mark alone.
      // A missing file passes this check and is reported by the insert action.
      std::u16string refused = AIHostCheckPictureFile(AFilePath);
      if (!refused.empty()) return refused;
      return CorvaniteAIInsertPicture(W(), S(), AFilePath, AAnchorA1, AWidthPx, AHeightPx);
    });
  });
}

std::u16string TCorvaniteQtAIHost::UpdateChart(int32_t AChartIndex, const std::u16string& ATitle,
                                               const std::u16string& AChartTypeName,
                                               const std::u16string& AValuesFormula,
                                               const std::u16string& ACategoriesFormula,
                                               const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                                               bool AHasTitle, bool AHasType, bool AHasValues, bool AHasCategories,
                                               bool AHasAnchor, bool AHasSize) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] {
      return CorvaniteAIUpdateChart(W(), I(), S(), AChartIndex, ATitle, AChartTypeName, AValuesFormula,
                                    ACategoriesFormula, AAnchorA1, AWidthCols, AHeightRows, AHasTitle, AHasType,
                                    AHasValues, AHasCategories, AHasAnchor, AHasSize);
    });
  });
}

// ---- 42-49: sort, filter, find, view ----

std::u16string TCorvaniteQtAIHost::SortRange(const std::u16string& ARangeA1, int32_t AKeyCol, bool AAscending,
                                             bool AHasHeader) {
  return OnUi([&] {
    // Sorting moves values that formulas elsewhere may refer to, hence the recalculation before
    // the repaint.
    return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint,
                  [&] { return CorvaniteAISortRange(W(), I(), S(), SS(), ARangeA1, AKeyCol, AAscending, AHasHeader); });
  });
}

std::u16string TCorvaniteQtAIHost::FilterColumn(const std::u16string& ARangeA1, int32_t ACol,
                                                const std::u16string& AMatch, bool AContains, bool AMatchCase) {
  return OnUi([&] {
    // Filtering goes through the content gate, unlike hiding rows by number, which goes through
    // the format gate. A protected sheet therefore stops a filter.
    return Change(TGate::Content, kAIHostRepaint,
                  [&] { return CorvaniteAIFilterColumn(S(), SS(), ARangeA1, ACol, AMatch, AContains, AMatchCase); });
  });
}

std::u16string TCorvaniteQtAIHost::ClearRowFilter() {
  return OnUi([&] { return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearRowFilter(S()); }); });
}

std::u16string TCorvaniteQtAIHost::FindCells(const std::u16string& AText, const std::u16string& ARangeA1,
                                             bool AMatchCase, bool ASearchFormulas) {
  return OnUi([&] {
    // Searching changes nothing and so needs just a live control; replacing goes through the
    // content gate.
    if (!Alive()) return std::u16string(kAIHostGone);
    return CorvaniteAIFindCells(S(), SS(), ARangeA1, AText, AMatchCase, ASearchFormulas);
  });
}

std::u16string TCorvaniteQtAIHost::ReplaceCells(const std::u16string& AFind, const std::u16string& AReplace,
                                                const std::u16string& ARangeA1, bool AMatchCase, bool ASearchFormulas) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint, [&] {
      return CorvaniteAIReplaceCells(W(), I(), S(), SS(), AFind, AReplace, ARangeA1, AMatchCase, ASearchFormulas);
    });
  });
}

std::u16string TCorvaniteQtAIHost::SetZoom(int32_t APercent) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    FControl->SetZoom(APercent);
    InvalidateUI();
    // The zoom is read back after setting, so the text gives the percentage now in force even if
    // the control adjusted the requested one.
    return CorvaniteAIZoomText(FControl->Zoom());
  });
}

std::u16string TCorvaniteQtAIHost::SetSheetRtl(bool ARtl) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    FControl->SetSheetRightToLeft(ARtl);
    InvalidateUI();
    return CorvaniteAISheetRtlText(FControl->SheetRightToLeft());
  });
}

std::u16string TCorvaniteQtAIHost::SetViewFlags(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros,
                                                bool AHasGrid, bool AHasHeaders, bool AHasFormulas, bool AHasZeros) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    ICorvaniteAIHostControl& c = *FControl;
    using enum TCorvaniteAIViewFlag;
    // Each value comes with a flag that says whether it was given at all, because false is a
    // meaningful setting. With AHasGrid true, AGridLines false and the other flags off, the grid
    // lines are switched off and the remaining three settings stay.
    if (AHasGrid) c.SetViewFlag(GridLines, AGridLines);
    if (AHasHeaders) c.SetViewFlag(Headers, AHeaders);
    if (AHasFormulas) c.SetViewFlag(Formulas, AFormulas);
    if (AHasZeros) c.SetViewFlag(Zeros, AZeros);
    InvalidateUI();
    // The answer lists the current state of the four settings, including those this call did not
    // touch.
    return CorvaniteAIViewFlagsText(c.ViewFlag(GridLines), c.ViewFlag(Headers), c.ViewFlag(Formulas),
                                    c.ViewFlag(Zeros));
  });
}

// ---- 50-56: sheets and the clipboard ----

std::u16string TCorvaniteQtAIHost::DeleteSheet(int32_t AIndex) {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
    std::u16string message;
    // The check fills message with the reason when it refuses. It has to pass before the next
    // line, which uses the sheet at AIndex without a null test.
    if (!CorvaniteAICheckDeleteSheet(W(), AIndex, message)) return message;
    // The name is copied now because the sheet can no longer be asked for it once it has been
    // removed, and the closing text needs it.
    const std::u16string name = W()->GetSheet(AIndex)->Name;
    const int32_t before = FControl->SheetCount();
    FControl->RemoveSheet(AIndex);
    // Success is judged by the sheet count: if there were three sheets and there are still three,
    // the sheet was not deleted and the caller is told so.
    if (FControl->SheetCount() >= before) return std::u16string(kAIHostSheetNotDeleted);
    InvalidateUI();
    return CorvaniteAIDeletedSheetText(AIndex, name);
  });
}

std::u16string TCorvaniteQtAIHost::MoveSheet(int32_t AFromIndex, int32_t AToIndex) {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
    std::u16string result = CorvaniteAIMoveSheet(W(), AFromIndex, AToIndex);
    if (!AIHostFailed(result)) {
      // The move was made directly in the workbook, so the control has to be told before it
      // repaints. After an error the order is unchanged and both steps are skipped.
      FControl->SheetsChanged();
      InvalidateUI();
    }
    return result;
  });
}

std::u16string TCorvaniteQtAIHost::DuplicateSheet(int32_t AIndex, const std::u16string& ANewName) {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Structure); !denied.empty()) return denied;
    std::u16string result = CorvaniteAIDuplicateSheet(W(), AIndex, ANewName);
    // As with moving, the copy is made in the workbook behind the control's back, so the control
    // learns of it here, provided that it succeeded.
    if (!AIHostFailed(result)) {
      FControl->SheetsChanged();
      InvalidateUI();
    }
    return result;
  });
}

std::u16string TCorvaniteQtAIHost::CopyRange(const std::u16string& ARangeA1) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // The fixed refusal comes before the question, so the user is not asked to approve something
    // the control would not permit anyway.
    if (!FControl->Behavior().AllowCopy()) return std::u16string(kAIHostCopyRefused);
    if (std::u16string refused =
            Ask(AIHostJoin(u"The assistant wants to copy ", ARangeA1, u" to the clipboard. Allow it?"));
        !refused.empty())
      return refused;
    // CopySelection takes no range and works on the current selection, so the range is selected
    // first. This happens after consent, which leaves the user's selection in place when the
    // answer is no.
    SelectAfter(ARangeA1);
    FControl->CopySelection();
    return CorvaniteAICopiedText(ARangeA1);
  });
}

std::u16string TCorvaniteQtAIHost::CutRange(const std::u16string& ARangeA1) {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
    // A cut removes cells and also places them on the clipboard, so it needs both the content gate
    // and the permission to copy.
    if (!FControl->Behavior().AllowCopy()) return std::u16string(kAIHostCopyRefused);
    if (std::u16string refused =
            Ask(AIHostJoin(u"The assistant wants to cut ", ARangeA1, u" to the clipboard. Allow it?"));
        !refused.empty())
      return refused;
    SelectAfter(ARangeA1);
    FControl->CutSelection();
    InvalidateUI();
    return CorvaniteAICutText(ARangeA1);
  });
}

std::u16string TCorvaniteQtAIHost::Paste(const std::u16string& AMode) {
  return OnUi([&] {
    // The mode is read before the gate because it decides which gate applies: pasting formats
    // alone needs the format gate, any other kind the content gate.
    const TCorvaniteAIPasteMode mode = CorvaniteAIReadPasteMode(AMode);
    if (std::u16string denied = Denied(mode.Kind == apkFormats ? TGate::Format : TGate::Content); !denied.empty())
      return denied;
    if (!FControl->Behavior().AllowPaste()) return std::u16string(kAIHostPasteRefused);
    if (std::u16string refused = Ask(u"The assistant wants to paste from the clipboard. Allow it?"); !refused.empty())
      return refused;
    FControl->Paste(mode.Kind);
    InvalidateUI();
    return mode.ResultText();
  });
}

std::u16string TCorvaniteQtAIHost::FillRange(const std::u16string& ARangeA1, const std::u16string& ADirection) {
  return OnUi([&] {
    // Filled cells can hold formulas or feed others, so the values are recalculated before the
    // view is repainted.
    return Change(TGate::Content, kAIHostRecalc | kAIHostRepaint,
                  [&] { return CorvaniteAIFillRange(W(), I(), S(), ARangeA1, ADirection); });
  });
}

// ---- 57-65: lines, outlines, validations, links ----

std::u16string TCorvaniteQtAIHost::HideRows(int32_t AStartRow, int32_t AEndRow, bool AHidden) {
  return OnUi([&] {
    // Row and column visibility and outline levels count as formatting, so they stay possible on a
    // sheet whose protection blocks content, as long as the control permits formatting.
    return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIHideRows(S(), AStartRow, AEndRow, AHidden); });
  });
}

std::u16string TCorvaniteQtAIHost::HideColumns(int32_t AStartCol, int32_t AEndCol, bool AHidden) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIHideCols(S(), AStartCol, AEndCol, AHidden); });
  });
}

std::u16string TCorvaniteQtAIHost::SetOutlineLevel(bool AIsRows, int32_t AStart, int32_t AEnd, int32_t ALevel) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint,
                  [&] { return CorvaniteAISetOutlineLevel(S(), AIsRows, AStart, AEnd, ALevel); });
  });
}

std::u16string TCorvaniteQtAIHost::ShowOutlineLevel(bool AIsRows, int32_t ALevel) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIShowOutlineLevel(S(), AIsRows, ALevel); });
  });
}

std::u16string TCorvaniteQtAIHost::ListValidations() {
  return OnUi([&] { return Alive() ? CorvaniteAIListValidations(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::SetListValidation(const std::u16string& ARangeA1,
                                                     const std::u16string& AListOrFormula,
                                                     const std::u16string& APrompt, const std::u16string& AError) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                  [&] { return CorvaniteAISetListValidation(S(), ARangeA1, AListOrFormula, APrompt, AError); });
  });
}

std::u16string TCorvaniteQtAIHost::ClearValidations(const std::u16string& ARangeA1) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                  [&] { return CorvaniteAIClearValidations(S(), ARangeA1); });
  });
}

std::u16string TCorvaniteQtAIHost::SetHyperlink(const std::u16string& AAddress, const std::u16string& ATarget) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                  [&] { return CorvaniteAISetHyperlink(S(), AAddress, ATarget); });
  });
}

std::u16string TCorvaniteQtAIHost::ClearHyperlink(const std::u16string& AAddress) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostModified | kAIHostRepaint,
                  [&] { return CorvaniteAIClearHyperlink(S(), AAddress); });
  });
}

// ---- 66-74: printing, names, history, protection, evaluation ----

std::u16string TCorvaniteQtAIHost::PrintPreview() {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    (void)FControl->PrintPreview();
    return std::u16string(kCorvaniteAIOpenedPreview);
  });
}

std::u16string TCorvaniteQtAIHost::PrintSheet(bool AShowDialog) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // Printing leaves the document unchanged and passes no edit gate, but the user is asked each
    // time. The sheet name in the question is empty if there is no active sheet.
    if (std::u16string refused = Ask(AIHostJoin(u"The assistant wants to print the sheet ",
                                                AIHostQuoted(S() ? S()->Name : u""), u". Allow it?"));
        !refused.empty())
      return refused;
    // Print answers with a plain false, so a cancelled dialog and a failed print job cannot be
    // told apart and share one text.
    if (!FControl->Print(AShowDialog)) return std::u16string(kAIHostPrintFailed);
    return std::u16string(kCorvaniteAIPrintStarted);
  });
}

std::u16string TCorvaniteQtAIHost::SetPrintArea(const std::u16string& ARangeA1, bool AClear) {
  return OnUi([&] {
    // The print area is stored with the sheet, so the workbook is marked modified on success; no
    // repaint is requested.
    return Change(TGate::Format, kAIHostModified, [&] { return CorvaniteAISetPrintArea(S(), ARangeA1, AClear); });
  });
}

std::u16string TCorvaniteQtAIHost::ListNamedRanges() {
  // The shared function is given the host itself. Calls it makes back into the host run directly,
  // as OnUi finds itself on the main thread already.
  return OnUi([&] { return Alive() ? CorvaniteAIListNamedRanges(this) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::DeleteNamedRange(const std::u16string& AName) {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
    TCorvaniteNamedRanges& names = *FControl->NamedRanges();
    // The name is looked up first so that an unknown one is reported as not found instead of as
    // deleted.
    if (!names.Contains(AName)) return CorvaniteAINamedRangeNotFoundText(AName);
    names.Remove(AName);
    return CorvaniteAIDeletedNamedRangeText(AName);
  });
}

std::u16string TCorvaniteQtAIHost::UndoEdit() {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // An empty history is reported before the read-only refusal, so a read-only control with
    // nothing to undo answers "nothing to undo".
    if (!FControl->CanUndo()) return std::u16string(kCorvaniteAINothingToUndo);
    // The history is the workbook's: a read-only control refuses it, sheet protection does not.
    if (!FControl->CanModifyContent()) return Denied(TGate::Content);
    FControl->Undo();
    InvalidateUI();
    return std::u16string(kCorvaniteAIUndid);
  });
}

std::u16string TCorvaniteQtAIHost::RedoEdit() {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    if (!FControl->CanRedo()) return std::u16string(kCorvaniteAINothingToRedo);
    // Denied is sure to return a text here: the content gate includes CanModifyContent, which has
    // just answered false. On a merely protected sheet this test passes and the redo goes ahead.
    if (!FControl->CanModifyContent()) return Denied(TGate::Content);
    FControl->Redo();
    InvalidateUI();
    return std::u16string(kCorvaniteAIRedid);
  });
}

std::u16string TCorvaniteQtAIHost::ProtectSheet(bool AProtect) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // Protecting narrows what the assistant may do and happens at once. Unprotecting opens the
    // content gate again, so it needs the user's consent first.
    if (AProtect) {
      FControl->SetProtected(true);
      return std::u16string(kCorvaniteAISheetProtected);
    }
    if (std::u16string refused = Ask(AIHostJoin(u"The assistant wants to remove the protection of the sheet ",
                                                AIHostQuoted(S() ? S()->Name : u""), u". Allow it?"));
        !refused.empty())
      return refused;
    FControl->SetProtected(false);
    return std::u16string(kCorvaniteAISheetUnprotected);
  });
}

std::u16string TCorvaniteQtAIHost::EvaluateFormula(const std::u16string& AFormula) {
  return OnUi([&] {
    if (!Alive()) return std::u16string(kAIHostGone);
    // The active sheet's index goes along with the formula as its context, so the same formula can
    // give a different result after another sheet is activated.
    return CorvaniteAIEvaluateFormulaText(FControl->Evaluator(), I(), AFormula);
  });
}

// ---- 75-88: errors, pictures, legends, conditional formats, comments, filters ----

std::u16string TCorvaniteQtAIHost::ListFormulaErrors(const std::u16string& ARangeA1) {
  return OnUi(
      [&] { return Alive() ? CorvaniteAIListFormulaErrors(S(), SS(), ARangeA1) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::ListPictures() {
  return OnUi([&] { return Alive() ? CorvaniteAIListPictures(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::DeletePicture(int32_t APictureIndex) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint,
                  [&] { return CorvaniteAIDeletePicture(W(), I(), S(), APictureIndex); });
  });
}

std::u16string TCorvaniteQtAIHost::SetChartLegend(int32_t AChartIndex, bool AShow, const std::u16string& APosName,
                                                  bool AHasShow, bool AHasPos) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] {
      return CorvaniteAISetChartLegend(W(), I(), S(), AChartIndex, AShow, APosName, AHasShow, AHasPos);
    });
  });
}

std::u16string TCorvaniteQtAIHost::AddConditionalFormat(const std::u16string& ARangeA1, const std::u16string& AOperator,
                                                        const std::u16string& AFormula1,
                                                        const std::u16string& AFormula2,
                                                        const std::u16string& AFillColor,
                                                        const std::u16string& AFontColor, bool ABold, bool AHasBold) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint, [&] {
      return CorvaniteAIAddConditionalFormat(S(), ARangeA1, AOperator, AFormula1, AFormula2, AFillColor, AFontColor,
                                             ABold, AHasBold);
    });
  });
}

std::u16string TCorvaniteQtAIHost::ClearConditionalFormats(const std::u16string& ARangeA1) {
  return OnUi([&] {
    return Change(TGate::Format, kAIHostRepaint, [&] { return CorvaniteAIClearConditionalFormats(S(), ARangeA1); });
  });
}

std::u16string TCorvaniteQtAIHost::ListConditionalFormats() {
  return OnUi([&] { return Alive() ? CorvaniteAIListConditionalFormats(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::SetCellComment(const std::u16string& AAddress, const std::u16string& AText,
                                                  const std::u16string& AAuthor) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAISetComment(S(), AAddress, AText, AAuthor); });
  });
}

std::u16string TCorvaniteQtAIHost::GetCellComment(const std::u16string& AAddress) {
  return OnUi([&] { return Alive() ? CorvaniteAIGetComment(S(), AAddress) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::ClearCellComment(const std::u16string& AAddress) {
  return OnUi(
      [&] { return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearComment(S(), AAddress); }); });
}

std::u16string TCorvaniteQtAIHost::ListCellComments() {
  return OnUi([&] { return Alive() ? CorvaniteAIListComments(S()) : std::u16string(kAIHostGone); });
}

std::u16string TCorvaniteQtAIHost::SetAutoFilter(const std::u16string& ARangeA1) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAISetAutoFilter(S(), SS(), ARangeA1); });
  });
}

std::u16string TCorvaniteQtAIHost::ClearAutoFilter() {
  return OnUi([&] { return Change(TGate::Content, kAIHostRepaint, [&] { return CorvaniteAIClearAutoFilter(S()); }); });
}

std::u16string TCorvaniteQtAIHost::SetAutoFilterColumn(int32_t ACol, const std::u16string& AMatch,
                                                       const std::u16string& AValuesCsv, bool AContains,
                                                       bool AMatchCase) {
  return OnUi([&] {
    return Change(TGate::Content, kAIHostRepaint, [&] {
      return CorvaniteAISetAutoFilterColumn(S(), SS(), ACol, AMatch, AValuesCsv, AContains, AMatchCase);
    });
  });
}

// ---- 89-93: keyed sort, pictures from anywhere, recalculation, repaint ----

std::u16string TCorvaniteQtAIHost::SortRangeKeys(const std::u16string& ARangeA1, const std::u16string& AKeysJson,
                                                 bool AHasHeader) {
  return OnUi([&] {
    // The steps are written out instead of using Change because unreadable keys must return early:
    // nothing has been sorted then, so there is nothing to recalculate or repaint.
    if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
    std::vector<TCorvaniteAISortKey> keys;
    std::u16string error;
    if (!CorvaniteAIReadSortKeys(AKeysJson, keys, error)) return error;
    std::u16string result = CorvaniteAISortRangeKeys(W(), I(), S(), SS(), ARangeA1, keys, AHasHeader);
    Recalculate();
    InvalidateUI();
    return result;
  });
}

std::u16string TCorvaniteQtAIHost::InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                                   const std::u16string& AAnchorA1, int32_t AWidthPx,
                                                   int32_t AHeightPx) {
  return OnUi([&] {
    const TCorvaniteAIPictureSource source = CorvaniteAIReadPictureSource(ASource);
    // A file path is handed to InsertPicture, which brings its own gate, file checks and
    // after-steps. Returning here keeps those steps from running twice.
    if (source == apsFile) return InsertPicture(AData, AAnchorA1, AWidthPx, AHeightPx);
    if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
    // A web address goes through the web policy (every hop checked, private
    // addresses refused), its time-out and the size cap; either way only image bytes enter.
    std::u16string result = source == apsUrl
                                ? CorvaniteAIInsertPictureFromUrl(W(), S(), AData, AAnchorA1, AWidthPx, AHeightPx)
                                : CorvaniteAIInsertPictureFromBase64(W(), S(), AData, AAnchorA1, AWidthPx, AHeightPx);
    // InsertPicture is not involved on this path, so the mark and the repaint are done here. The
    // mark is skipped for an error text.
    MarkModifiedAfter(result);
    InvalidateUI();
    return result;
  });
}

std::u16string TCorvaniteQtAIHost::PastePicture() {
  return OnUi([&] {
    if (std::u16string denied = Denied(TGate::Content); !denied.empty()) return denied;
    if (!FControl->Behavior().AllowPaste()) return std::u16string(kAIHostPasteRefused);
    if (std::u16string refused = Ask(u"The assistant wants to paste a picture from the clipboard. Allow it?");
        !refused.empty())
      return refused;
    // The picture goes to the active cell, with the column passed before the row. False is
    // answered with the "no clipboard image" text, and the workbook is not marked modified.
    if (!FControl->PasteClipboardPicture(FControl->ActiveCol(), FControl->ActiveRow()))
      return std::u16string(kCorvaniteAINoClipboardImage);
    W()->MarkModified();
    InvalidateUI();
    return std::u16string(kCorvaniteAIPastedPicture);
  });
}

void TCorvaniteQtAIHost::Recalculate() {
  return OnUi([&] {
    // Liveness is tested again because this also runs as an after-step, when the action may have
    // outlived the control. A call on a control that is gone does nothing.
    if (Alive()) FControl->Recalculate();
  });
}

void TCorvaniteQtAIHost::InvalidateUI() {
  return OnUi([&] {
    if (Alive()) FControl->RefreshView();
  });
}

}  // namespace corvanite
