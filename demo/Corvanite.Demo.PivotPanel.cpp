// The pivot field list panel.
#include "Corvanite.Demo.PivotPanel.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr int kPanelWidth = 300;
constexpr int kListItemHeight = 15;

// The length is passed explicitly, so the text needs no terminator and an embedded null does not
// cut it short. The QString holds its own copy.
QString ToQString(const std::u16string& AText) {
  return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
}

// Passing the list as parent appends the item and hands it to the list, which deletes it on
// clear().
void AddListItem(QListWidget* AList, const std::u16string& AText) {
  auto* item = new QListWidgetItem(ToQString(AText), AList);
  item->setSizeHint(QSize(0, kListItemHeight));
}

}  // namespace

// Both helpers below append to the layout as they create, so the order of the calls is the order
// on screen. The panel starts hidden, and ActivatePivot shows it.
TDemoPivotPanel::TDemoPivotPanel(QWidget* AParent) : QWidget(AParent) {
  setFixedWidth(kPanelWidth);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Header = new QWidget(this);
  Header->setFixedHeight(36);
  auto* headerLayout = new QVBoxLayout(Header);
  headerLayout->setContentsMargins(8, 8, 0, 0);
  headerLayout->setSpacing(0);
  LblTitle = new QLabel(QStringLiteral("Pivot Field List"), Header);
  QFont bold = font;
  bold.setBold(true);
  LblTitle->setFont(bold);
  LblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  headerLayout->addWidget(LblTitle);
  layout->addWidget(Header);

  const auto button = [&](const char* ACaption, int AHeight, void (TDemoPivotPanel::*AClick)()) {
    auto* result = new QPushButton(QString::fromUtf8(ACaption), this);
    result->setFixedHeight(AHeight);
    // The lambda outlives the constructor, so it copies AClick instead of referring to it. Naming
    // the panel as context ends the connection when the panel is destroyed.
    QObject::connect(result, &QPushButton::clicked, this, [this, AClick] { (this->*AClick)(); });
    layout->addWidget(result);
    return result;
  };
  const auto list = [&](int AHeight) {
    auto* result = new QListWidget(this);
    result->setFixedHeight(AHeight);
    result->setUniformItemSizes(true);
    layout->addWidget(result);
    return result;
  };

  BtnInsert = button("Insert PivotTable from selection", 28, &TDemoPivotPanel::BtnInsertClick);
  LstFields = list(120);
  BtnToRows = button("Add to Rows", 26, &TDemoPivotPanel::BtnToRowsClick);
  LstRows = list(60);
  BtnToCols = button("Add to Columns", 26, &TDemoPivotPanel::BtnToColsClick);
  LstCols = list(60);
  BtnToVals = button("Add to Values (Sum)", 26, &TDemoPivotPanel::BtnToValsClick);
  LstVals = list(60);
  BtnRefresh = button("Refresh", 28, &TDemoPivotPanel::BtnRefreshClick);
  BtnToFilters = button("Add to Filters", 26, &TDemoPivotPanel::BtnToFiltersClick);
  BtnSlicer = button("Insert Slicer (selected field)", 26, &TDemoPivotPanel::BtnSlicerClick);
  BtnChart = button("Insert PivotChart", 26, &TDemoPivotPanel::BtnChartClick);
  BtnShowAs = button("Show Values As % of Grand", 26, &TDemoPivotPanel::BtnShowAsClick);
  BtnCalcField = button("Add Calc Field (Field*2)", 26, &TDemoPivotPanel::BtnCalcFieldClick);
  // The stretch takes the spare height, which keeps the fixed-height controls together at the top.
  layout->addStretch(1);

  hide();
}

// Callers rely on the side effect: after a non-null result FPivotName is the name of a table on
// the sheet active now, so it can go to the authoring calls even when the user has changed sheets
// since the last click. With no table the old name stays.
TPivotTable* TDemoPivotPanel::CurrentPivot() {
  if (FSheet == nullptr || FSheet->ActiveSheet() == nullptr) return nullptr;
  const TSheetPivotTableList& pivots = FSheet->ActiveSheet()->PivotTables();
  TPivotTable* pivot = pivots.FindByName(FPivotName);
  if (pivot == nullptr && pivots.Count() > 0) pivot = pivots.GetItem(0);
  if (pivot != nullptr) FPivotName = pivot->Name;
  return pivot;
}

