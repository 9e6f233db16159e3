// Row and column shift and move commands. Instead of a copy of the whole
// sheet and of every formula, a step keeps what the inverse operation cannot
// give back: the sheet's lesser parts as copies, the cells the change drops,
// and the few formula texts whose inverse rewrite would differ. Undo runs the
// inverse cell shift (or move) and the inverse formula rewrite, then writes
// the kept state back.
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Structure.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// One row or column change as the workbook carries it out: the guards and
// clamps of its forward operation, the index mapping, and the inverse.
struct TEditPlan {
  bool IsRows = true;
  bool IsMove = false;
  int32_t Start = 0;
  int32_t Delta = 0;       // shift: > 0 inserts, < 0 deletes
  int32_t Count = 0;       // move: the block's length
  int32_t FinalStart = 0;  // move: where the block lands
  int32_t Limit = 0;
  // Table columns the change deletes: structured references to them become "#REF!".
  std::vector<std::pair<std::u16string, std::u16string>> LostTableColumns;

  // False when the forward operation would change nothing.
  bool Make(bool AIsRows, bool AIsMove, int32_t AStart, int32_t ACount, int32_t ADelta, int32_t ADestBefore) {
    IsRows = AIsRows;
    IsMove = AIsMove;
    Start = AStart;
    Limit = AIsRows ? kMaxRows : kMaxCols;
    if (AIsMove) {
      if (!NormalizeMoveDest(AStart, ACount, ADestBefore, FinalStart)) return false;
      if (AStart > Limit || FinalStart > Limit) return false;
      Count = std::min(ACount, Limit);
      return true;
    }
    if (ACount < 1 || AStart < 1 || AStart > Limit) return false;
    Delta = static_cast<int32_t>(std::clamp<int64_t>(ADelta, -Limit, Limit));
    return true;
  }

  // Where an index goes; false when the change drops what stands there.
  bool Map(int32_t AIndex, int32_t& ATo) const noexcept {
    if (IsMove) {
      ATo = MoveIndex(AIndex, Start, Count, FinalStart);
    } else {
      bool deleted = false;
      ATo = ShiftIndex(AIndex, Start, Delta, deleted);
      if (deleted) return false;
    }
    return ATo >= 1 && ATo <= Limit;
  }

  [[nodiscard]] std::u16string Forward(const std::u16string& AFormula, std::u16string_view ATarget,
                                       bool AOnTarget) const {
    const TShiftAxis axis = IsRows ? saRows : saColumns;
    if (IsMove) return AdjustFormulaForMove(AFormula, ATarget, AOnTarget, axis, Start, Count, FinalStart);
    std::u16string out = AdjustFormula(AFormula, ATarget, AOnTarget, axis, Start, Delta);
    for (const auto& [table, column] : LostTableColumns) {
      bool changed = false;
      std::u16string removed = RemoveTableColumnInFormula(out, table, column, changed);
      if (changed) out = std::move(removed);
    }
    return out;
  }

  [[nodiscard]] std::u16string Inverse(const std::u16string& AFormula, std::u16string_view ATarget,
                                       bool AOnTarget) const {
    const TShiftAxis axis = IsRows ? saRows : saColumns;
    if (IsMove) return AdjustFormulaForMove(AFormula, ATarget, AOnTarget, axis, FinalStart, Count, Start);
    return AdjustFormula(AFormula, ATarget, AOnTarget, axis, Start, -Delta);
  }

  // The sheet's side of the inverse; the formulas are left to the caller.
  void InverseOnSheet(TWorksheet& ASheet) const {
    if (IsMove)
      ASheet.DoMove(IsRows, FinalStart, Count, Start < FinalStart ? Start : Start + Count);
    else
      ASheet.DoShift(IsRows, Start, -Delta);
  }
};

uint64_t CellKey(int32_t ACol, int32_t ARow) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 16) | static_cast<uint32_t>(ACol);
}

// Restores a list of owned objects from copies: in place when the counts
// agree (holders of the objects keep valid pointers), else rebuilt.
template <typename TList, typename TItem>
void RestoreOwnedList(TList& AList, const std::vector<std::unique_ptr<TItem>>& ACopies) {
  if (AList.Count() == static_cast<int32_t>(ACopies.size())) {
    for (size_t i = 0; i < ACopies.size(); ++i) *AList.Items()[i] = *ACopies[i];
    return;
  }
  AList.Clear();
  for (const auto& item : ACopies) AList.Add(std::make_unique<TItem>(*item));
}

