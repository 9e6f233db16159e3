#pragma once
// The demo's pivot field list: a 300-pixel panel that creates a pivot table
// from the selected cells, lists the fields of the current pivot table's
// cache and its row, column and value fields, and adds fields, a slicer, a
// pivot chart, a percent-of-grand-total view and a calculated field, all
// through the authoring API on the linked control's active sheet.
//
// Commands whose precondition is missing (no control, no pivot table, no
// selected field, a one-row selection) do nothing; errors of the authoring
// API are not caught.

#include <QWidget>

#include <string>

#include "Corvanite.Pivot.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace corvanite {

class TAuthoringSheet;
class TCorvanite;

class TDemoPivotPanel : public QWidget {
 public:
  explicit TDemoPivotPanel(QWidget* AParent = nullptr);

  // The control is not owned.
  void Link(TCorvanite* ASheet) noexcept { FSheet = ASheet; }
  [[nodiscard]] TCorvanite* Sheet() const noexcept { return FSheet; }
  [[nodiscard]] const std::u16string& PivotName() const noexcept { return FPivotName; }

  // Makes the named pivot table of the active sheet current (or the sheet's
  // first one), fills the lists and the title, shows and raises the panel.
  void ActivatePivot(const std::u16string& APivotName);

  void BtnInsertClick();
  void BtnToRowsClick();
  void BtnToColsClick();
  void BtnToValsClick();
  void BtnToFiltersClick();
  void BtnRefreshClick();
  void BtnSlicerClick();
  void BtnChartClick();
  void BtnShowAsClick();
  void BtnCalcFieldClick();

  QWidget* Header = nullptr;
  QLabel* LblTitle = nullptr;
  QPushButton* BtnInsert = nullptr;
  QListWidget* LstFields = nullptr;
  QPushButton* BtnToRows = nullptr;
  QListWidget* LstRows = nullptr;
  QPushButton* BtnToCols = nullptr;
  QListWidget* LstCols = nullptr;
  QPushButton* BtnToVals = nullptr;
  QListWidget* LstVals = nullptr;
  QPushButton* BtnRefresh = nullptr;
  QPushButton* BtnToFilters = nullptr;
  QPushButton* BtnSlicer = nullptr;
  QPushButton* BtnChart = nullptr;
  QPushButton* BtnShowAs = nullptr;
  QPushButton* BtnCalcField = nullptr;

 private:
  // The table named FPivotName on the active sheet (case ignored), else that
  // sheet's first; its name is kept. Null without a control or a table.
  TPivotTable* CurrentPivot();
  void RefreshFieldList();
  [[nodiscard]] TAuthoringSheet ActiveSheetFacade() const;
  void AddField(TPivotFieldRole ARole, QListWidget* AList);
  void Repaint() const;

  TCorvanite* FSheet = nullptr;
  std::u16string FPivotName;
};

}  // namespace corvanite
