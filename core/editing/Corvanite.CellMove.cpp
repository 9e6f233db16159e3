#include "Corvanite.CellMove.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Corvanite.Cell.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

struct TCellMoveCommand::TParts {
  struct TSheetRules {
    int32_t SheetIndex = 0;
    std::vector<TMergedRange> Merges;
    std::vector<TDataValidationRule> Validations;
    std::vector<TConditionalFormatRule> Formats;
    std::vector<std::pair<TCellAddress, TCellComment>> Comments;
    std::map<std::u16string, std::u16string> Links;  // by cell key, as the sheet keeps them
    std::map<std::u16string, std::u16string> LinkTips;
  };
  struct TChartRanges {
    int32_t SheetIndex = 0;
    int32_t Drawing = 0;
    std::vector<TSheetChartSeries> Series;
  };
  std::vector<TSheetRules> Sheets;
  std::map<std::u16string, std::u16string> Names;  // by key: the changed ones
  std::vector<std::pair<int32_t, std::map<std::u16string, std::u16string>>> LocalNames;  // changed sheets
  std::vector<TChartRanges> Charts;

  // A sheet's merges, rules, notes and links as they stand.
  static TSheetRules Of(int32_t AIndex, const TWorksheet& ASheet) {
    TSheetRules rules{AIndex, ASheet.Merges().Items(), ASheet.Validations().Rules(),
                      ASheet.ConditionalFormats().Rules(), {}, ASheet.Hyperlinks(), ASheet.HyperlinkTooltips};
    for (const std::u16string& key : ASheet.Comments().GetKeys()) {
      TCellComment comment;
      if (ASheet.Comments().GetCommentByKey(key, comment))
        rules.Comments.emplace_back(TCellAddress::FromKey(key), std::move(comment));
    }
    return rules;
  }

  void ApplyTo(TWorkbook& ABook) const {
    for (const TSheetRules& rules : Sheets) {
      TWorksheet* sheet = ABook.GetSheet(rules.SheetIndex);
      if (sheet == nullptr) continue;
      sheet->Merges().Clear();
      for (const TMergedRange& m : rules.Merges) sheet->Merges().Add(m);
      sheet->Validations().Clear();
      for (const TDataValidationRule& r : rules.Validations) sheet->Validations().AddRule(r);
      sheet->ConditionalFormats().Clear();
      for (const TConditionalFormatRule& r : rules.Formats) sheet->ConditionalFormats().AddRule(r);
      sheet->Comments().Clear();
      for (const auto& [at, comment] : rules.Comments) sheet->Comments().PutComment(at.Col, at.Row, comment);
      while (!sheet->Hyperlinks().empty()) {
        const TCellAddress at = TCellAddress::FromKey(sheet->Hyperlinks().begin()->first);
        sheet->ClearHyperlink(at.Col, at.Row);
      }
      for (const auto& [key, target] : rules.Links) {
        const TCellAddress at = TCellAddress::FromKey(key);
        sheet->SetHyperlink(at.Col, at.Row, target);
      }
      sheet->HyperlinkTooltips = rules.LinkTips;
    }
    for (const auto& [key, formula] : Names) ABook.SetNamedFormula(ABook.DefinedNameSpelling(key), formula);
    for (const auto& [index, names] : LocalNames)
      if (TWorksheet* sheet = ABook.GetSheet(index)) sheet->LocalNames() = names;
    for (const TChartRanges& chart : Charts)
      if (TWorksheet* sheet = ABook.GetSheet(chart.SheetIndex))
        if (TSheetDrawing* drawing = sheet->Drawings().GetItem(chart.Drawing)) drawing->SetSeries(chart.Series);
  }
};