template <typename TItem>
std::vector<std::unique_ptr<TItem>> CopyOwnedList(const std::vector<std::unique_ptr<TItem>>& AItems) {
  std::vector<std::unique_ptr<TItem>> copies;
  copies.reserve(AItems.size());
  for (const auto& item : AItems) copies.push_back(std::make_unique<TItem>(*item));
  return copies;
}

struct TChartFormulas {
  std::vector<TSheetChartSeries> Series;
  std::vector<TSheetChartSubplot> Subplots;
  std::vector<uint8_t> ChartXml;  // the kept chart part, which a series change drops

  static TChartFormulas Of(const TSheetDrawing& ADrawing) {
    return TChartFormulas{ADrawing.Series(), ADrawing.Subplots(), ADrawing.ChartSpaceXml()};
  }
  [[nodiscard]] bool SameAs(const TSheetDrawing& ADrawing) const {
    return Series == ADrawing.Series() && Subplots == ADrawing.Subplots();
  }
  void ApplyTo(TSheetDrawing& ADrawing) const {
    ADrawing.SetSeries(Series);
    ADrawing.SetSubplots(Subplots);
    if (!ChartXml.empty()) ADrawing.SetChartSpaceXml(ChartXml);
  }
};

}  // namespace

class TStructureUndoState {
 public:
  // Before the first forward run; false for an invalid sheet.
  bool Capture(TWorkbook& ABook, int32_t ASheetIndex, bool AIsRows, bool AIsMove, int32_t AStart, int32_t ACount,
               int32_t ADelta, int32_t ADestBefore);
  // Right after the first forward run: keeps of the drawings only what changed.
  void AfterFirstForward(TWorkbook& ABook, int32_t ASheetIndex);
  void Restore(TWorkbook& ABook, int32_t ASheetIndex) const;

 private:
  void CaptureParts(const TWorksheet& ASheet);
  void CaptureCells(const TWorkbook& ABook, int32_t ASheetIndex);
  void RestoreParts(TWorksheet& ASheet) const;
  void RestoreFormulas(TWorkbook& ABook, int32_t ASheetIndex) const;
  void RestoreDrawings(TWorkbook& ABook, int32_t ASheetIndex) const;

  bool FActive = false;  // the forward operation changes something
  TEditPlan FPlan;

  // The sheet's parts, as copies.
  TMergedCellList FMerges;
  TSpillMap FSpills;
  TArrayFormulaList FArrayFormulas;
  TRowColSizing FSizing;  // outline summary flags and automatic heights included
  std::vector<std::unique_ptr<TSheetTable>> FTables;
  std::vector<std::unique_ptr<TPivotTable>> FPivots;
  std::vector<std::unique_ptr<TSheetSlicer>> FSlicers;
  TDataValidationList FValidations;
  TConditionalFormatList FConditionalFormats;
  std::vector<TIgnoredErrors> FIgnoredErrors;
  TCellCommentList FComments;
  bool FFilterActive = false;
  TCellRange FFilterRange;
  std::vector<TAutoFilterColumn> FFilterColumns;
  TPageSetup FPageSetup;
  std::map<std::u16string, std::u16string> FHyperlinks;
  std::map<std::u16string, std::u16string> FHyperlinkTooltips;
  std::map<std::u16string, std::u16string> FHyperlinkDisplays;
  int32_t FFrozenRows = 0;
  int32_t FFrozenCols = 0;
  int32_t FUsedMaxCol = 1;
  int32_t FUsedMaxRow = 1;

  // Cells the forward operation drops, at their places before it.
  std::vector<TCellSnapshot> FDroppedCells;
  // Per sheet index, formula texts (by the cell's place before the change)
  // that the inverse rewrite would not give back.
  std::vector<std::unordered_map<uint64_t, std::u16string>> FExplicitFormulas;
  std::map<std::u16string, std::u16string> FNames;
  std::map<std::u16string, std::u16string> FNameSpellings;  // by key, as each name was defined
  std::vector<std::pair<int32_t, std::map<std::u16string, std::u16string>>> FLocalNames;  // per sheet index
  // Validation lists of the other sheets (their formulas are rewritten too).
  std::vector<std::pair<int32_t, TDataValidationList>> FOtherValidations;
  // And their conditional formats.
  std::vector<std::pair<int32_t, TConditionalFormatList>> FOtherConditionalFormats;
  // Sparkline groups of every sheet that has some (their ranges are rewritten too).
  std::vector<std::pair<int32_t, std::vector<TSparklineGroup>>> FSparklines;

