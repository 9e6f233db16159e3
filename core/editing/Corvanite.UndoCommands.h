#pragma once
// The concrete undoable edits: cells, merges, sizes, row and column shifts
// and moves, drawings and charts, slicer selections and pivot filters. A
// command names its sheet by index into the workbook's sheet list (and a
// drawing by index into that sheet's list); a step whose sheet or target has
// gone does nothing and still counts as done.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Cell.h"
#include "Corvanite.CellBlock.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Types.h"
#include "Corvanite.UndoManager.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;
class TPivotTable;

struct TCellSnapshot {
  TCellAddress Address;
  TCell Cell;  // a complete copy
};

// Refreshes a pivot table's output after its filter, sort or slicer selection
// changed; the pivot engine installs it. Without one, the commands change the
// pivot's settings only.
using TCorvanitePivotRefreshProc = std::function<void(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot)>;
TCorvanitePivotRefreshProc& CorvanitePivotRefresh();

// What every command shares: the workbook (not owned) and the sheet's index.
class TSheetCommand : public IUndoCommand {
 protected:
  TSheetCommand(TWorkbook* AWorkbook, int32_t ASheetIndex) noexcept : FWorkbook(AWorkbook), FSheetIndex(ASheetIndex) {}
  // The sheet, or null when the workbook is missing or the index is outside its list.
  [[nodiscard]] TWorksheet* Sheet() const noexcept;
  void MarkModified() const;

  TWorkbook* FWorkbook;
  int32_t FSheetIndex;
};

class TCellEditCommand final : public TSheetCommand {
 public:
  TCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellAddress& AAddress, const TCell& AOldCell,
                   const TCell& ANewCell)
      : TSheetCommand(AWorkbook, ASheetIndex), FAddress(AAddress), FOldCell(AOldCell), FNewCell(ANewCell) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override;

 private:
  TCellAddress FAddress;
  TCell FOldCell;
  TCell FNewCell;
};

class TMultiCellEditCommand final : public TSheetCommand {
 public:
  TMultiCellEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<TCellSnapshot> AOldCells,
                        std::vector<TCellSnapshot> ANewCells, std::u16string ADesc)
      : TSheetCommand(AWorkbook, ASheetIndex),
        FOldCells(std::move(AOldCells)),
        FNewCells(std::move(ANewCells)),
        FDesc(std::move(ADesc)) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return FDesc; }

 private:
  std::vector<TCellSnapshot> FOldCells;
  std::vector<TCellSnapshot> FNewCells;
  std::u16string FDesc;
};

// Commands that make one step: undone in reverse order, run again in order.
// A command may join after it ran (AddDone), when what it does depends on
// the earlier ones' result.
class TCommandGroup final : public IUndoCommand {
 public:
  TCommandGroup(IUndoCommandPtr AFirst, std::u16string ADesc);
  void AddDone(IUndoCommandPtr ACommand) { FCommands.push_back(std::move(ACommand)); }
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return FDesc; }

 private:
  std::vector<IUndoCommandPtr> FCommands;
  std::u16string FDesc;
};

// Many cells written as one step, their states before and after kept in
// compact blocks (TCellBlock) and written back as block changes of the sheet:
// large fills and sorts.
class TCellBlockEditCommand final : public TSheetCommand {
 public:
  TCellBlockEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, TCellBlock AOld, TCellBlock ANew,
                        std::u16string ADesc)
      : TSheetCommand(AWorkbook, ASheetIndex), FOld(std::move(AOld)), FNew(std::move(ANew)), FDesc(std::move(ADesc)) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return FDesc; }

 private:
  TCellBlock FOld;
  TCellBlock FNew;
  std::u16string FDesc;
};

