// Spreadsheet control: the menus of the list-validation, auto-filter and
// pivot-filter drop buttons, following a link the application left
// unhandled, and the input tip beside the active cell.
//
// Links are opened in their safe form: "#" targets inside the workbook;
// http, https and mailto (and "www." as https) parsed strictly and handed to
// the URL opener; file: only after the user confirmed it, never an executable
// or a desktop entry; nothing else. No command line is ever built.

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

#include "Corvanite.AI.Actions.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr int32_t kTagSortAscending = -2;
constexpr int32_t kTagSortDescending = -3;
constexpr int32_t kTagClearFilter = -1;
constexpr int32_t kMenuValueLimit = 41;

QString ToQ(std::u16string_view AText) {
  return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
}

QAction* AddTagged(QMenu* AMenu, const QString& ACaption, int32_t ATag) {
  QAction* action = AMenu->addAction(ACaption);
  action->setData(ATag);
  return action;
}

void AddValues(QMenu* AMenu, const std::vector<std::u16string>& AValues) {
  const int32_t count = std::min<int32_t>(kMenuValueLimit, static_cast<int32_t>(AValues.size()));
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string& value = AValues[static_cast<size_t>(i)];
    AddTagged(AMenu, value.empty() ? QStringLiteral("(Blanks)") : ToQ(value), i);
  }
}

}  // namespace

TCorvanite::TUrlOpener& TCorvanite::UrlOpener() { return CorvaniteUrlOpener(); }

void TCorvanite::ValidationDropClick() {
  TGridController* c = Controller();
  TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr) return;
  const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
  TDataValidationRule rule;
  if (!sheet->Validations().FindRuleAt(col, row, rule) || rule.ValidationType != dvtList) return;
  const std::vector<std::u16string> items = sheet->ResolveValidationListItems(rule.Formula1, FWorkbook.get());
  FValidationPopup->clear();
  for (const std::u16string& item : items) {
    QAction* action = FValidationPopup->addAction(ToQ(item));
    connect(action, &QAction::triggered, this, [this, item] { ValidationItemClick(item); });
  }
  if (FValidationPopup->isEmpty()) return;
  const TGridRect cell = c->GetMergedCellRect(col, row);
  const QPoint origin = FGridView->GridClientRect().topLeft();
  FValidationPopup->popup(FGridView->mapToGlobal(
      QPoint(origin.x() + RoundToInt(cell.Right) - 16, origin.y() + RoundToInt(cell.Bottom))));
}

void TCorvanite::ValidationItemClick(const std::u16string& AItem) {
  TGridController* c = Controller();
  TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr || !CanModifyContent()) return;
  const TCellAddress address{c->Selection().ActiveCol(), c->Selection().ActiveRow()};
  const TCell old = sheet->GetCell(address);
  TCell next = old;
  next.Value = TCellValue::FromText(AItem);
  next.RichText.clear();
  next.ClearCachedResult();
  FWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TCellEditCommand>(FWorkbook.get(), FWorkbook->ActiveSheetIndex(), address, old, next));
  GridCellChanged();
}

void TCorvanite::AutoFilterDropClick() {
  TWorksheet* sheet = ActiveSheet();
  if (FGridView == nullptr || sheet == nullptr || !sheet->AutoFilter().IsEnabled()) return;
  const int32_t col = FGridView->AutoFilterMenuCol();
  FAutoFilterPopup->clear();
  AddTagged(FAutoFilterPopup, QStringLiteral("Sort A to Z"), kTagSortAscending);
  AddTagged(FAutoFilterPopup, QStringLiteral("Sort Z to A"), kTagSortDescending);
  FAutoFilterPopup->addSeparator();
  AddTagged(FAutoFilterPopup, QStringLiteral("Clear Filter"), kTagClearFilter);
  FAutoFilterPopup->addSeparator();
  std::vector<std::u16string> values;
  sheet->AutoFilter().CollectUniqueValues(sheet, &FWorkbook->StyleSheet(), col, values);
  AddValues(FAutoFilterPopup, values);
  for (QAction* action : FAutoFilterPopup->actions()) {
    if (action->isSeparator()) continue;
    const int32_t tag = action->data().toInt();
    connect(action, &QAction::triggered, this, [this, tag] { AutoFilterMenuClick(tag); });
  }
  FAutoFilterPopup->popup(FGridView->AutoFilterDropScreenPoint(col));
}

