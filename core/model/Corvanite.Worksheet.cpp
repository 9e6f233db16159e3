#include "Corvanite.Worksheet.h"

#include <algorithm>
#include <atomic>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

uint64_t NextSheetId() noexcept {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

const TCell& EmptyCell() {
  static const TCell cell;
  return cell;
}

std::u16string HyperlinkKey(int32_t ACol, int32_t ARow) { return TCellAddress{ACol, ARow}.ToKey(); }

}  // namespace

TWorksheet::TWorksheet(std::u16string AName)
    : Name(std::move(AName)),
      FId(NextSheetId()),
      FCells(std::make_unique<TCellStore>()),
      FMerges(std::make_unique<TMergedCellList>()),
      FSpills(std::make_unique<TSpillMap>()),
      FArrayFormulas(std::make_unique<TArrayFormulaList>()),
      FSizing(std::make_unique<TRowColSizing>()),
      FTables(std::make_unique<TSheetTableList>()),
      FPivotTables(std::make_unique<TSheetPivotTableList>()),
      FSlicers(std::make_unique<TSheetSlicerList>()),
      FDrawings(std::make_unique<TSheetDrawingList>()),
      FValidations(std::make_unique<TDataValidationList>()),
      FConditionalFormats(std::make_unique<TConditionalFormatList>()),
      FComments(std::make_unique<TCellCommentList>()),
      FAutoFilter(std::make_unique<TSheetAutoFilter>()),
      FPageSetup(std::make_unique<TPageSetup>()),
      FSavedView(std::make_unique<TSheetSavedView>()) {}

// Members go in reverse order: saved view first, cells last.
TWorksheet::~TWorksheet() = default;

uint64_t TWorksheet::ContentVersion() const noexcept { return FContentChanges + FSpills->Changes(); }

void TWorksheet::SetFrozenRows(int32_t AValue) noexcept { FFrozenRows = std::clamp(AValue, 0, kMaxRows - 1); }

void TWorksheet::SetFrozenCols(int32_t AValue) noexcept { FFrozenCols = std::clamp(AValue, 0, kMaxCols - 1); }

void TWorksheet::GuardArrayFormulaWrite(const TCellAddress& AAddress, const TCell& ACell) {
  const TCellRange* range = FArrayFormulas->FindContaining(AAddress.Col, AAddress.Row);
  if (range == nullptr) return;
  if (range->StartCol != AAddress.Col || range->StartRow != AAddress.Row) {
    if (!ACell.Value.IsEmpty()) throw Exception(u"Cannot change part of an array.");
    return;
  }
  if (ACell.Value.Kind != cvkFormula) FArrayFormulas->Remove(AAddress.Col, AAddress.Row);
}

void TWorksheet::SetCell(const TCellAddress& AAddress, const TCell& ACell) {
  if (!AAddress.IsValid() || Kind == skChartSheet) return;
  ++FContentChanges;
  if (!FArrayFormulas->Empty()) GuardArrayFormulaWrite(AAddress, ACell);
  if (!OnChange) {
    FCells->Put(AAddress.Col, AAddress.Row, ACell);
    ExpandCellBounds(AAddress.Col, AAddress.Row);
    return;
  }
  if (const auto* blind = OnChange.target<TCellBlindChangeHandler>()) {
    FCells->Put(AAddress.Col, AAddress.Row, ACell);
    ExpandCellBounds(AAddress.Col, AAddress.Row);
    blind->Notify(blind->Context, this, AAddress);
    return;
  }
  // The old cell is copied only when there is one; an absent cell reads as
  // the shared empty cell.
  const TCellView oldView = FCells->Find(AAddress.Col, AAddress.Row);
  if (oldView) {
    const TCell oldCell = oldView.ToCell();
    FCells->Put(AAddress.Col, AAddress.Row, ACell);
    ExpandCellBounds(AAddress.Col, AAddress.Row);
    OnChange(this, AAddress, oldCell, ACell);
  } else {
    FCells->Put(AAddress.Col, AAddress.Row, ACell);
    ExpandCellBounds(AAddress.Col, AAddress.Row);
    OnChange(this, AAddress, EmptyCell(), ACell);
  }
}