// Clears or formats the cells of a list of ranges as one step. What the step
// replaced is kept in compact blocks (TCellBlock), not as a snapshot per
// cell, and given back to the sheet by Undo; a redo runs the edit again,
// which meets the cells as they were. Each range raises one block change.
class TRangeEditCommand final : public TSheetCommand {
 public:
  // TWorksheet::ClearRange of each range, in order.
  [[nodiscard]] static std::shared_ptr<TRangeEditCommand> Clear(TWorkbook* AWorkbook, int32_t ASheetIndex,
                                                                std::vector<TCellRange> ARanges, bool AContents,
                                                                bool AFormats, std::u16string ADesc = u"Clear");
  // TWorksheet::FormatRange of each range, in order, with the workbook's style sheet.
  [[nodiscard]] static std::shared_ptr<TRangeEditCommand> Format(TWorkbook* AWorkbook, int32_t ASheetIndex,
                                                                 std::vector<TCellRange> ARanges,
                                                                 const TCellFormat& AFormat, uint32_t AParts,
                                                                 std::u16string ADesc = u"Format cells");
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return FDesc; }
  // The cells the last run of Execute changed.
  [[nodiscard]] size_t ChangedCells() const noexcept { return FChanged; }
  // The ranges as given.
  [[nodiscard]] const std::vector<TCellRange>& Ranges() const noexcept { return FRanges; }

  TRangeEditCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<TCellRange> ARanges, std::u16string ADesc)
      : TSheetCommand(AWorkbook, ASheetIndex), FRanges(std::move(ARanges)), FDesc(std::move(ADesc)) {}

 private:
  std::vector<TCellRange> FRanges;
  std::u16string FDesc;
  bool FFormatting = false;
  bool FContents = false;
  bool FFormats = false;
  TCellFormat FFormat;
  uint32_t FParts = 0;
  std::vector<TCellBlock> FBlocks;  // by range, while the edit is done
  size_t FChanged = 0;
};

// Merges (AMerging) or unmerges a range; both directions mark the workbook modified.
class TMergeCommand final : public TSheetCommand {
 public:
  TMergeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ARange, bool AMerging) noexcept
      : TSheetCommand(AWorkbook, ASheetIndex), FRange(ARange.Normalize()), FMerging(AMerging) {}
  void Execute() override { Apply(FMerging); }
  void Undo() override { Apply(!FMerging); }
  [[nodiscard]] std::u16string Description() const override;

 private:
  void Apply(bool AMerge);
  TCellRange FRange;
  bool FMerging;
};

// Column widths in characters; both directions mark the workbook modified.
class TColResizeCommand final : public TSheetCommand {
 public:
  TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ACol, double AOldWidth, double ANewWidth)
      : TSheetCommand(AWorkbook, ASheetIndex), FCols{ACol}, FOldWidths{AOldWidth}, FNewWidths{ANewWidth} {}
  // The arrays are parallel; entries beyond the shortest are ignored.
  TColResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::vector<int32_t> ACols,
                    std::vector<double> AOldWidths, std::vector<double> ANewWidths)
      : TSheetCommand(AWorkbook, ASheetIndex),
        FCols(std::move(ACols)),
        FOldWidths(std::move(AOldWidths)),
        FNewWidths(std::move(ANewWidths)) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override;

 private:
  void Apply(const std::vector<double>& AWidths, const std::vector<bool>* ACustom);
  std::vector<int32_t> FCols;
  std::vector<double> FOldWidths;
  std::vector<double> FNewWidths;
  // Which columns had a width of their own before the first execution (the
  // others go back to the default on undo).
  std::vector<bool> FOldCustom;
  bool FCaptured = false;
};

// A row height in points; both directions mark the workbook modified.
class TRowResizeCommand final : public TSheetCommand {
 public:
  TRowResizeCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ARow, double AOldHeight,
                    double ANewHeight) noexcept
      : TSheetCommand(AWorkbook, ASheetIndex), FRow(ARow), FOldHeight(AOldHeight), FNewHeight(ANewHeight) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return u"Resize row"; }

 private:
  void Apply(double AHeight, bool ACustom);
  int32_t FRow;
  double FOldHeight;
  double FNewHeight;
  // Whether the row had a height of its own before the first execution; an
  // automatic row stays automatic after the undo.
  bool FOldCustom = true;
  bool FCaptured = false;
};