  // The sheet's drawings by their index before the change: survivors keep
  // their anchor, drawings the change removed a whole copy.
  struct TDrawingSlot {
    TDrawingAnchor Anchor;
    std::unique_ptr<TSheetDrawing> Removed;  // null for a survivor
  };
  std::vector<TDrawingSlot> FDrawings;
  struct TChartSnap {
    int32_t SheetIndex = 0;
    int32_t DrawingIndex = 0;  // before the change
    TChartFormulas Formulas;
  };
  std::vector<TChartSnap> FCharts;  // series whose formulas the change rewrote

  // Taken before the first run, dropped after it.
  struct TDrawingProbe {
    const TSheetDrawing* Drawing = nullptr;
    TChartFormulas Formulas;
  };
  std::vector<std::vector<TDrawingProbe>> FProbes;
  std::vector<std::unique_ptr<TSheetDrawing>> FDrawingCopies;
};

bool TStructureUndoState::Capture(TWorkbook& ABook, int32_t ASheetIndex, bool AIsRows, bool AIsMove, int32_t AStart,
                                  int32_t ACount, int32_t ADelta, int32_t ADestBefore) {
  const TWorksheet* sheet = ABook.GetSheet(ASheetIndex);
  if (ASheetIndex < 0 || sheet == nullptr) return false;
  FActive = FPlan.Make(AIsRows, AIsMove, AStart, ACount, ADelta, ADestBefore);
  if (!FActive) return true;
  if (!AIsMove) FPlan.LostTableColumns = ABook.TableColumnsLostByShift(ASheetIndex, AIsRows, AStart, FPlan.Delta);
  CaptureParts(*sheet);
  CaptureCells(ABook, ASheetIndex);
  FNames = ABook.NamedFormulas();
  for (const auto& [key, formula] : FNames) FNameSpellings[key] = ABook.DefinedNameSpelling(key);
  FProbes.resize(ABook.Sheets().size());
  for (int32_t s = 0; s < ABook.SheetCount(); ++s) {
    const TWorksheet& other = *ABook.GetSheet(s);
    if (!other.LocalNames().empty()) FLocalNames.emplace_back(s, other.LocalNames());
    if (s != ASheetIndex && !other.Validations().Rules().empty())
      FOtherValidations.emplace_back(s, other.Validations());
    if (s != ASheetIndex && other.ConditionalFormats().Count() > 0)
      FOtherConditionalFormats.emplace_back(s, other.ConditionalFormats());
    if (!other.SparklineGroups.empty()) FSparklines.emplace_back(s, other.SparklineGroups);
    const TSheetDrawingList& list = other.Drawings();
    for (int32_t d = 0; d < list.Count(); ++d) {
      const TSheetDrawing* drawing = list.GetItem(d);
      if (!drawing->Series().empty() || !drawing->Subplots().empty())
        FProbes[static_cast<size_t>(s)].push_back(TDrawingProbe{drawing, TChartFormulas::Of(*drawing)});
      else
        FProbes[static_cast<size_t>(s)].push_back(TDrawingProbe{drawing, {}});
      if (s == ASheetIndex) FDrawingCopies.push_back(drawing->Clone());
    }
  }
  return true;
}

void TStructureUndoState::CaptureParts(const TWorksheet& ASheet) {
  FMerges = ASheet.Merges();
  FSpills = ASheet.Spills();
  FArrayFormulas = ASheet.ArrayFormulas();
  FSizing = ASheet.Sizing();
  FTables = CopyOwnedList(ASheet.Tables().Items());
  FPivots = CopyOwnedList(ASheet.PivotTables().Items());
  FSlicers = CopyOwnedList(ASheet.Slicers().Items());
  FValidations = ASheet.Validations();
  FConditionalFormats = ASheet.ConditionalFormats();
  FIgnoredErrors = ASheet.IgnoredErrors;
  FComments = ASheet.Comments();
  ASheet.AutoFilter().CopyState(FFilterActive, FFilterRange, FFilterColumns);
  FPageSetup = ASheet.PageSetup();
  FHyperlinks = ASheet.Hyperlinks();
  FHyperlinkTooltips = ASheet.HyperlinkTooltips;
  FHyperlinkDisplays = ASheet.HyperlinkDisplays;
  FFrozenRows = ASheet.FrozenRows();
  FFrozenCols = ASheet.FrozenCols();
  FUsedMaxCol = ASheet.UsedMaxCol();
  FUsedMaxRow = ASheet.UsedMaxRow();
}