// A row number in LstFields is the field's index in the cache, and AddField uses it as such, so
// the names must be added in cache order with none skipped. The list is cleared first and stays
// empty when there is no table or cache. The cache is rebuilt before its names are read.
void TDemoPivotPanel::RefreshFieldList() {
  LstFields->clear();
  TPivotTable* pivot = CurrentPivot();
  if (pivot == nullptr) return;
  TWorkbook* book = FSheet->Workbook();
  TPivotCache* cache = book->PivotCaches().FindById(pivot->CacheId);
  if (cache == nullptr) return;
  TPivotEngine::RebuildCache(book, cache);
  for (const std::u16string& name : cache->FieldNames()) AddListItem(LstFields, name);
}

// Dereferences the control and its active sheet without a check, so it may run only after a guard
// such as a non-null CurrentPivot(). It is made anew for each click because the active sheet can
// change in between.
TAuthoringSheet TDemoPivotPanel::ActiveSheetFacade() const {
  return UseSheet(*FSheet->Workbook(), FSheet->ActiveSheet()->Name);
}

void TDemoPivotPanel::Repaint() const { FSheet->GridView()->InvalidateAll(); }

void TDemoPivotPanel::ActivatePivot(const std::u16string& APivotName) {
  FPivotName = Trim(APivotName);
  // This comes first because it rebuilds the cache whose field names are looked up below.
  RefreshFieldList();
  LstRows->clear();
  LstCols->clear();
  LstVals->clear();
  TPivotTable* pivot = CurrentPivot();
  if (pivot != nullptr && FSheet->Workbook() != nullptr) {
    const TPivotCache* cache = FSheet->Workbook()->PivotCaches().FindById(pivot->CacheId);
    for (const TPivotFieldRef& ref : pivot->Fields()) {
      // A field reference may point outside the cache. With 5 fields, index 7 is not known and is
      // listed as "#7" instead of reading past the names.
      const bool known = cache != nullptr && ref.CacheFieldIndex >= 0 && ref.CacheFieldIndex < cache->FieldCount();
      std::u16string name;
      if (known) {
        name = cache->FieldNames()[static_cast<size_t>(ref.CacheFieldIndex)];
      } else {
        name = u"#";
        name += Utf8ToUtf16(std::to_string(ref.CacheFieldIndex));
      }
      switch (ref.Role) {
        case pfrRow: AddListItem(LstRows, name); break;
        case pfrColumn: AddListItem(LstCols, name); break;
        case pfrValue: AddListItem(LstVals, name); break;
        // Filter fields end here: the panel has no list for them.
        default: break;
      }
    }
    LblTitle->setText(QStringLiteral("Pivot: ") + ToQString(pivot->Name));
  } else {
    LblTitle->setText(QStringLiteral("Pivot Field List"));
  }
  show();
  raise();
}

// The table goes two columns right of the selection, level with its first row: for A1:C10 that is
// E1, with column D left blank.
void TDemoPivotPanel::BtnInsertClick() {
  if (FSheet == nullptr || FSheet->ActiveSheet() == nullptr || FSheet->Selection() == nullptr) return;
  const TCellRange range = FSheet->Selection()->GetRange().Normalize();
  if (range.EndRow - range.StartRow + 1 < 2) return;
  const std::u16string dest = TCellAddress::Create(range.EndCol + 2, range.StartRow).ToA1();
  const TPivotTable* pivot = ActiveSheetFacade().AddPivotTable({}, range.ToA1(), dest);
  // No name was given, so the one the table got is read back for later clicks. The role lists
  // below still show the previous table and are emptied.
  FPivotName = pivot->Name;
  RefreshFieldList();
  LstRows->clear();
  LstCols->clear();
  LstVals->clear();
}