void TCorvanite::AutoFilterMenuClick(int32_t ATag) {
  TWorksheet* sheet = ActiveSheet();
  if (FGridView == nullptr || sheet == nullptr || !CanModifyContent()) return;
  TSheetAutoFilter& filter = sheet->AutoFilter();
  const int32_t col = FGridView->AutoFilterMenuCol();
  if (ATag == kTagSortAscending || ATag == kTagSortDescending) {
    const TCellRange range = filter.DataSortRange(&sheet->Tables());
    (void)CorvaniteAISortRange(FWorkbook.get(), FWorkbook->ActiveSheetIndex(), sheet, &FWorkbook->StyleSheet(),
                               range.ToA1(), col, ATag == kTagSortAscending, true);
    if (FBehavior->AutoCalculate()) FEvaluator->RecalculateAll();
    RefreshLiveCharts();
  } else if (ATag == kTagClearFilter) {
    filter.ClearColumn(col);
  } else if (ATag >= 0) {
    std::vector<std::u16string> values;
    filter.CollectUniqueValues(sheet, &FWorkbook->StyleSheet(), col, values);
    if (ATag < static_cast<int32_t>(values.size())) {
      filter.SetColumnValues(col, {values[static_cast<size_t>(ATag)]}, false);
      filter.Apply(sheet, &FWorkbook->StyleSheet());
    }
  }
  FGridView->RefreshLayout();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  FWorkbook->MarkModified();
}

void TCorvanite::PivotFilterDropClick() {
  TWorksheet* sheet = ActiveSheet();
  if (FGridView == nullptr || sheet == nullptr) return;
  const int32_t col = FGridView->PivotFilterMenuCol(), row = FGridView->PivotFilterMenuRow();
  TPivotTable* pivot = nullptr;
  int32_t field = -1, ordinal = -1;
  if (!TPivotEngine::ResolveFilterTarget(sheet, col, row, pivot, field, ordinal) || pivot == nullptr) return;
  FPivotFilterPopup->clear();
  AddTagged(FPivotFilterPopup, QStringLiteral("Sort A to Z"), kTagSortAscending);
  AddTagged(FPivotFilterPopup, QStringLiteral("Sort Z to A"), kTagSortDescending);
  if (field >= 0) {
    FPivotFilterPopup->addSeparator();
    AddTagged(FPivotFilterPopup, QStringLiteral("Clear Filter"), kTagClearFilter);
    FPivotFilterPopup->addSeparator();
    AddValues(FPivotFilterPopup, TPivotEngine::CollectFieldItems(FWorkbook.get(), pivot, field));
  }
  for (QAction* action : FPivotFilterPopup->actions()) {
    if (action->isSeparator()) continue;
    const int32_t tag = action->data().toInt();
    connect(action, &QAction::triggered, this, [this, tag] { PivotFilterMenuClick(tag); });
  }
  FPivotFilterPopup->popup(FGridView->PivotFilterDropScreenPoint(col, row));
}