void TStructureUndoState::CaptureCells(const TWorkbook& ABook, int32_t ASheetIndex) {
  const TWorksheet& sheet = *ABook.GetSheet(ASheetIndex);
  const TCellStore& cells = sheet.Cells();
  const TEditPlan& plan = FPlan;
  const auto keep = [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    FDroppedCells.push_back(TCellSnapshot{TCellAddress{ACol, ARow}, AView.ToCell()});
    return true;
  };
  // The indexes the change drops, as one span of the axis (none when empty).
  int32_t lo = 1;
  int32_t hi = 0;
  bool scanAll = false;
  if (plan.IsMove) {
    scanAll = static_cast<int64_t>(std::max(plan.Start, plan.FinalStart)) + plan.Count - 1 > plan.Limit;
  } else if (plan.Delta < 0) {
    lo = plan.Start;
    hi = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(plan.Start) - plan.Delta - 1, plan.Limit));
  } else {
    lo = std::max(plan.Start, plan.Limit - plan.Delta + 1);  // pushed beyond the sheet
    hi = plan.Limit;
  }
  if (scanAll) {
    cells.ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      int32_t to = 0;
      if (!plan.Map(plan.IsRows ? ARow : ACol, to)) keep(ACol, ARow, AView);
    });
  } else if (lo <= hi) {
    if (plan.IsRows)
      cells.ForEachInRect(lo, hi, 1, kMaxCols, keep);
    else
      cells.ForEachInRect(1, kMaxRows, lo, hi, keep);
  }

  // Formula texts: the inverse rewrite must give back what stood before.
  const std::u16string target = sheet.Name;
  FExplicitFormulas.resize(ABook.Sheets().size());
  for (int32_t s = 0; s < ABook.SheetCount(); ++s) {
    const TWorksheet& other = *ABook.GetSheet(s);
    const bool onTarget = SameTextAscii(other.Name, target);
    auto& explicitTexts = FExplicitFormulas[static_cast<size_t>(s)];
    other.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkFormula) return;
      const std::u16string& formula = AView.Formula();
      if (formula.empty()) return;
      int32_t to = 0;
      if (s == ASheetIndex && !plan.Map(plan.IsRows ? ARow : ACol, to)) return;  // kept whole
      const std::u16string after = plan.Forward(formula, target, onTarget);
      if (plan.Inverse(after, target, onTarget) != formula) explicitTexts.emplace(CellKey(ACol, ARow), formula);
    });
  }
}

void TStructureUndoState::AfterFirstForward(TWorkbook& ABook, int32_t ASheetIndex) {
  if (!FActive) return;
  for (int32_t s = 0; s < ABook.SheetCount() && static_cast<size_t>(s) < FProbes.size(); ++s) {
    const std::vector<TDrawingProbe>& probes = FProbes[static_cast<size_t>(s)];
    const TSheetDrawingList& list = ABook.GetSheet(s)->Drawings();
    // The survivors keep their order; nothing new was allocated meanwhile, so
    // identity tells them from the removed ones.
    int32_t at = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
      const TSheetDrawing* now = at < list.Count() ? list.GetItem(at) : nullptr;
      const bool survived = now == probes[i].Drawing;
      if (s == ASheetIndex) {
        TDrawingSlot slot;
        slot.Anchor = FDrawingCopies[i]->Anchor;
        if (!survived) slot.Removed = std::move(FDrawingCopies[i]);
        FDrawings.push_back(std::move(slot));
      }
      if (!survived) continue;
      ++at;
      if ((!probes[i].Formulas.Series.empty() || !probes[i].Formulas.Subplots.empty()) &&
          !probes[i].Formulas.SameAs(*now))
        FCharts.push_back(TChartSnap{s, static_cast<int32_t>(i), probes[i].Formulas});
    }
  }
  FProbes.clear();
  FProbes.shrink_to_fit();
  FDrawingCopies.clear();
  FDrawingCopies.shrink_to_fit();
}