// --- Row and column shifts and moves (Corvanite.UndoCommands.Structure.cpp) ---

// What a row or column change altered, taken at the first run: the sheet's
// other parts as copies, but of its cells only those the change drops and of
// formulas (cells, names, validations, chart series, on every sheet) only the
// texts the inverse rewrite would not give back. Undo runs the inverse cell
// shift and rewrite, then writes these back.
class TStructureUndoState;

class TRowColCommand : public TSheetCommand {
 public:
  ~TRowColCommand() override;
  void Execute() override;
  void Undo() override;

 protected:
  TRowColCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, bool AIsMove, int32_t AStart,
                 int32_t ACount, int32_t ADelta, int32_t ADestBefore);
  // The forward operation of the workbook.
  virtual void ApplyForward() = 0;

  bool FIsRows;
  int32_t FStart;
  int32_t FCount;

 private:
  bool FIsMove;
  int32_t FDelta;
  int32_t FDestBefore;
  bool FCaptured = false;
  std::unique_ptr<TStructureUndoState> FState;
};

// Inserts (AIsDelete false) or deletes rows or columns.
class TRowColShiftCommand final : public TRowColCommand {
 public:
  TRowColShiftCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, bool AIsDelete, int32_t AStart,
                      int32_t ACount);
  [[nodiscard]] std::u16string Description() const override;

 protected:
  void ApplyForward() override;

 private:
  bool FIsDelete;
};

// Moves a block of rows or columns before ADestBefore (numbered before the move).
class TRowColMoveCommand final : public TRowColCommand {
 public:
  TRowColMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, bool AIsRows, int32_t AStart, int32_t ACount,
                     int32_t ADestBefore);
  [[nodiscard]] std::u16string Description() const override { return FIsRows ? u"Move rows" : u"Move columns"; }

 protected:
  void ApplyForward() override;

 private:
  int32_t FDestBefore;
};

// --- Sheets (Corvanite.UndoCommands.Sheets.cpp) ---------------------------

// Deletes a sheet as one undoable step. The sheet is kept, not freed: undo
// puts it back at its index with everything on it (its id too), makes it
// active again if it was, and gives back the formulas of the other sheets
// that the removal rewrote (references over several sheets ending at it).
// The last sheet of a workbook is never deleted.
class TSheetDeleteCommand final : public TSheetCommand {
 public:
  TSheetDeleteCommand(TWorkbook* AWorkbook, int32_t ASheetIndex);
  ~TSheetDeleteCommand() override;
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return u"Delete sheet"; }

 private:
  struct TRewritten {
    const TWorksheet* Sheet = nullptr;
    TCellAddress Address;
    TCell Cell;  // as it was before the removal rewrote it
  };
  std::unique_ptr<TWorksheet> FDetached;  // while the step is done
  std::vector<TRewritten> FRewritten;
  bool FWasActive = false;
};

// Moves a sheet to another index (the others close up) as one undoable
// step; the active sheet stays the same sheet.
class TSheetMoveCommand final : public TSheetCommand {
 public:
  TSheetMoveCommand(TWorkbook* AWorkbook, int32_t AFromIndex, int32_t AToIndex) noexcept
      : TSheetCommand(AWorkbook, AFromIndex), FToIndex(AToIndex) {}
  void Execute() override { Apply(FSheetIndex, FToIndex); }
  void Undo() override { Apply(FToIndex, FSheetIndex); }
  [[nodiscard]] std::u16string Description() const override { return u"Move sheet"; }

 private:
  void Apply(int32_t AFrom, int32_t ATo);
  int32_t FToIndex;
};

// --- Drawings, slicers and pivots (Corvanite.UndoCommands.Drawing.cpp) ---

class TDrawingCommand : public TSheetCommand {
 protected:
  TDrawingCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex) noexcept
      : TSheetCommand(AWorkbook, ASheetIndex), FDrawingIndex(ADrawingIndex) {}
  // The drawing at FDrawingIndex, or null.
  [[nodiscard]] TSheetDrawing* Drawing() const noexcept;
  int32_t FDrawingIndex;
};