void TWorksheet::SetPlainCell(const TCellAddress& AAddress, TCellValueKind AKind, double ANumber,
                              std::u16string_view AText, int32_t AStyleIndex) {
  ++FContentChanges;
  const auto* blind = OnChange ? OnChange.target<TCellBlindChangeHandler>() : nullptr;
  if (!AAddress.IsValid() || !FArrayFormulas->Empty() || (OnChange && blind == nullptr) ||
      (AKind != cvkNumber && AKind != cvkText && AKind != cvkBoolean)) {
    TCell cell;
    cell.Value.Kind = AKind;
    if (AKind == cvkNumber) cell.Value.Number = ANumber;
    if (AKind == cvkBoolean) cell.Value.BooleanValue = ANumber != 0;
    if (AKind == cvkText) cell.Value.Text.assign(AText);
    cell.StyleIndex = AStyleIndex;
    SetCell(AAddress, cell);
    return;
  }
  if (AKind == cvkNumber)
    FCells->PutNumber(AAddress.Col, AAddress.Row, ANumber, AStyleIndex);
  else if (AKind == cvkText)
    FCells->PutText(AAddress.Col, AAddress.Row, AText, AStyleIndex);
  else
    FCells->PutBoolean(AAddress.Col, AAddress.Row, ANumber != 0, AStyleIndex);
  ExpandCellBounds(AAddress.Col, AAddress.Row);
  if (blind != nullptr) blind->Notify(blind->Context, this, AAddress);
}

void TWorksheet::SetHeldTextCell(const TCellAddress& AAddress, uint32_t AHeld, int32_t AStyleIndex) {
  ++FContentChanges;
  const auto* blind = OnChange ? OnChange.target<TCellBlindChangeHandler>() : nullptr;
  if (!AAddress.IsValid() || !FArrayFormulas->Empty() || (OnChange && blind == nullptr)) {
    SetPlainCell(AAddress, cvkText, 0, FCells->HeldText(AHeld), AStyleIndex);
    return;
  }
  FCells->PutHeldText(AAddress.Col, AAddress.Row, AHeld, AStyleIndex);
  ExpandCellBounds(AAddress.Col, AAddress.Row);
  if (blind != nullptr) blind->Notify(blind->Context, this, AAddress);
}

void TWorksheet::SetPlainRow(int32_t ARow, std::span<const TPlainCell> ACells) {
  ++FContentChanges;
  const auto* blind = OnChange ? OnChange.target<TCellBlindChangeHandler>() : nullptr;
  bool plain = ARow >= 1 && ARow <= kMaxRows && FArrayFormulas->Empty() && (!OnChange || blind != nullptr);
  for (size_t i = 0; plain && i < ACells.size(); ++i) {
    const TPlainCell& c = ACells[i];
    plain = c.Col >= 1 && c.Col <= kMaxCols && (i == 0 || ACells[i - 1].Col < c.Col) &&
            (c.Kind == cvkNumber || c.Kind == cvkText || c.Kind == cvkBoolean);
  }
  if (!plain) {
    for (const TPlainCell& c : ACells) {
      const std::u16string_view text = c.Held != TPlainCell::kNotHeld ? FCells->HeldText(c.Held) : c.Text;
      SetPlainCell(TCellAddress{c.Col, ARow}, c.Kind, c.Number, text, c.StyleIndex);
    }
    return;
  }
  if (ACells.empty()) return;
  FCells->PutPlainRow(ARow, ACells);
  ExpandCellBounds(ACells.back().Col, ARow);
  if (blind != nullptr)
    for (const TPlainCell& c : ACells) blind->Notify(blind->Context, this, TCellAddress{c.Col, ARow});
}

void TWorksheet::ClearCell(const TCellAddress& AAddress) { SetCell(AAddress, TCell::CreateEmpty()); }

namespace {
uint64_t ForgottenResultKey(int32_t ACol, int32_t ARow) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 32) | static_cast<uint32_t>(ACol);
}
}  // namespace