void TStructureUndoState::Restore(TWorkbook& ABook, int32_t ASheetIndex) const {
  TWorksheet* sheet = ABook.GetSheet(ASheetIndex);
  if (!FActive || sheet == nullptr) return;
  // Drawings leave the list while the inverse runs, so none is freed by it.
  std::vector<std::unique_ptr<TSheetDrawing>> drawings;
  while (sheet->Drawings().Count() > 0) drawings.push_back(sheet->Drawings().Extract(0));
  FPlan.InverseOnSheet(*sheet);
  RestoreParts(*sheet);
  RestoreFormulas(ABook, ASheetIndex);
  for (const TCellSnapshot& snap : FDroppedCells) {
    TCell cell = snap.Cell;
    cell.ClearCachedResult();
    sheet->SetCell(snap.Address, cell);
  }
  sheet->RecalcUsedBounds();
  sheet->ExpandUsedBounds(FUsedMaxCol, FUsedMaxRow);

  // The sheet's drawings in their old order: survivors in the order they stand.
  TSheetDrawingList& list = sheet->Drawings();
  size_t next = 0;
  for (const TDrawingSlot& slot : FDrawings) {
    if (slot.Removed != nullptr) {
      list.Add(slot.Removed->Clone());
    } else if (next < drawings.size()) {
      drawings[next]->Anchor = slot.Anchor;
      list.Add(std::move(drawings[next++]));
    }
  }
  for (; next < drawings.size(); ++next) list.Add(std::move(drawings[next]));
  RestoreDrawings(ABook, ASheetIndex);

  std::vector<std::u16string> added;
  for (const auto& [key, formula] : ABook.NamedFormulas())
    if (FNames.find(key) == FNames.end()) added.push_back(key);
  for (const std::u16string& key : added) ABook.RemoveNamedFormula(key);
  for (const auto& [key, formula] : FNames) {
    std::u16string now;
    if (ABook.FindNamedFormula(key, now) && now == formula) continue;
    // Under the spelling it was defined with, not its key.
    const auto spelling = FNameSpellings.find(key);
    ABook.SetNamedFormula(spelling != FNameSpellings.end() ? spelling->second : key, formula);
  }
  for (const auto& [index, names] : FLocalNames)
    if (TWorksheet* owner = ABook.GetSheet(index)) owner->LocalNames() = names;
  // The cells that show sparklines get theirs again from the groups (a cell
  // that holds nothing but its sparkline does not travel with the shifts).
  for (const auto& [index, groups] : FSparklines)
    if (TWorksheet* owner = ABook.GetSheet(index)) {
      owner->SparklineGroups = groups;
      ApplySparklineGroups(ABook, *owner);
    }
  for (const auto& [index, rules] : FOtherValidations)
    if (TWorksheet* other = ABook.GetSheet(index); other != nullptr && index != ASheetIndex)
      other->Validations() = rules;
  for (const auto& [index, rules] : FOtherConditionalFormats)
    if (TWorksheet* other = ABook.GetSheet(index); other != nullptr && index != ASheetIndex)
      other->ConditionalFormats() = rules;
  ABook.MarkModified();
}

void TStructureUndoState::RestoreParts(TWorksheet& ASheet) const {
  ASheet.Merges() = FMerges;
  ASheet.Spills() = FSpills;
  ASheet.ArrayFormulas() = FArrayFormulas;
  ASheet.Sizing() = FSizing;
  RestoreOwnedList(ASheet.Tables(), FTables);
  RestoreOwnedList(ASheet.PivotTables(), FPivots);
  RestoreOwnedList(ASheet.Slicers(), FSlicers);
  ASheet.Validations() = FValidations;
  ASheet.ConditionalFormats() = FConditionalFormats;
  ASheet.IgnoredErrors = FIgnoredErrors;
  ASheet.Comments() = FComments;
  ASheet.AutoFilter().RestoreState(FFilterActive, FFilterRange, FFilterColumns);
  ASheet.PageSetup() = FPageSetup;
  std::vector<TCellAddress> links;
  for (const auto& [key, target] : ASheet.Hyperlinks()) links.push_back(TCellAddress::FromKey(key));
  for (const TCellAddress& link : links) ASheet.ClearHyperlink(link.Col, link.Row);
  for (const auto& [key, target] : FHyperlinks) {
    const TCellAddress at = TCellAddress::FromKey(key);
    ASheet.SetHyperlink(at.Col, at.Row, target);
  }
  ASheet.HyperlinkTooltips = FHyperlinkTooltips;
  ASheet.HyperlinkDisplays = FHyperlinkDisplays;
  ASheet.SetFrozenRows(FFrozenRows);
  ASheet.SetFrozenCols(FFrozenCols);
}

