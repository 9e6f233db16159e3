// Drawing, chart, slicer and pivot commands.
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

void RefreshPivot(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot) {
  if (const TCorvanitePivotRefreshProc& refresh = CorvanitePivotRefresh()) refresh(AWorkbook, ASheet, APivot);
}

}  // namespace

TSheetDrawing* TDrawingCommand::Drawing() const noexcept {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr || FDrawingIndex < 0 || FDrawingIndex >= sheet->Drawings().Count()) return nullptr;
  return sheet->Drawings().GetItem(FDrawingIndex);
}

void TDrawingAnchorCommand::Apply(const TDrawingAnchor& AAnchor) {
  if (TSheetDrawing* drawing = Drawing()) {
    drawing->Anchor = AAnchor;
    MarkModified();
  }
}

void TDrawingDeleteCommand::Execute() {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr || FDrawing != nullptr) return;
  FDrawing = sheet->Drawings().Extract(FDrawingIndex);
  if (FDrawing != nullptr) MarkModified();
}

void TDrawingDeleteCommand::Undo() {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr || FDrawing == nullptr) return;
  // Insert appends when the list has become shorter than the index.
  sheet->Drawings().Insert(FDrawingIndex, std::move(FDrawing));
  FDrawing = nullptr;
  MarkModified();
}

void TDrawingAddCommand::Execute() {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr || FOwned == nullptr) return;
  if (FDrawingIndex >= 0) {
    sheet->Drawings().Insert(FDrawingIndex, std::move(FOwned));
    FDrawingIndex = sheet->Drawings().IndexOf(FDrawing);
  } else {
    FDrawingIndex = sheet->Drawings().Add(std::move(FOwned));
  }
  FOwned = nullptr;
  MarkModified();
}

void TDrawingAddCommand::Undo() {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr || FOwned != nullptr || FDrawing == nullptr) return;
  TSheetDrawingList& list = sheet->Drawings();
  // The drawing may have moved in the list since it was added: find it by identity.
  if (FDrawingIndex < 0 || FDrawingIndex >= list.Count() || list.GetItem(FDrawingIndex) != FDrawing)
    FDrawingIndex = list.IndexOf(FDrawing);
  if (FDrawingIndex < 0) return;
  FOwned = list.Extract(FDrawingIndex);
  MarkModified();
}

void TDrawingTitleCommand::Apply(const std::u16string& ATitle, const std::u16string& AName) {
  if (TSheetDrawing* drawing = Drawing()) {
    drawing->Title = ATitle;
    drawing->Name = AName;
    MarkModified();
  }
}

void TDrawingLegendCommand::Apply(TSheetChartLegendPos APos, bool AShow) {
  if (TSheetDrawing* drawing = Drawing()) {
    drawing->LegendPos = APos;
    drawing->ShowLegend = AShow;
    MarkModified();
  }
}

void TDrawingChartCommand::Apply(TSheetChartType AType, bool AIs3D, bool AStacked,
                                 const std::vector<TSheetChartSeries>& ASeries) {
  TSheetDrawing* drawing = Drawing();
  if (drawing == nullptr) return;
  drawing->ChartType = AType;
  drawing->ChartIs3D = AIs3D;
  drawing->Stacked = AStacked;
  drawing->SetSeries(ASeries);
  RefreshDrawingCharts(drawing, FWorkbook);
  MarkModified();
}

void TSlicerSelectionCommand::Apply(const std::vector<std::u16string>& ASelected) {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr) return;
  TSheetSlicer* slicer = sheet->Slicers().FindByName(FSlicerName);
  if (slicer == nullptr) return;
  slicer->SetSelected(ASelected);
  // Copied: a refresh may change the slicer list.
  const std::vector<std::u16string> pivots = slicer->PivotNames;
  for (const std::u16string& name : pivots)
    if (TPivotTable* pivot = sheet->PivotTables().FindByName(name)) RefreshPivot(FWorkbook, sheet, pivot);
  MarkModified();
}

void TPivotFilterCommand::Apply(const TPivotFilterState& AState) {
  TWorksheet* sheet = Sheet();
  if (sheet == nullptr) return;
  TPivotTable* pivot = sheet->PivotTables().FindByName(FPivotName);
  if (pivot == nullptr) return;
  TPivotFilterState previous{false, {}, pivot->SortFieldIndex, pivot->SortValueOrdinal, pivot->SortAscending};
  if (FFieldIndex >= 0)
    if (const auto it = pivot->FilterSelections().find(FFieldIndex); it != pivot->FilterSelections().end()) {
      previous.HasFilter = true;
      previous.Items = it->second;
    }
  const auto setState = [&](const TPivotFilterState& AWanted) {
    if (FFieldIndex >= 0) {
      if (AWanted.HasFilter)
        pivot->SetFilterSelection(FFieldIndex, AWanted.Items);
      else
        pivot->ClearFilterSelection(FFieldIndex);
    }
    pivot->SortFieldIndex = AWanted.SortField;
    pivot->SortValueOrdinal = AWanted.SortValue;
    pivot->SortAscending = AWanted.SortAsc;
  };
  setState(AState);
  try {
    RefreshPivot(FWorkbook, sheet, pivot);
  } catch (...) {
    // A refused refresh leaves the table's output as it was: so is its filter.
    setState(previous);
    throw;
  }
  MarkModified();
}

std::u16string TPivotFilterCommand::Description() const {
  return FOld.HasFilter == FNew.HasFilter && FOld.Items.size() == FNew.Items.size() ? u"Pivot sort" : u"Pivot filter";
}

}  // namespace corvanite