// Adds the field selected in LstFields to the current table under the given role, and mirrors it
// in AList when there is one. Neither a refresh nor a repaint is asked for here; BtnRefreshClick
// does both.
void TDemoPivotPanel::AddField(TPivotFieldRole ARole, QListWidget* AList) {
  TPivotTable* pivot = CurrentPivot();
  const int index = LstFields->currentRow();
  if (pivot == nullptr || index < 0) return;
  TPivotFieldRef ref = TPivotFieldRef::Create(index, ARole, paSum);
  // A value field takes over the number format the cache holds for the source field; the other
  // roles leave it unset.
  if (ARole == pfrValue) {
    if (const TPivotCache* cache = FSheet->Workbook()->PivotCaches().FindById(pivot->CacheId))
      ref.NumberFormat = cache->FieldNumberFormat(index);
  }
  pivot->AddField(ref);
  if (AList != nullptr) {
    auto* item = new QListWidgetItem(LstFields->item(index)->text(), AList);
    item->setSizeHint(QSize(0, kListItemHeight));
  }
}

void TDemoPivotPanel::BtnToRowsClick() { AddField(pfrRow, LstRows); }
void TDemoPivotPanel::BtnToColsClick() { AddField(pfrColumn, LstCols); }
void TDemoPivotPanel::BtnToValsClick() { AddField(pfrValue, LstVals); }
void TDemoPivotPanel::BtnToFiltersClick() { AddField(pfrFilter, nullptr); }

void TDemoPivotPanel::BtnRefreshClick() {
  // CurrentPivot() is called for its effect as well as its result: it brings FPivotName up to date
  // for the next line.
  if (FSheet == nullptr || CurrentPivot() == nullptr) return;
  ActiveSheetFacade().RefreshPivotTable(FPivotName);
  Repaint();
}

void TDemoPivotPanel::BtnSlicerClick() {
  const TPivotTable* pivot = CurrentPivot();
  const int index = LstFields->currentRow();
  if (pivot == nullptr || index < 0) return;
  const std::u16string field = LstFields->item(index)->text().toStdU16String();
  // Eight columns right of the table's corner in the same row: a table at E1 gets its slicer at
  // M1.
  const std::u16string anchor = TCellAddress::Create(pivot->Dest.Col + 8, pivot->Dest.Row).ToA1();
  ActiveSheetFacade().AddSlicer({}, FPivotName, field, anchor);
  Repaint();
}

void TDemoPivotPanel::BtnChartClick() {
  const TPivotTable* pivot = CurrentPivot();
  if (pivot == nullptr) return;
  const TAuthoringSheet facade = ActiveSheetFacade();
  // The refresh must precede the reading of LastBody, so that the anchor follows the body as it is
  // now. A body ending in row 12 puts the chart at row 14, with one row free.
  facade.RefreshPivotTable(FPivotName);
  const std::u16string anchor = TCellAddress::Create(pivot->Dest.Col, pivot->LastBody.EndRow + 2).ToA1();
  facade.AddPivotChart(FPivotName, anchor, 8, 12);
  Repaint();
}

void TDemoPivotPanel::BtnShowAsClick() {
  if (CurrentPivot() == nullptr) return;
  const TAuthoringSheet facade = ActiveSheetFacade();
  // The index is fixed at 0, whatever is selected in the lists.
  facade.SetPivotFieldShowAs(FPivotName, 0, psaPercentOfGrand);
  facade.RefreshPivotTable(FPivotName);
  Repaint();
}

// Works on the last field of the cache, not on the selected one. If that is "Sales", the new field
// is "Salesx2" with the formula "Sales*2".
void TDemoPivotPanel::BtnCalcFieldClick() {
  const TPivotTable* pivot = CurrentPivot();
  if (pivot == nullptr) return;
  const TPivotCache* cache = FSheet->Workbook()->PivotCaches().FindById(pivot->CacheId);
  if (cache == nullptr || cache->FieldCount() < 1) return;
  // A copy, so the name stays valid if adding the field changes the cache's list.
  const std::u16string last = cache->FieldNames().back();
  const TAuthoringSheet facade = ActiveSheetFacade();
  facade.AddPivotCalculatedField(FPivotName, last + u"x2", last + u"*2");
  facade.RefreshPivotTable(FPivotName);
  Repaint();
}

}  // namespace corvanite