void TCorvanite::PivotFilterMenuClick(int32_t ATag) {
  TWorksheet* sheet = ActiveSheet();
  if (FGridView == nullptr || sheet == nullptr || !CanModifyContent()) return;
  TPivotTable* pivot = nullptr;
  int32_t field = -1, ordinal = -1;
  if (!TPivotEngine::ResolveFilterTarget(sheet, FGridView->PivotFilterMenuCol(), FGridView->PivotFilterMenuRow(),
                                         pivot, field, ordinal) ||
      pivot == nullptr) {
    return;
  }
  const auto selection = pivot->FilterSelections().find(field);
  const bool oldFilter = field >= 0 && selection != pivot->FilterSelections().end();
  const std::vector<std::u16string> oldItems = oldFilter ? selection->second : std::vector<std::u16string>{};
  bool newFilter = oldFilter;
  std::vector<std::u16string> newItems = oldItems;
  int32_t newSortField = pivot->SortFieldIndex, newSortValue = pivot->SortValueOrdinal;
  bool newAscending = pivot->SortAscending;
  if (ATag == kTagSortAscending || ATag == kTagSortDescending) {
    newAscending = ATag == kTagSortAscending;
    if (ordinal >= 0) {
      newSortValue = ordinal;
      newSortField = -1;
    } else if (field >= 0) {
      newSortField = field;
      newSortValue = -1;
    }
  } else if (ATag == kTagClearFilter) {
    if (field >= 0) {
      newFilter = false;
      newItems.clear();
    }
  } else if (ATag >= 0 && field >= 0) {
    const std::vector<std::u16string> items = TPivotEngine::CollectFieldItems(FWorkbook.get(), pivot, field);
    if (ATag < static_cast<int32_t>(items.size())) {
      newItems = {items[static_cast<size_t>(ATag)]};
      newFilter = true;
    }
  }
  if (newItems == oldItems && newFilter == oldFilter && newSortField == pivot->SortFieldIndex &&
      newSortValue == pivot->SortValueOrdinal && newAscending == pivot->SortAscending) {
    return;
  }
  FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TPivotFilterCommand>(
      FWorkbook.get(), FWorkbook->ActiveSheetIndex(), pivot->Name, field, oldFilter, newFilter, oldItems, newItems,
      pivot->SortFieldIndex, newSortField, pivot->SortValueOrdinal, newSortValue, pivot->SortAscending,
      newAscending));
  if (FBehavior->AutoCalculate()) FEvaluator->RecalculateAll();
  RefreshLiveCharts();
  FGridView->RefreshLayout();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
}

bool TCorvanite::FollowHyperlinkTarget(const std::u16string& ATarget) {
  std::u16string target = Trim(ATarget);
  if (target.empty()) return false;
  if (target.front() == u'#') {
    target = Trim(std::u16string_view(target).substr(1));
    if (target.empty()) return false;
  } else if (CorvaniteIsExternalLink(target)) {
    return CorvaniteOpenExternalLink(target, TCorvaniteFileLinkPolicy::Confirm);
  }
  return CorvaniteGoToLinkPlace(*this, *FWorkbook, target);
}

void TCorvanite::UpdateInputTip() {
  if (FTipPanel == nullptr || FTipLabel == nullptr || FGridView == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  TGridController* c = Controller();
  if (sheet == nullptr || c == nullptr) {
    FTipPanel->hide();
    return;
  }
  const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
  std::u16string title, prompt;
  if (!sheet->Validations().FindPromptAt(col, row, title, prompt)) {
    FTipLabel->clear();
    FTipPanel->hide();
    return;
  }
  const QString text = title.empty() ? ToQ(prompt) : ToQ(title) + QStringLiteral("\r\n") + ToQ(prompt);
  FTipLabel->setText(text);
  FTipLabel->setTextFormat(Qt::PlainText);
  FTipLabel->setWordWrap(true);
  FTipLabel->setFont(font());
  const QRect measured = QFontMetrics(font()).boundingRect(QRect(0, 0, 264, 100000), Qt::TextWordWrap, text);
  const int32_t width = std::min(280, std::max(80, measured.width() + 18));
  const int32_t height = std::max(22, measured.height() + 14);
  const TGridRect cell = c->GetMergedCellRect(col, row);
  const QRect client = FGridView->rect();
  const QPoint origin = FGridView->GridClientRect().topLeft();
  const float left = cell.Left + origin.x(), right = cell.Right + origin.x();
  const float top = cell.Top + origin.y(), bottom = cell.Bottom + origin.y();
  if (bottom < 0 || top > client.height() || right < 0 || left > client.width()) {
    FTipPanel->hide();
    return;
  }
  int32_t x = RoundToInt(left);
  int32_t y = RoundToInt(bottom) + 2;
  if (x + width > client.width() - 4) x = std::max(4, client.width() - width - 4);
  if (y + height > client.height() - 4) y = std::max(4, RoundToInt(top) - height - 2);
  x = std::max(4, x);
  y = std::max(4, y);
  // The panel is the control's child; the grid view's client point maps into it.
  const QPoint at = FGridView->mapTo(this, QPoint(x, y));
  FTipPanel->setGeometry(at.x(), at.y(), width, height);
  FTipLabel->setGeometry(8, 6, width - 16, height - 12);
  FTipPanel->show();
  FTipPanel->raise();
}

}  // namespace corvanite