namespace {

// The formula texts a rule holds: written for the top left cell of its first range.
template <typename F>
void CellMoveRuleFormulas(TDataValidationRule& ARule, const F& AVisit) {
  AVisit(ARule.Formula1);
  AVisit(ARule.Formula2);
}

template <typename F>
void CellMoveRuleFormulas(TConditionalFormatRule& ARule, const F& AVisit) {
  for (std::u16string& formula : ARule.Formulas) AVisit(formula);
  if (ARule.Kind == cfkExpression && ARule.Formulas.empty()) AVisit(ARule.Formula1);
}

// After the rule's ranges changed: its formulas are written for the new top
// left cell, so that every cell keeps the condition it had.
template <typename TRule>
void CellMoveReanchor(TRule& ARule, const TCellAddress& AOldAnchor) {
  if (ARule.Ranges.empty()) return;
  const TCellRange first = ARule.Ranges.front().Normalize();
  const int32_t dc = first.StartCol - AOldAnchor.Col;
  const int32_t dr = first.StartRow - AOldAnchor.Row;
  if (dc == 0 && dr == 0) return;
  CellMoveRuleFormulas(ARule, [&](std::u16string& AFormula) {
    if (!AFormula.empty()) AFormula = OffsetSharedFormula(AFormula, dc, dr);
  });
}

TCellAddress CellMoveAnchor(const std::vector<TCellRange>& ARanges) {
  if (ARanges.empty()) return TCellAddress{1, 1};
  const TCellRange first = ARanges.front().Normalize();
  return TCellAddress{first.StartCol, first.StartRow};
}

TCellRange CellMoveOverlap(const TCellRange& A, const TCellRange& B) {
  return TCellRange{std::max(A.StartCol, B.StartCol), std::max(A.StartRow, B.StartRow), std::min(A.EndCol, B.EndCol),
                    std::min(A.EndRow, B.EndRow)};
}

// Takes ACut out of every rule's ranges; a rule left with none goes.
template <typename TRule>
void CellMoveCutRules(std::vector<TRule>& ARules, const TCellRange& ACut) {
  for (size_t i = ARules.size(); i-- > 0;) {
    TRule& rule = ARules[i];
    if (std::none_of(rule.Ranges.begin(), rule.Ranges.end(), [&](const TCellRange& r) { return r.Intersects(ACut); }))
      continue;
    const TCellAddress anchor = CellMoveAnchor(rule.Ranges);
    std::vector<TCellRange> kept;
    for (const TCellRange& r : rule.Ranges) {
      if (r.Intersects(ACut))
        AppendRangeDifference(r, ACut, kept);
      else
        kept.push_back(r);
    }
    if (kept.empty()) {
      ARules.erase(ARules.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    rule.Ranges = std::move(kept);
    CellMoveReanchor(rule, anchor);
  }
}

// The parts of the rules inside ABlock, as rules of their own moved by the
// offsets; what is left of each stays, in its place in the list. ARewrite
// (rule, moves) rewrites the formulas of a rule that stays or moves.
template <typename TRule, typename F>
std::vector<TRule> CellMoveTakeRules(std::vector<TRule>& ARules, const TCellRange& ABlock, int32_t AColOffset,
                                    int32_t ARowOffset, const F& ARewrite) {
  std::vector<TRule> moved;
  std::vector<TRule> kept;
  for (TRule& rule : ARules) {
    std::vector<TCellRange> inside;
    std::vector<TCellRange> outside;
    for (const TCellRange& r : rule.Ranges) {
      if (!r.Intersects(ABlock)) {
        outside.push_back(r);
        continue;
      }
      inside.push_back(CellMoveOverlap(r.Normalize(), ABlock));
      AppendRangeDifference(r, ABlock, outside);
    }
    if (inside.empty()) {
      ARewrite(rule, false);
      kept.push_back(std::move(rule));
      continue;
    }
    const TCellAddress anchor = CellMoveAnchor(rule.Ranges);
    TRule part = rule;
    part.Ranges = std::move(inside);
    CellMoveReanchor(part, anchor);
    ARewrite(part, true);
    for (TCellRange& r : part.Ranges) {
      r.StartCol += AColOffset;
      r.EndCol += AColOffset;
      r.StartRow += ARowOffset;
      r.EndRow += ARowOffset;
    }
    moved.push_back(std::move(part));
    if (outside.empty()) continue;
    rule.Ranges = std::move(outside);
    CellMoveReanchor(rule, anchor);
    ARewrite(rule, false);
    kept.push_back(std::move(rule));
  }
  ARules = std::move(kept);
  return moved;
}

// The entries of a map by cell key inside ABlock go to AMoved, moved by the
// offsets; those inside ALanding go.
void CellMoveKeyedEntries(std::map<std::u16string, std::u16string>& AEntries, const TCellRange& ABlock,
                          int32_t AColOffset, int32_t ARowOffset, std::map<std::u16string, std::u16string>& AMoved) {
  for (auto it = AEntries.begin(); it != AEntries.end();) {
    const TCellAddress at = TCellAddress::FromKey(it->first);
    if (!ABlock.ContainsAddress(at)) {
      ++it;
      continue;
    }
    AMoved[TCellAddress{at.Col + AColOffset, at.Row + ARowOffset}.ToKey()] = std::move(it->second);
    it = AEntries.erase(it);
  }
}

void CellMoveDropKeyed(std::map<std::u16string, std::u16string>& AEntries, const TCellRange& ALanding) {
  std::erase_if(AEntries, [&](const auto& AEntry) { return ALanding.ContainsAddress(TCellAddress::FromKey(AEntry.first)); });
}

}  // namespace

TCellMoveCommand::~TCellMoveCommand() = default;

TCellMoveCommand::TCellMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ASource,
                                   int32_t ADestCol, int32_t ADestRow)
    : TCellMoveCommand(AWorkbook, ASheetIndex, ASource, ASheetIndex, ADestCol, ADestRow) {}

TCellMoveCommand::TCellMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ASource,
                                   int32_t ADestSheetIndex, int32_t ADestCol, int32_t ADestRow)
    : TSheetCommand(AWorkbook, ASheetIndex),
      FSource(ASource.Normalize()),
      FDestSheet(ADestSheetIndex),
      FDestCol(ADestCol),
      FDestRow(ADestRow) {}