bool TWorksheet::SetCachedResult(int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  ++FContentChanges;
  if (!OnChange) return FCells->SetCachedResult(ACol, ARow, AValue);
  if (const auto* blind = OnChange.target<TCellBlindChangeHandler>()) {
    if (!FCells->SetCachedResult(ACol, ARow, AValue)) return false;
    ExpandUsedBounds(ACol, ARow);
    blind->Notify(blind->Context, this, TCellAddress{ACol, ARow});
    return true;
  }
  const TCellView view = FCells->Find(ACol, ARow);
  if (view.Kind() != cvkFormula) return false;
  // The event's two cells are kept between calls, so a recalculation builds
  // no cell per result; a handler that stores results again gets its own.
  std::unique_ptr<TEventCells> own;
  if (FEventCells == nullptr) FEventCells = std::make_unique<TEventCells>();
  TEventCells* cells = FEventCells.get();
  if (FEventCellsInUse) {
    own = std::make_unique<TEventCells>();
    cells = own.get();
  }
  const bool plain = view.ReadInto(cells->Old, cells->Plain);
  if (plain && cells->Plain) {
    cells->New.StyleIndex = cells->Old.StyleIndex;
    cells->New.Value = cells->Old.Value;
  } else {
    cells->New = cells->Old;
  }
  cells->Plain = plain;
  if (!FForgottenResults.empty()) {
    const auto forgotten = FForgottenResults.find(ForgottenResultKey(ACol, ARow));
    if (forgotten != FForgottenResults.end()) {
      cells->Old.CachedValue = std::move(forgotten->second);
      cells->Old.HasCachedValue = true;
      FForgottenResults.erase(forgotten);
    }
  }
  cells->New.SetCachedResult(AValue);
  FCells->SetCachedResult(view, AValue, ARow);
  ExpandUsedBounds(ACol, ARow);
  const TScopedValue<bool> inUse(FEventCellsInUse, true);
  OnChange(this, TCellAddress{ACol, ARow}, cells->Old, cells->New);
  return true;
}

namespace {
// A handler that sees both cells gets them as SetCachedResult builds them.
[[gnu::noinline]] bool SetCachedNumberWithCells(TWorksheet& ASheet, int32_t ACol, int32_t ARow, double ANumber) {
  return ASheet.SetCachedResult(ACol, ARow, TCellValue::FromNumber(ANumber));
}
}  // namespace

bool TWorksheet::SetCachedNumber(const TCellView& AView, int32_t ACol, int32_t ARow, double ANumber) {
  if (!OnChange) {
    ++FContentChanges;
    return FCells->SetCachedNumber(AView, ANumber, ARow);
  }
  const auto* blind = OnChange.target<TCellBlindChangeHandler>();
  if (blind == nullptr) [[unlikely]]
    return SetCachedNumberWithCells(*this, ACol, ARow, ANumber);
  ++FContentChanges;
  // The record is the view's: its cell was written, so the bounds hold it.
  if (!FCells->SetCachedNumber(AView, ANumber, ARow)) return false;
  blind->Notify(blind->Context, this, TCellAddress{ACol, ARow});
  return true;
}

void TWorksheet::ForgetFormulaResults() {
  ++FContentChanges;
  FForgottenResults.clear();
  // Only events with both cells can report what each result showed; the
  // spills dropped here count among the spill map's changes.
  FForgetReportable = OnChange && OnChange.target<TCellBlindChangeHandler>() == nullptr;
  if (FForgetReportable)
    FCells->ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() == cvkFormula && AView.HasCachedValue())
        FForgottenResults.emplace(ForgottenResultKey(ACol, ARow), AView.CachedValue());
    });
  FCells->ClearFormulaResults();
  if (FSpills->Count() > 0) FSpills->ClearAll();
}

void TWorksheet::EndForgetFormulaResults() {
  if (FForgetReportable && FForgottenResults.empty()) ++FReportedForgets;
  FForgetReportable = false;
  FForgottenResults.clear();
}

void TWorksheet::RecalcUsedBounds() noexcept {
  int32_t maxCol = 0;
  int32_t maxRow = 0;
  FCells->GetBounds(maxCol, maxRow);
  FUsedMaxCol = std::max(1, maxCol);
  FUsedMaxRow = std::max(1, maxRow);
  FCellMaxCol = FUsedMaxCol;
  FCellMaxRow = FUsedMaxRow;
}

void TWorksheet::ExpandCellBounds(int32_t ACol, int32_t ARow) noexcept {
  ExpandUsedBounds(ACol, ARow);
  if (!TCellAddress{ACol, ARow}.IsValid()) return;
  FCellMaxCol = std::max(FCellMaxCol, ACol);
  FCellMaxRow = std::max(FCellMaxRow, ARow);
}

void TWorksheet::ExpandUsedBounds(int32_t ACol, int32_t ARow) noexcept {
  if (!TCellAddress{ACol, ARow}.IsValid()) return;
  FUsedMaxCol = std::max(FUsedMaxCol, ACol);
  FUsedMaxRow = std::max(FUsedMaxRow, ARow);
}