class TDrawingAnchorCommand final : public TDrawingCommand {
 public:
  TDrawingAnchorCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex,
                        const TDrawingAnchor& AOldAnchor, const TDrawingAnchor& ANewAnchor, bool AWasResize) noexcept
      : TDrawingCommand(AWorkbook, ASheetIndex, ADrawingIndex),
        FOldAnchor(AOldAnchor),
        FNewAnchor(ANewAnchor),
        FWasResize(AWasResize) {}
  void Execute() override { Apply(FNewAnchor); }
  void Undo() override { Apply(FOldAnchor); }
  [[nodiscard]] std::u16string Description() const override {
    return FWasResize ? u"Resize drawing" : u"Move drawing";
  }

 private:
  void Apply(const TDrawingAnchor& AAnchor);
  TDrawingAnchor FOldAnchor;
  TDrawingAnchor FNewAnchor;
  bool FWasResize;
};

// Takes a drawing out of its sheet; the command owns it until Undo puts it back.
class TDrawingDeleteCommand final : public TDrawingCommand {
 public:
  TDrawingDeleteCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex) noexcept
      : TDrawingCommand(AWorkbook, ASheetIndex, ADrawingIndex) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return u"Delete drawing"; }
  [[nodiscard]] bool OwnsDrawing() const noexcept { return FDrawing != nullptr; }

 private:
  std::unique_ptr<TSheetDrawing> FDrawing;  // set exactly while the command owns it
};

// Appends a new drawing; the command owns it until the first run and after an undo.
class TDrawingAddCommand final : public TDrawingCommand {
 public:
  TDrawingAddCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::unique_ptr<TSheetDrawing> ADrawing) noexcept
      : TDrawingCommand(AWorkbook, ASheetIndex, -1), FDrawing(ADrawing.get()), FOwned(std::move(ADrawing)) {}
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return u"Insert drawing"; }
  [[nodiscard]] bool OwnsDrawing() const noexcept { return FOwned != nullptr; }
  [[nodiscard]] int32_t DrawingIndex() const noexcept { return FDrawingIndex; }

 private:
  TSheetDrawing* FDrawing;                // the drawing, wherever it lives
  std::unique_ptr<TSheetDrawing> FOwned;  // set exactly while the command owns it
};

class TDrawingTitleCommand final : public TDrawingCommand {
 public:
  TDrawingTitleCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex, std::u16string AOldTitle,
                       std::u16string ANewTitle, std::u16string AOldName, std::u16string ANewName)
      : TDrawingCommand(AWorkbook, ASheetIndex, ADrawingIndex),
        FOldTitle(std::move(AOldTitle)),
        FNewTitle(std::move(ANewTitle)),
        FOldName(std::move(AOldName)),
        FNewName(std::move(ANewName)) {}
  void Execute() override { Apply(FNewTitle, FNewName); }
  void Undo() override { Apply(FOldTitle, FOldName); }
  [[nodiscard]] std::u16string Description() const override { return u"Edit drawing"; }

 private:
  void Apply(const std::u16string& ATitle, const std::u16string& AName);
  std::u16string FOldTitle, FNewTitle, FOldName, FNewName;
};

class TDrawingLegendCommand final : public TDrawingCommand {
 public:
  TDrawingLegendCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex, TSheetChartLegendPos AOldPos,
                        TSheetChartLegendPos ANewPos, bool AOldShow, bool ANewShow) noexcept
      : TDrawingCommand(AWorkbook, ASheetIndex, ADrawingIndex),
        FOldPos(AOldPos),
        FNewPos(ANewPos),
        FOldShow(AOldShow),
        FNewShow(ANewShow) {}
  void Execute() override { Apply(FNewPos, FNewShow); }
  void Undo() override { Apply(FOldPos, FOldShow); }
  [[nodiscard]] std::u16string Description() const override {
    return FOldShow == FNewShow ? u"Move legend" : u"Toggle legend";
  }

 private:
  void Apply(TSheetChartLegendPos APos, bool AShow);
  TSheetChartLegendPos FOldPos, FNewPos;
  bool FOldShow, FNewShow;
};