void TStructureUndoState::RestoreFormulas(TWorkbook& ABook, int32_t ASheetIndex) const {
  const std::u16string target = ABook.GetSheet(ASheetIndex)->Name;
  std::vector<std::pair<TCellAddress, std::u16string>> writes;
  for (int32_t s = 0; s < ABook.SheetCount(); ++s) {
    TWorksheet& other = *ABook.GetSheet(s);
    const bool onTarget = SameTextAscii(other.Name, target);
    static const std::unordered_map<uint64_t, std::u16string> kNone;
    const auto& explicitTexts =
        static_cast<size_t>(s) < FExplicitFormulas.size() ? FExplicitFormulas[static_cast<size_t>(s)] : kNone;
    writes.clear();
    other.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkFormula || AView.Formula().empty()) return;
      const auto it = explicitTexts.empty() ? explicitTexts.end() : explicitTexts.find(CellKey(ACol, ARow));
      std::u16string before =
          it != explicitTexts.end() ? it->second : FPlan.Inverse(AView.Formula(), target, onTarget);
      if (before != AView.Formula()) writes.emplace_back(TCellAddress{ACol, ARow}, std::move(before));
    });
    for (auto& [address, formula] : writes) {
      TCell cell = other.GetCell(address);
      cell.Value.Formula = std::move(formula);
      cell.ClearCachedResult();
      other.SetCell(address, cell);
    }
  }
}

void TStructureUndoState::RestoreDrawings(TWorkbook& ABook, int32_t ASheetIndex) const {
  (void)ASheetIndex;
  for (const TChartSnap& snap : FCharts) {
    TWorksheet* sheet = ABook.GetSheet(snap.SheetIndex);
    if (sheet == nullptr || snap.DrawingIndex >= sheet->Drawings().Count()) continue;
    snap.Formulas.ApplyTo(*sheet->Drawings().GetItem(snap.DrawingIndex));
  }
}

// --- commands ----------------------------------------------------------------

TRowColCommand::TRowColCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, bool AIsMove, int32_t AStart,
                               int32_t ACount, int32_t ADelta, int32_t ADestBefore)
    : TSheetCommand(AWorkbook, ASheetIndex),
      FIsRows(AIsRows),
      FStart(AStart),
      FCount(ACount),
      FIsMove(AIsMove),
      FDelta(ADelta),
      FDestBefore(ADestBefore) {}

TRowColCommand::~TRowColCommand() = default;

void TRowColCommand::Execute() {
  if (Sheet() == nullptr) return;
  if (!FCaptured) {
    auto state = std::make_unique<TStructureUndoState>();
    if (state->Capture(*FWorkbook, FSheetIndex, FIsRows, FIsMove, FStart, FCount, FDelta, FDestBefore)) {
      FState = std::move(state);
      FCaptured = true;
      ApplyForward();
      FState->AfterFirstForward(*FWorkbook, FSheetIndex);
      return;
    }
  }
  ApplyForward();
}

void TRowColCommand::Undo() {
  if (!FCaptured || Sheet() == nullptr) return;
  FState->Restore(*FWorkbook, FSheetIndex);
}

TRowColShiftCommand::TRowColShiftCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, bool AIsDelete,
                                         int32_t AStart, int32_t ACount)
    : TRowColCommand(AWorkbook, ASheetIndex, AIsRows, false, AStart, ACount, AIsDelete ? -ACount : ACount, 0),
      FIsDelete(AIsDelete) {}

void TRowColShiftCommand::ApplyForward() {
  if (FWorkbook == nullptr) return;
  if (FIsRows) {
    if (FIsDelete)
      FWorkbook->DeleteRows(FSheetIndex, FStart, FCount);
    else
      FWorkbook->InsertRows(FSheetIndex, FStart, FCount);
  } else {
    if (FIsDelete)
      FWorkbook->DeleteColumns(FSheetIndex, FStart, FCount);
    else
      FWorkbook->InsertColumns(FSheetIndex, FStart, FCount);
  }
}

std::u16string TRowColShiftCommand::Description() const {
  if (FIsDelete) return FIsRows ? u"Delete rows" : u"Delete columns";
  return FIsRows ? u"Insert rows" : u"Insert columns";
}

TRowColMoveCommand::TRowColMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, int32_t AStart,
                                       int32_t ACount, int32_t ADestBefore)
    : TRowColCommand(AWorkbook, ASheetIndex, AIsRows, true, AStart, ACount, 0, ADestBefore),
      FDestBefore(ADestBefore) {}

void TRowColMoveCommand::ApplyForward() {
  if (FWorkbook == nullptr) return;
  if (FIsRows)
    FWorkbook->MoveRows(FSheetIndex, FStart, FCount, FDestBefore);
  else
    FWorkbook->MoveColumns(FSheetIndex, FStart, FCount, FDestBefore);
}

}  // namespace corvanite
