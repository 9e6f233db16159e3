#pragma once
// Moving a block of cells to another place, on its sheet or another one, as
// a cut and paste does: the cells keep their contents, formats and formulas as written, every
// formula of the workbook that named the moved cells names their new place,
// and the cells the block lands on are replaced. Merges, conditional formats
// and validations of the block go with it (those of the landing area go);
// defined names, validation sources and chart ranges that named the moved
// cells follow them. One undoable step.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Types.h"
#include "Corvanite.UndoCommands.h"

namespace corvanite {

class TCellMoveCommand final : public TSheetCommand {
 public:
  // ASource moved so that its top-left cell lands on ADestCol, ADestRow.
  TCellMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ASource, int32_t ADestCol,
                   int32_t ADestRow);
  // To ADestSheetIndex; a moved formula names the cells it left behind with their sheet.
  TCellMoveCommand(TWorkbook* AWorkbook, int32_t ASheetIndex, const TCellRange& ASource, int32_t ADestSheetIndex,
                   int32_t ADestCol, int32_t ADestRow);
  ~TCellMoveCommand() override;
  // Whether the block fits on the sheet at the destination.
  [[nodiscard]] static bool Fits(const TCellRange& ASource, int32_t ADestCol, int32_t ADestRow) noexcept;
  // The first run works out every changed cell from the workbook as it is; a redo applies the same cells.
  void Execute() override;
  void Undo() override;
  [[nodiscard]] std::u16string Description() const override { return u"Move cells"; }
  // The block where it landed.
  [[nodiscard]] TCellRange Destination() const noexcept;

 private:
  struct TSheetCells {
    int32_t SheetIndex = 0;
    std::vector<TCellSnapshot> Old;
    std::vector<TCellSnapshot> New;
  };
  // The sheets' merges, rule lists, names and chart ranges before and after.
  struct TParts;
  void Plan();
  void PlanParts();

  TCellRange FSource;
  int32_t FDestSheet;
  int32_t FDestCol;
  int32_t FDestRow;
  bool FPlanned = false;
  std::vector<TSheetCells> FSheets;
  std::unique_ptr<TParts> FOldParts;
  std::unique_ptr<TParts> FNewParts;
};

}  // namespace corvanite