class TDrawingChartCommand final : public TDrawingCommand {
 public:
  TDrawingChartCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, int32_t ADrawingIndex, TSheetChartType AOldType,
                       TSheetChartType ANewType, bool AOldIs3D, bool ANewIs3D, bool AOldStacked, bool ANewStacked,
                       std::vector<TSheetChartSeries> AOldSeries, std::vector<TSheetChartSeries> ANewSeries)
      : TDrawingCommand(AWorkbook, ASheetIndex, ADrawingIndex),
        FOldType(AOldType),
        FNewType(ANewType),
        FOldIs3D(AOldIs3D),
        FNewIs3D(ANewIs3D),
        FOldStacked(AOldStacked),
        FNewStacked(ANewStacked),
        FOldSeries(std::move(AOldSeries)),
        FNewSeries(std::move(ANewSeries)) {}
  void Execute() override { Apply(FNewType, FNewIs3D, FNewStacked, FNewSeries); }
  void Undo() override { Apply(FOldType, FOldIs3D, FOldStacked, FOldSeries); }
  [[nodiscard]] std::u16string Description() const override { return u"Edit chart"; }

 private:
  void Apply(TSheetChartType AType, bool AIs3D, bool AStacked, const std::vector<TSheetChartSeries>& ASeries);
  TSheetChartType FOldType, FNewType;
  bool FOldIs3D, FNewIs3D, FOldStacked, FNewStacked;
  std::vector<TSheetChartSeries> FOldSeries, FNewSeries;
};

class TSlicerSelectionCommand final : public TSheetCommand {
 public:
  TSlicerSelectionCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::u16string ASlicerName,
                          std::vector<std::u16string> AOldSelected, std::vector<std::u16string> ANewSelected)
      : TSheetCommand(AWorkbook, ASheetIndex),
        FSlicerName(std::move(ASlicerName)),
        FOldSelected(std::move(AOldSelected)),
        FNewSelected(std::move(ANewSelected)) {}
  void Execute() override { Apply(FNewSelected); }
  void Undo() override { Apply(FOldSelected); }
  [[nodiscard]] std::u16string Description() const override { return u"Slicer filter"; }

 private:
  void Apply(const std::vector<std::u16string>& ASelected);
  std::u16string FSlicerName;
  std::vector<std::u16string> FOldSelected, FNewSelected;
};

// The filter of one pivot field (a negative field index leaves filters alone) and the pivot's sort.
struct TPivotFilterState {
  bool HasFilter = false;
  std::vector<std::u16string> Items;
  int32_t SortField = -1;
  int32_t SortValue = -1;
  bool SortAsc = true;
};

class TPivotFilterCommand final : public TSheetCommand {
 public:
  TPivotFilterCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, std::u16string APivotName, int32_t AFieldIndex,
                      bool AOldHasFilter, bool ANewHasFilter, std::vector<std::u16string> AOldItems,
                      std::vector<std::u16string> ANewItems, int32_t AOldSortField, int32_t ANewSortField,
                      int32_t AOldSortValue, int32_t ANewSortValue, bool AOldSortAsc, bool ANewSortAsc)
      : TSheetCommand(AWorkbook, ASheetIndex),
        FPivotName(std::move(APivotName)),
        FFieldIndex(AFieldIndex),
        FOld{AOldHasFilter, std::move(AOldItems), AOldSortField, AOldSortValue, AOldSortAsc},
        FNew{ANewHasFilter, std::move(ANewItems), ANewSortField, ANewSortValue, ANewSortAsc} {}
  void Execute() override { Apply(FNew); }
  void Undo() override { Apply(FOld); }
  [[nodiscard]] std::u16string Description() const override;

 private:
  void Apply(const TPivotFilterState& AState);
  std::u16string FPivotName;
  int32_t FFieldIndex;
  TPivotFilterState FOld, FNew;
};

}  // namespace corvanite