bool TCellMoveCommand::Fits(const TCellRange& ASource, int32_t ADestCol, int32_t ADestRow) noexcept {
  const TCellRange r = ASource.Normalize();
  if (r.StartCol < 1 || r.StartRow < 1 || ADestCol < 1 || ADestRow < 1) return false;
  return static_cast<int64_t>(ADestCol) + r.Width() - 1 <= kMaxCols &&
         static_cast<int64_t>(ADestRow) + r.Height() - 1 <= kMaxRows;
}

TCellRange TCellMoveCommand::Destination() const noexcept {
  return TCellRange::Create(FDestCol, FDestRow, FDestCol + FSource.Width() - 1, FDestRow + FSource.Height() - 1);
}

void TCellMoveCommand::Plan() {
  FPlanned = true;
  TWorksheet* home = Sheet();
  TWorksheet* target = FWorkbook->GetSheet(FDestSheet);
  if (home == nullptr || target == nullptr || !Fits(FSource, FDestCol, FDestRow)) return;
  const bool sameSheet = home == target;
  const int32_t dc = FDestCol - FSource.StartCol;
  const int32_t dr = FDestRow - FSource.StartRow;
  const std::u16string homeName = home->Name;
  const std::u16string targetName = target->Name;

  // The new state of every cell that changes, by sheet; the moved block is
  // read after its formulas were adjusted, so they move as adjusted.
  std::map<int32_t, std::map<std::pair<int32_t, int32_t>, TCell>> changed;  // sheet -> (row, col) -> cell
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    TWorksheet& sheet = *FWorkbook->GetSheet(i);
    std::vector<TCellAddress> formulas;
    sheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() == cvkFormula) formulas.push_back(TCellAddress{ACol, ARow});
    });
    for (const TCellAddress& a : formulas) {
      TCell cell = sheet.GetCell(a);
      bool adjusted = false;
      std::u16string text =
          sameSheet ? AdjustFormulaForCellMove(cell.Value.Formula, homeName, i == FSheetIndex, FSource, dc, dr, adjusted)
                    : AdjustFormulaForCellMoveToSheet(cell.Value.Formula, sheet.Name,
                                                      i == FSheetIndex && FSource.ContainsAddress(a), homeName,
                                                      targetName, FSource, FDestCol, FDestRow, adjusted);
      if (!adjusted) continue;
      cell.Value.Formula = std::move(text);
      changed[i][{a.Row, a.Col}] = std::move(cell);
    }
  }
  auto& own = changed[FSheetIndex];
  const auto current = [&](int32_t ACol, int32_t ARow) {
    const auto found = own.find({ARow, ACol});
    return found != own.end() ? found->second : home->GetCell(TCellAddress{ACol, ARow});
  };
  std::vector<std::pair<std::pair<int32_t, int32_t>, TCell>> block;
  block.reserve(static_cast<size_t>(FSource.Width()) * static_cast<size_t>(FSource.Height()));
  for (int32_t row = FSource.StartRow; row <= FSource.EndRow; ++row)
    for (int32_t col = FSource.StartCol; col <= FSource.EndCol; ++col)
      block.push_back({{row + dr, col + dc}, current(col, row)});
  for (int32_t row = FSource.StartRow; row <= FSource.EndRow; ++row)
    for (int32_t col = FSource.StartCol; col <= FSource.EndCol; ++col) own[{row, col}] = TCell::CreateEmpty();
  auto& landing = changed[FDestSheet];
  for (auto& [at, cell] : block) landing[at] = std::move(cell);

  for (auto& [index, cells] : changed) {
    TWorksheet& sheet = *FWorkbook->GetSheet(index);
    TSheetCells record;
    record.SheetIndex = index;
    for (auto& [at, cell] : cells) {
      const TCellAddress address{at.second, at.first};
      TCell before = sheet.GetCell(address);
      if (before.IsEmpty() && cell.IsEmpty()) continue;
      record.Old.push_back({address, std::move(before)});
      record.New.push_back({address, std::move(cell)});
    }
    if (!record.New.empty()) FSheets.push_back(std::move(record));
  }
  PlanParts();
}