void TWorksheet::SetLocalName(std::u16string_view AName, std::u16string_view AFormula) {
  std::u16string key = TWorkbook::NormalizeDefinedName(AName);
  if (key.empty()) return;
  std::u16string formula = Trim(AFormula);
  if (!formula.empty() && formula[0] != u'=') formula.insert(formula.begin(), u'=');
  std::u16string spelling;
  for (const char16_t c : TrimView(AName))
    if (c != u'$') spelling += c;
  FLocalNameSpellings[key] = std::move(spelling);
  FLocalNames[std::move(key)] = std::move(formula);
}

TSheetDrawing* TWorksheet::SheetChart() const noexcept {
  for (int32_t i = 0; i < FDrawings->Count(); ++i)
    if (TSheetDrawing* drawing = FDrawings->GetItem(i); drawing != nullptr && drawing->Kind == sdkChart) return drawing;
  return nullptr;
}

std::u16string TWorksheet::LocalNameSpelling(std::u16string_view AName) const {
  std::u16string key = TWorkbook::NormalizeDefinedName(AName);
  const auto it = FLocalNameSpellings.find(key);
  return it != FLocalNameSpellings.end() ? it->second : key;
}

bool TWorksheet::FindLocalName(std::u16string_view AName, std::u16string& AFormula) const {
  AFormula.clear();
  if (FLocalNames.empty()) return false;
  const auto it = FLocalNames.find(TWorkbook::NormalizeDefinedName(AName));
  if (it == FLocalNames.end()) return false;
  AFormula = it->second;
  return true;
}

void TWorksheet::SetHyperlink(int32_t ACol, int32_t ARow, const std::u16string& ATarget) {
  if (TrimView(ATarget).empty())
    FHyperlinks.erase(HyperlinkKey(ACol, ARow));
  else
    FHyperlinks[HyperlinkKey(ACol, ARow)] = ATarget;
}

bool TWorksheet::FindHyperlink(int32_t ACol, int32_t ARow, std::u16string& ATarget) const {
  ATarget.clear();
  const auto it = FHyperlinks.find(HyperlinkKey(ACol, ARow));
  if (it == FHyperlinks.end()) return false;
  ATarget = it->second;
  return true;
}

void TWorksheet::ClearHyperlink(int32_t ACol, int32_t ARow) {
  FHyperlinks.erase(HyperlinkKey(ACol, ARow));
  HyperlinkTooltips.erase(HyperlinkKey(ACol, ARow));
  HyperlinkDisplays.erase(HyperlinkKey(ACol, ARow));
}

void TWorksheet::MergeRange(const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  FMerges->Add(TMergedRange::Create(r.StartCol, r.StartRow, r.EndCol, r.EndRow));
}

void TWorksheet::UnmergeAt(int32_t ACol, int32_t ARow) { FMerges->RemoveAt(FMerges->FindContaining(ACol, ARow)); }

bool TWorksheet::GetMergeSpan(int32_t ACol, int32_t ARow, int32_t& ASpanCols, int32_t& ASpanRows) const {
  ASpanCols = 1;
  ASpanRows = 1;
  const int32_t i = FMerges->FindContaining(ACol, ARow);
  if (i < 0) return false;
  const TMergedRange m = FMerges->GetItem(i);
  if (m.StartCol != ACol || m.StartRow != ARow) return false;
  ASpanCols = m.EndCol - m.StartCol + 1;
  ASpanRows = m.EndRow - m.StartRow + 1;
  return ASpanCols > 1 || ASpanRows > 1;
}

void TWorksheet::RefreshTableColumnNames() {
  for (const auto& table : FTables->Items()) {
    if (!table->HasHeaderRow) continue;
    const TCellRange r = table->Ref.Normalize();
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(std::max(0, r.EndCol - r.StartCol + 1)));
    for (int32_t c = r.StartCol; c <= r.EndCol; ++c) {
      const TCellView header = FCells->Find(c, r.StartRow);
      std::u16string name;
      if (!header.RichText().empty()) {
        for (const TRichTextRun& run : header.RichText()) name += run.Text;
      } else {
        name = header.Value().ToDisplayString();
      }
      if (name.empty()) name = u"Column" + IntToText(c - r.StartCol + 1);
      names.push_back(std::move(name));
    }
    table->SetColumnNames(std::move(names));
  }
}

}  // namespace corvanite