void TCellMoveCommand::PlanParts() {
  TWorksheet* home = Sheet();
  TWorksheet* target = FWorkbook->GetSheet(FDestSheet);
  const bool sameSheet = home == target;
  const int32_t dc = FDestCol - FSource.StartCol;
  const int32_t dr = FDestRow - FSource.StartRow;
  const std::u16string homeName = home->Name;
  const std::u16string targetName = target->Name;
  const TCellRange landing = Destination();
  // A formula text of the sheet named AOnName rewritten as the cells' formulas
  // are; AMoves: it moves with the block. True when it changed.
  const auto rewrite = [&](std::u16string& AText, const std::u16string& AOnName, bool AOnHome, bool AMoves) {
    if (AText.empty()) return false;
    bool changed = false;
    std::u16string text =
        sameSheet ? AdjustFormulaForCellMove(AText, homeName, AOnHome, FSource, dc, dr, changed)
                  : AdjustFormulaForCellMoveToSheet(AText, AOnName, AMoves, homeName, targetName, FSource, FDestCol,
                                                    FDestRow, changed);
    if (changed) AText = std::move(text);
    return changed;
  };
  auto oldParts = std::make_unique<TParts>();
  auto newParts = std::make_unique<TParts>();

  // Rules and merges, sheet by sheet; the block's own go to the landing sheet.
  std::vector<TParts::TSheetRules> after;
  std::vector<bool> changedSheet;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    const TWorksheet& sheet = *FWorkbook->GetSheet(i);
    after.push_back(TParts::Of(i, sheet));
    changedSheet.push_back(i == FSheetIndex || i == FDestSheet);
  }
  std::vector<TDataValidationRule> movedValidations;
  std::vector<TConditionalFormatRule> movedFormats;
  std::vector<TMergedRange> movedMerges;
  std::vector<std::pair<TCellAddress, TCellComment>> movedComments;
  std::map<std::u16string, std::u16string> movedLinks;
  std::map<std::u16string, std::u16string> movedTips;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    const std::u16string& name = FWorkbook->GetSheet(i)->Name;
    const bool onHome = i == FSheetIndex;
    TParts::TSheetRules& rules = after[static_cast<size_t>(i)];
    const auto rewriteRule = [&](auto& ARule, bool AMoves) {
      CellMoveRuleFormulas(ARule, [&](std::u16string& AText) {
        if (rewrite(AText, name, onHome, AMoves)) changedSheet[static_cast<size_t>(i)] = true;
      });
    };
    if (!onHome) {
      for (TDataValidationRule& rule : rules.Validations) rewriteRule(rule, false);
      for (TConditionalFormatRule& rule : rules.Formats) rewriteRule(rule, false);
      continue;
    }
    movedValidations = CellMoveTakeRules(rules.Validations, FSource, dc, dr, rewriteRule);
    movedFormats = CellMoveTakeRules(rules.Formats, FSource, dc, dr, rewriteRule);
    std::vector<TMergedRange> kept;
    for (const TMergedRange& m : rules.Merges) {
      const TCellRange r = m.AsRange();
      if (FSource.ContainsAddress({r.StartCol, r.StartRow}) && FSource.ContainsAddress({r.EndCol, r.EndRow}))
        movedMerges.push_back(TMergedRange::Create(r.StartCol + dc, r.StartRow + dr, r.EndCol + dc, r.EndRow + dr));
      else
        kept.push_back(m);
    }
    rules.Merges = std::move(kept);
    std::vector<std::pair<TCellAddress, TCellComment>> stays;
    for (auto& [at, comment] : rules.Comments) {
      if (FSource.ContainsAddress(at))
        movedComments.emplace_back(TCellAddress{at.Col + dc, at.Row + dr}, std::move(comment));
      else
        stays.emplace_back(at, std::move(comment));
    }
    rules.Comments = std::move(stays);
    CellMoveKeyedEntries(rules.Links, FSource, dc, dr, movedLinks);
    CellMoveKeyedEntries(rules.LinkTips, FSource, dc, dr, movedTips);
  }
  TParts::TSheetRules& landed = after[static_cast<size_t>(FDestSheet)];
  CellMoveCutRules(landed.Validations, landing);
  CellMoveCutRules(landed.Formats, landing);
  std::erase_if(landed.Merges, [&](const TMergedRange& AMerge) { return AMerge.AsRange().Intersects(landing); });
  landed.Validations.insert(landed.Validations.end(), movedValidations.begin(), movedValidations.end());
  landed.Formats.insert(landed.Formats.end(), movedFormats.begin(), movedFormats.end());
  landed.Merges.insert(landed.Merges.end(), movedMerges.begin(), movedMerges.end());
  std::erase_if(landed.Comments, [&](const auto& AComment) { return landing.ContainsAddress(AComment.first); });
  landed.Comments.insert(landed.Comments.end(), movedComments.begin(), movedComments.end());
  CellMoveDropKeyed(landed.Links, landing);
  CellMoveDropKeyed(landed.LinkTips, landing);
  for (auto& [key, target] : movedLinks) landed.Links[key] = std::move(target);
  for (auto& [key, tip] : movedTips) landed.LinkTips[key] = std::move(tip);
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    if (!changedSheet[static_cast<size_t>(i)]) continue;
    const TWorksheet& sheet = *FWorkbook->GetSheet(i);
    oldParts->Sheets.push_back(TParts::Of(i, sheet));
    newParts->Sheets.push_back(std::move(after[static_cast<size_t>(i)]));
  }

  // Defined names (unqualified references count as the moved cells' sheet's,
  // as for row and column changes) and the ranges charts plot.
  for (const auto& [key, formula] : FWorkbook->NamedFormulas()) {
    std::u16string text = formula;
    if (!rewrite(text, homeName, true, false)) continue;
    oldParts->Names[key] = formula;
    newParts->Names[key] = std::move(text);
  }
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    const TWorksheet& sheet = *FWorkbook->GetSheet(i);
    std::map<std::u16string, std::u16string> names = sheet.LocalNames();
    bool any = false;
    for (auto& [key, formula] : names) any = rewrite(formula, sheet.Name, i == FSheetIndex, false) || any;
    if (any) {
      oldParts->LocalNames.emplace_back(i, sheet.LocalNames());
      newParts->LocalNames.emplace_back(i, std::move(names));
    }
    for (int32_t d = 0; d < sheet.Drawings().Count(); ++d) {
      const TSheetDrawing* drawing = sheet.Drawings().GetItem(d);
      if (drawing->Series().empty()) continue;
      std::vector<TSheetChartSeries> series = drawing->Series();
      bool moved = false;
      for (TSheetChartSeries& one : series)
        for (std::u16string* text : {&one.ValuesFormula, &one.CategoriesFormula, &one.XValuesFormula, &one.SizesFormula})
          moved = rewrite(*text, sheet.Name, i == FSheetIndex, false) || moved;
      if (!moved) continue;
      oldParts->Charts.push_back({i, d, drawing->Series()});
      newParts->Charts.push_back({i, d, std::move(series)});
    }
  }
  FOldParts = std::move(oldParts);
  FNewParts = std::move(newParts);
}

void TCellMoveCommand::Execute() {
  if (!FPlanned) Plan();
  for (const TSheetCells& s : FSheets)
    if (TWorksheet* sheet = FWorkbook->GetSheet(s.SheetIndex))
      for (const TCellSnapshot& snap : s.New) sheet->SetCell(snap.Address, snap.Cell);
  if (FNewParts != nullptr) FNewParts->ApplyTo(*FWorkbook);
  if (!FSheets.empty() || FNewParts != nullptr) MarkModified();
}

void TCellMoveCommand::Undo() {
  for (auto it = FSheets.rbegin(); it != FSheets.rend(); ++it)
    if (TWorksheet* sheet = FWorkbook->GetSheet(it->SheetIndex))
      for (const TCellSnapshot& snap : it->Old) sheet->SetCell(snap.Address, snap.Cell);
  if (FOldParts != nullptr) FOldParts->ApplyTo(*FWorkbook);
  if (!FSheets.empty() || FOldParts != nullptr) MarkModified();
}

}  // namespace corvanite
