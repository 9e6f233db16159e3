/*
 * Offers a handle bound to one sheet, through which calling code builds drawings, tables, pivots,
 * filters, rules and layout. Methods turn A1 text into addresses, then edit the sheet's own lists
 * or pass the job to the workbook and shared helpers. The handle holds plain pointers, so the
 * workbook and sheet must outlive it, and its const methods still change the model. Many direct
 * edits end with Modified, while shapes, ink and auto-fit sizes are applied as undo commands.
 * Lookups by name that must succeed raise an Exception; the UseSheet functions at the end are the
 * way in.
 */
#include "Corvanite.AuthoringSheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.PivotEngine.Values.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kMissingWorkbookSheet[] = u"AuthoringSheet: missing workbook/sheet";
constexpr char16_t kSheetNotFound[] = u"Sheet not found: ";
constexpr char16_t kFileNotFound[] = u"File not found: ";
constexpr char16_t kTableExists[] = u"Table name already exists: ";
constexpr char16_t kTableNotFound[] = u"Table not found: ";
constexpr char16_t kPivotExists[] = u"PivotTable name already exists: ";
constexpr char16_t kPivotNotFound[] = u"PivotTable not found: ";
constexpr char16_t kOlapNotFound[] = u"OLAP connection not found: ";
constexpr char16_t kCacheMissing[] = u"Pivot cache missing";
constexpr char16_t kFieldNotFound[] = u"Field not found: ";
constexpr char16_t kSlicerNotFound[] = u"Slicer not found: ";
constexpr char16_t kRefreshBeforeChart[] = u"Refresh the PivotTable before adding a PivotChart";
constexpr char16_t kValueFieldRange[] = u"Value field index out of range";
constexpr char16_t kShowAsUnsupported[] = u"Show-as mode not supported";
// Unlike the prefixes above, which a name follows, this text is put after the name of the
// operation that failed.
constexpr char16_t kNotInWorkbook[] = u": sheet not in workbook";

constexpr uint32_t kDefaultCfFillARGB = 0xFFFFFF00;  // yellow

std::u16string Decimal(int64_t AValue) { return Utf8ToUtf16(std::to_string(AValue)); }

TCellRange ParseRange(std::u16string_view AText) { return TCellRange::FromA1(AText).Normalize(); }

// The anchor cell of a one-cell drawing: A1 for empty or invalid text.
TCellAddress OneCellAnchor(std::u16string_view AText) {
  const TCellAddress a = TrimView(AText).empty() ? TCellAddress{1, 1} : TCellAddress::FromA1(AText);
  return a.IsValid() ? a : TCellAddress{1, 1};
}

// Fixes the top left cell and a size, with no end cell. Sizes of zero or less become one pixel, so
// the drawing has an extent.
TDrawingAnchor PixelAnchor(const TCellAddress& AAt, int32_t AWidthPx, int32_t AHeightPx) {
  TDrawingAnchor anchor = TDrawingAnchor::Empty();
  anchor.Kind = dakOneCell;
  anchor.FromCol = AAt.Col;
  anchor.FromRow = AAt.Row;
  anchor.ExtCxEmu = PixelsToEmu(static_cast<float>(std::max(1, AWidthPx)), 96);
  anchor.ExtCyEmu = PixelsToEmu(static_cast<float>(std::max(1, AHeightPx)), 96);
  return anchor;
}

std::u16string ContentTypeOf(const std::filesystem::path& APath) {
  // Goes by the extension alone, ignoring case, without looking at the bytes: Photo.JPG gives
  // image/jpeg, and an unknown or missing extension counts as PNG.
  const std::u16string ext = AsciiLowerCase(Utf8ToUtf16(APath.extension().string()));
  if (ext == u".jpg" || ext == u".jpeg") return u"image/jpeg";
  if (ext == u".gif") return u"image/gif";
  if (ext == u".bmp") return u"image/bmp";
  return u"image/png";
}

}  // namespace

TAuthoringSheet TAuthoringSheet::Create(TWorkbook* AWorkbook, TWorksheet* ASheet) {
  // This test is what lets the methods below use FWorkbook and FSheet without checking them again.
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(kMissingWorkbookSheet);
  return TAuthoringSheet(AWorkbook, ASheet);
}

TSheetCellRef TAuthoringSheet::GetCellRef(std::u16string_view A1) const {
  // Formats are kept in the workbook's style sheet and not in the sheet, so the reference needs
  // both.
  return TSheetCellRef::Create(FSheet, A1, &FWorkbook->StyleSheet());
}

TSheetRangeRef TAuthoringSheet::Range(std::u16string_view A1) const {
  return TSheetRangeRef::Create(FSheet, A1, &FWorkbook->StyleSheet());
}

void TAuthoringSheet::Modified() const { FWorkbook->MarkModified(); }

// Undo commands name their sheet by index, so an operation that needs one calls this first and
// fails before it has built or changed anything.
int32_t TAuthoringSheet::RequireSheetIndex(std::u16string_view AOperation) const {
  const int32_t index = CorvaniteSheetIndexOf(FWorkbook, FSheet);
  if (index < 0) throw Exception(std::u16string(AOperation) + kNotInWorkbook);
  return index;
}

// ---- Drawings ----

TSheetDrawing* TAuthoringSheet::AddChart(const std::u16string& ATitle, TSheetChartType AType,
                                         std::vector<TSheetChartSeries> ASeries, std::u16string_view AAnchor,
                                         int32_t AWidthCols, int32_t AHeightRows) const {
  return CorvaniteAddChart(FWorkbook, FSheet, ATitle, AType, std::move(ASeries), AAnchor, AWidthCols, AHeightRows);
}

TSheetDrawing* TAuthoringSheet::AddChart(const std::u16string& ATitle, TSheetChartType AType,
                                         const std::u16string& AValuesFormula,
                                         const std::u16string& ACategoriesFormula, std::u16string_view AAnchor,
                                         int32_t AWidthCols, int32_t AHeightRows) const {
  TSheetChartSeries series;
  series.Title = ATitle;
  series.ValuesFormula = AValuesFormula;
  series.CategoriesFormula = ACategoriesFormula;
  // ATitle names both the chart and its one series, and AType is likewise used for both.
  series.PlotKind = AType;
  // The explicit vector selects the overload that takes a list of series, which does the adding.
  return AddChart(ATitle, AType, std::vector<TSheetChartSeries>{std::move(series)}, AAnchor, AWidthCols,
                  AHeightRows);
}

TSheetDrawing* TAuthoringSheet::AddPictureFromFile(const std::u16string& AFileName, std::u16string_view AAnchor,
                                                   int32_t AWidthPx, int32_t AHeightPx) const {
  const std::filesystem::path path(Utf16ToUtf8(AFileName));
  // With an error code argument an unreadable path gives false instead of a filesystem_error, so
  // the caller sees the same Exception as for a missing file.
  std::error_code ec;
  // Only regular files: a device or pipe would never end or is no picture.
  if (!std::filesystem::is_regular_file(path, ec)) throw Exception(kFileNotFound + AFileName);
  std::ifstream in(path, std::ios::binary);
  // A regular file can still refuse to open, for example for lack of read permission.
  if (!in) throw Exception(kFileNotFound + AFileName);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration. The whole file is read into memory.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return CorvaniteAddPictureBytes(FWorkbook, FSheet, std::move(bytes), ContentTypeOf(path), AAnchor, AWidthPx,
                                  AHeightPx);
}

TSheetDrawing* TAuthoringSheet::AddPictureFromBytes(std::vector<uint8_t> ABytes, std::u16string AContentType,
                                                    std::u16string_view AAnchor, int32_t AWidthPx,
                                                    int32_t AHeightPx) const {
  return CorvaniteAddPictureBytes(FWorkbook, FSheet, std::move(ABytes), std::move(AContentType), AAnchor, AWidthPx,
                                  AHeightPx);
}

TSheetDrawing* TAuthoringSheet::AddShape(const std::u16string& APresetGeom, std::u16string_view AAnchor,
                                         int32_t AWidthPx, int32_t AHeightPx, TColor AFillColor,
                                         TColor ALineColor) const {
  const int32_t sheetIndex = RequireSheetIndex(u"AddShape");
  auto drawing = std::make_unique<TSheetDrawing>();
  drawing->Kind = sdkShape;
  // The number counts drawings of every kind: on a sheet with two charts the first shape is named
  // Shape 3.
  drawing->Name = u"Shape " + Decimal(FSheet->Drawings().Count() + 1);
  drawing->PresetGeom = APresetGeom.empty() ? std::u16string(u"rect") : APresetGeom;
  drawing->HasFill = true;
  // The default colour means white here. Other colours go through SheetColorToBGR, the form that
  // the drawing's colour fields hold.
  drawing->FillColor = AFillColor == clDefault ? 0xFFFFFFu : SheetColorToBGR(AFillColor);
  drawing->HasLine = true;
  drawing->LineColor = SheetColorToBGR(ALineColor);
  drawing->Anchor = PixelAnchor(OneCellAnchor(AAnchor), AWidthPx, AHeightPx);
  // Taken before the move below empties the pointer; ownership passes to the command, and the
  // caller gets a pointer it must not delete.
  TSheetDrawing* result = drawing.get();
  // The command carries out the addition, which makes it undoable; adding the drawing to the list
  // here as well would insert it twice.
  FWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TDrawingAddCommand>(FWorkbook, sheetIndex, std::move(drawing)));
  Modified();
  return result;
}

TSheetDrawing* TAuthoringSheet::AddInkFromInkML(std::vector<uint8_t> AInkML, std::u16string_view AAnchor,
                                                int32_t AWidthPx, int32_t AHeightPx) const {
  const int32_t sheetIndex = RequireSheetIndex(u"AddInk");
  auto drawing = std::make_unique<TSheetDrawing>();
  // Ink is stored under the picture kind, the same kind that PictureCount, GetPicture and
  // DeletePicture ask for.
  drawing->Kind = sdkPicture;
  drawing->Name = u"Ink " + Decimal(FSheet->Drawings().Count() + 1);
  // The InkML bytes are moved into the drawing, so a large recording is not copied.
  drawing->SetInkMl(std::move(AInkML));
  drawing->Anchor = PixelAnchor(OneCellAnchor(AAnchor), AWidthPx, AHeightPx);
  TSheetDrawing* result = drawing.get();
  FWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TDrawingAddCommand>(FWorkbook, sheetIndex, std::move(drawing)));
  Modified();
  return result;
}

int32_t TAuthoringSheet::ChartCount() const noexcept { return CountDrawingsOfKind(FSheet, sdkChart); }
int32_t TAuthoringSheet::PictureCount() const noexcept { return CountDrawingsOfKind(FSheet, sdkPicture); }
TSheetDrawing* TAuthoringSheet::GetChart(int32_t AIndex) const { return FindDrawingOfKind(FSheet, sdkChart, AIndex); }
TSheetDrawing* TAuthoringSheet::GetPicture(int32_t AIndex) const {
  return FindDrawingOfKind(FSheet, sdkPicture, AIndex);
}
void TAuthoringSheet::DeleteChart(int32_t AIndex) const { DeleteDrawingOfKind(FWorkbook, FSheet, sdkChart, AIndex); }
void TAuthoringSheet::DeletePicture(int32_t AIndex) const {
  DeleteDrawingOfKind(FWorkbook, FSheet, sdkPicture, AIndex);
}

// ---- Tables ----

TSheetTable* TAuthoringSheet::AddTable(const std::u16string& AName, std::u16string_view ARange, bool AHasHeaderRow,
                                       bool AShowAutoFilter) const {
  const TCellRange range = ParseRange(ARange);
  TSheetTableList& tables = FSheet->Tables();
  std::u16string name = Trim(AName);
  if (name.empty()) name = u"Table" + Decimal(tables.Count() + 1);
  // Runs after the default name is chosen, so a generated name is tested like a given one. The
  // search covers this sheet's tables.
  if (tables.FindByName(name) != nullptr) throw Exception(kTableExists + name);

  auto table = std::make_unique<TSheetTable>(name, range);
  table->HasHeaderRow = AHasHeaderRow;
  table->ShowAutoFilter = AShowAutoFilter;
  TSheetTable* result = table.get();
  tables.Add(std::move(table));
  // The column names are refreshed once the table is in the sheet's list and its header setting is
  // in place.
  FSheet->RefreshTableColumnNames();
  if (AHasHeaderRow && AShowAutoFilter) {
    TCellRange filter = result->Ref;
    // Keeps the totals row out of filtering: a table on A1:C10 with totals filters A1:C9. The
    // height test stops a one-row table from ending above its start.
    if (result->HasTotalsRow && filter.Height() > 1) --filter.EndRow;
    // The sheet has one AutoFilter object, the same that EnableAutoFilter and ClearAutoFilter work
    // on.
    FSheet->AutoFilter().Enable(filter);
  }
  Modified();
  return result;
}

TSheetTable* TAuthoringSheet::MaterializeSpillAsTable(std::u16string_view AAnchor, const std::u16string& ATableName,
                                                      bool AHasHeaderRow) const {
  const TCellAddress anchor = TCellAddress::FromA1(AAnchor);
  if (!anchor.IsValid()) throw Exception(std::u16string(u"Invalid cell address: ") + std::u16string(AAnchor));
  TSpillRange spill;
  const bool spilled = FSheet->Spills().TryGetSpill(anchor.Col, anchor.Row, spill);
  // Without a spill at the anchor the area is that single cell, and the rest of the method works
  // the same for both.
  const TCellRange area = spilled ? spill.AsRange() : TCellRange{anchor.Col, anchor.Row, anchor.Col, anchor.Row};

  std::u16string name = Trim(ATableName);
  // The default name follows from the anchor, so B2 gives Import_B2. A repeated import at the same
  // place therefore finds and replaces its earlier table.
  if (name.empty()) name = u"Import_" + anchor.ToA1();

  // Read every value before the spill goes, then write the constants.
  std::vector<TCellValue> values;
  for (int32_t r = area.StartRow; r <= area.EndRow; ++r)
    for (int32_t c = area.StartCol; c <= area.EndCol; ++c) {
      if (spilled) {
        values.push_back(spill.ValueAt(c, r));
        continue;
      }
      const TCell cell = FSheet->GetCellAt(c, r);
      // A cached result wins over the stored content. A formula without one has no value to freeze
      // and becomes empty, while a plain constant is taken as it is.
      if (cell.HasCachedValue) values.push_back(cell.CachedValue);
      else if (cell.Value.Kind == cvkFormula) values.push_back(TCellValue::Empty());
      else values.push_back(cell.Value);
    }
  FSheet->Spills().ClearAnchor(anchor.Col, anchor.Row);
  size_t i = 0;
  for (int32_t r = area.StartRow; r <= area.EndRow; ++r)
    for (int32_t c = area.StartCol; c <= area.EndCol; ++c) {
      // Built from an empty cell, so nothing but the value is carried over from the old one.
      TCell cell = TCell::CreateEmpty();
      // This loop must visit cells row by row like the reading loop, since i is the sole link
      // between a value and its cell.
      cell.Value = values[i++];
      // The result must hold constants only, so a value that is itself of formula kind is written
      // as its text.
      if (cell.Value.Kind == cvkFormula) cell.Value = TCellValue::FromText(cell.Value.Formula);
      FSheet->SetCell(TCellAddress{c, r}, cell);
    }

  // AddTable refuses a name already in use, so the old table has to go first. Its cells have been
  // written by now, and removing the table entry comes after that.
  if (FSheet->Tables().FindByName(name) != nullptr) DeleteTable(name);
  return AddTable(name, area.ToA1(), AHasHeaderRow, true);
}

void TAuthoringSheet::DeleteTable(std::u16string_view AName) const {
  TSheetTableList& tables = FSheet->Tables();
  for (int32_t i = 0; i < tables.Count(); ++i) {
    const TSheetTable* t = tables.GetItem(i);
    // Either name matches, ignoring ASCII case, and the first hit in list order is taken.
    if (SameTextAscii(t->Name, AName) || SameTextAscii(t->DisplayName, AName)) {
      // The loop must end here: t points to the entry just deleted, and the later indexes have
      // moved.
      tables.Delete(i);
      Modified();
      return;
    }
  }
  throw Exception(kTableNotFound + std::u16string(AName));
}

// ---- Pivots, slicers and OLAP connections ----

TPivotTable* TAuthoringSheet::RequirePivot(std::u16string_view AName) const {
  TPivotTable* pivot = FSheet->PivotTables().FindByName(AName);
  // Turns a failed lookup into an Exception that names the pivot, so callers use the result
  // without a null test.
  if (pivot == nullptr) throw Exception(kPivotNotFound + std::u16string(AName));
  return pivot;
}

TSheetSlicer* TAuthoringSheet::RequireSlicer(std::u16string_view AName) const {
  TSheetSlicer* slicer = FSheet->Slicers().FindByName(AName);
  if (slicer == nullptr) throw Exception(kSlicerNotFound + std::u16string(AName));
  return slicer;
}

std::u16string TAuthoringSheet::PivotName(const std::u16string& AName) const {
  std::u16string name = Trim(AName);
  // A blank name gets the next number by count: with two pivots on the sheet the new one is
  // PivotTable3.
  if (name.empty()) name = u"PivotTable" + Decimal(FSheet->PivotTables().Count() + 1);
  return name;
}

TPivotTable* TAuthoringSheet::AddPivotWithCache(const std::u16string& AName, TPivotCache* ACache,
                                                std::u16string_view ADest) const {
  // The pivot refers to its cache by id and not by pointer. The cache stays in the workbook's list
  // and has to be looked up again when needed.
  auto pivot = std::make_unique<TPivotTable>(AName, ACache->Id, TCellAddress::FromA1(ADest));
  TPivotTable* result = pivot.get();
  FSheet->PivotTables().Add(std::move(pivot));
  Modified();
  return result;
}

TPivotTable* TAuthoringSheet::AddPivotTable(const std::u16string& AName, std::u16string_view ASourceRange,
                                            std::u16string_view ADest) const {
  const std::u16string name = PivotName(AName);
  // Tested before AddNew, so a refused name leaves no unused cache in the workbook.
  if (FSheet->PivotTables().FindByName(name) != nullptr) throw Exception(kPivotExists + name);
  TPivotCache* cache = FWorkbook->PivotCaches().AddNew();
  cache->SourceKind = pcsWorksheet;
  cache->SourceSheet = FSheet->Name;
  cache->SourceRange = ParseRange(ASourceRange);
  // The source fields must be set by now, because the rebuild gets nothing but the workbook and
  // this cache.
  TPivotEngine::RebuildCache(FWorkbook, cache);
  return AddPivotWithCache(name, cache, ADest);
}

TPivotTable* TAuthoringSheet::AddPivotTableMulti(const std::u16string& AName,
                                                 const std::vector<std::u16string>& ARanges,
                                                 std::u16string_view ADest) const {
  const std::u16string name = PivotName(AName);
  TPivotCache* cache = FWorkbook->PivotCaches().AddNew();
  cache->SourceKind = pcsMultiConsolidation;
  cache->SourceSheet = FSheet->Name;
  // Several source ranges are stored as the caller's text, whereas the single range of
  // AddPivotTable is parsed at once.
  cache->MultiRanges = ARanges;
  TPivotEngine::RebuildCache(FWorkbook, cache);
  return AddPivotWithCache(name, cache, ADest);
}

TPivotTable* TAuthoringSheet::AddPivotTableOlap(const std::u16string& AName, std::u16string_view AConnectionId,
                                                std::u16string_view ADest) const {
  const std::u16string name = PivotName(AName);
  const TOlapConnection* connection = FWorkbook->Connections().FindById(AConnectionId);
  // An unknown connection is refused before a cache is added, so the failure leaves the workbook
  // as it was.
  if (connection == nullptr) throw Exception(kOlapNotFound + std::u16string(AConnectionId));
  TPivotCache* cache = FWorkbook->PivotCaches().AddNew();
  cache->SourceKind = pcsOlap;
  cache->ConnectionId = std::u16string(AConnectionId);
  // OLAP data comes from the connection and not from cells, so this call takes the place of
  // RebuildCache.
  TPivotOlap::MaterializeCache(connection, cache);
  return AddPivotWithCache(name, cache, ADest);
}

// Through the hook, which the pivot engine installs (and tests may replace).
void TAuthoringSheet::RefreshPivotTable(std::u16string_view AName) const {
  TPivotTable* pivot = RequirePivot(AName);
  // The lookup above comes first, so an unknown name raises an error even when no hook is set.
  // With no hook, a known pivot is simply left as it is.
  if (const TCorvanitePivotRefreshProc& refresh = CorvanitePivotRefresh()) refresh(FWorkbook, FSheet, pivot);
}

void TAuthoringSheet::DeletePivotTable(std::u16string_view AName) const {
  TSheetPivotTableList& pivots = FSheet->PivotTables();
  for (int32_t i = 0; i < pivots.Count(); ++i)
    if (SameTextAscii(pivots.GetItem(i)->Name, AName)) {
      // Just the sheet's entry is removed here; the cache, to which slicers also refer by id, is
      // not touched.
      pivots.Delete(i);
      Modified();
      return;
    }
  throw Exception(kPivotNotFound + std::u16string(AName));
}

TSheetDrawing* TAuthoringSheet::AddPivotChart(std::u16string_view APivotName, std::u16string_view AAnchor,
                                              int32_t AWidthCols, int32_t AHeightRows) const {
  const TPivotTable* pivot = RequirePivot(APivotName);
  const TCellRange body = pivot->LastBody.Normalize();
  // A chart needs the label column and at least one value column, which a narrower body cannot
  // supply.
  if (body.Width() < 2) throw Exception(kRefreshBeforeChart);
  const std::u16string prefix = QuoteSheetNameIfNeeded(FSheet->Name) + u"!";
  // The first row and first column of the body hold captions. A body of A3:C8 gives the values
  // B4:C8 and the categories A4:A8.
  const std::u16string values =
      prefix + TCellRange{body.StartCol + 1, body.StartRow + 1, body.EndCol, body.EndRow}.ToA1();
  const std::u16string categories =
      prefix + TCellRange{body.StartCol, body.StartRow + 1, body.StartCol, body.EndRow}.ToA1();
  TSheetDrawing* chart =
      AddChart(pivot->Name + u" Chart", sctColumn, values, categories, AAnchor, AWidthCols, AHeightRows);
  // The chart is tied to its pivot by name, and the link is set on the drawing after AddChart has
  // placed it.
  chart->LinkedPivotName = pivot->Name;
  return chart;
}

void TAuthoringSheet::SetPivotFieldShowAs(std::u16string_view APivotName, int32_t AValueFieldPosition,
                                          TPivotShowAs AMode) const {
  TPivotTable* pivot = RequirePivot(APivotName);
  if (!PivotShowAsSupported(AMode)) throw Exception(kShowAsUnsupported);
  int32_t seen = 0;
  for (TPivotFieldRef& ref : pivot->Fields()) {
    if (ref.Role != pfrValue) continue;
    // The position counts value fields alone, from 0. With the fields row, value, column, value,
    // position 1 picks the fourth entry. A negative or too large position matches nothing and ends
    // in the exception below.
    if (seen++ == AValueFieldPosition) {
      ref.ShowAs = AMode;
      Modified();
      return;
    }
  }
  throw Exception(kValueFieldRange);
}

void TAuthoringSheet::AddPivotCalculatedField(std::u16string_view APivotName, const std::u16string& AFieldName,
                                              const std::u16string& AFormula) const {
  TPivotTable* pivot = RequirePivot(APivotName);
  TPivotCalcField field;
  field.Name = AFieldName;
  field.Formula = AFormula;
  // Name and formula are stored as given. No refresh happens here, so a caller who wants current
  // results calls RefreshPivotTable afterwards.
  pivot->CalcFields().push_back(std::move(field));
  Modified();
}

TSheetSlicer* TAuthoringSheet::AddSlicer(const std::u16string& ASlicerName, std::u16string_view APivotName,
                                         std::u16string_view AFieldName, std::u16string_view AAnchor) const {
  const TPivotTable* pivot = RequirePivot(APivotName);
  const TPivotCache* cache = FWorkbook->PivotCaches().FindById(pivot->CacheId);
  // The pivot holds just the id of its cache, so the lookup can fail even though the pivot exists.
  if (cache == nullptr) throw Exception(kCacheMissing);
  const int32_t field = cache->FieldIndex(AFieldName);
  if (field < 0) throw Exception(kFieldNotFound + std::u16string(AFieldName));
  std::u16string name = Trim(ASlicerName);
  if (name.empty()) name = u"Slicer" + Decimal(FSheet->Slicers().Count() + 1);
  // The field is kept as its index in the cache, not by name, and so depends on the order of the
  // cache's fields.
  auto slicer = std::make_unique<TSheetSlicer>(name, skSlicer, cache->Id, field, TCellAddress::FromA1(AAnchor));
  // Pivots are linked by name, and the slicer starts with the one it was made for.
  // SetSlicerSelection refreshes the pivots in this list.
  slicer->PivotNames = {pivot->Name};
  TSheetSlicer* result = slicer.get();
  FSheet->Slicers().Add(std::move(slicer));
  Modified();
  return result;
}

TSheetSlicer* TAuthoringSheet::AddTimeline(const std::u16string& ATimelineName, std::u16string_view APivotName,
                                           std::u16string_view AFieldName, std::u16string_view AAnchor) const {
  // Reuses the slicer path with its checks for pivot, cache and field, then turns the finished
  // slicer into a timeline.
  TSheetSlicer* timeline = AddSlicer(ATimelineName, APivotName, AFieldName, AAnchor);
  timeline->Kind = skTimeline;
  const std::u16string name = Trim(ATimelineName);
  // The count already includes the new entry, so nothing is added to it: on a sheet with two
  // slicers AddSlicer names it Slicer3, and here it becomes Timeline3.
  timeline->Name = name.empty() ? u"Timeline" + Decimal(FSheet->Slicers().Count()) : name;
  return timeline;
}

void TAuthoringSheet::SetSlicerSelection(std::u16string_view ASlicerName,
                                         const std::vector<std::u16string>& AItems) const {
  TSheetSlicer* slicer = RequireSlicer(ASlicerName);
  slicer->SetSelected(AItems);
  // A copy, because each refresh runs a replaceable hook, and the loop must not depend on the
  // slicer's own list staying unchanged meanwhile.
  const std::vector<std::u16string> pivots = slicer->PivotNames;
  for (const std::u16string& name : pivots)
    if (FSheet->PivotTables().FindByName(name) != nullptr) RefreshPivotTable(name);
  Modified();
}

void TAuthoringSheet::ToggleSlicerItem(std::u16string_view ASlicerName, std::u16string_view AItem) const {
  TSheetSlicer* slicer = RequireSlicer(ASlicerName);
  slicer->ToggleItem(AItem);
  // The toggle has already changed the slicer. Its new selection is copied and set again through
  // SetSlicerSelection, which brings the linked pivots up to date.
  const std::vector<std::u16string> selection = slicer->Selected();
  SetSlicerSelection(ASlicerName, selection);
}

void TAuthoringSheet::ClearSlicerSelection(std::u16string_view ASlicerName) const {
  // An empty list takes the same path as any other selection, so the linked pivots are refreshed
  // here too.
  SetSlicerSelection(ASlicerName, {});
}

TOlapConnection* TAuthoringSheet::AddOlapConnection(std::u16string_view AId) const {
  TOlapConnectionList& connections = FWorkbook->Connections();
  std::u16string id = Trim(AId);
  if (id.empty()) id = u"Conn" + Decimal(connections.Count() + 1);
  // Asking for an id that exists returns that connection instead of raising an error, and leaves
  // the workbook unmarked.
  if (TOlapConnection* existing = connections.FindById(id)) return existing;
  auto connection = std::make_unique<TOlapConnection>(id);
  TOlapConnection* result = connection.get();
  connections.Add(std::move(connection));
  Modified();
  return result;
}

// ---- Filters and sorting ----

void TAuthoringSheet::EnableAutoFilter(std::u16string_view ARange) const {
  FSheet->AutoFilter().Enable(ParseRange(ARange));
  Modified();
}

void TAuthoringSheet::ClearAutoFilter() const {
  FSheet->AutoFilter().Disable(FSheet);
  Modified();
}

void TAuthoringSheet::Sort(std::u16string_view ARange, int32_t AKeyColumn, bool AAscending, bool AHasHeader) const {
  const TSheetSortKey key{AKeyColumn, AAscending};
  // The span refers to the local key, which lives until the sort has returned.
  CorvaniteSortRange(FWorkbook, FSheet, ARange, std::span<const TSheetSortKey>(&key, 1), AHasHeader);
}

void TAuthoringSheet::Sort(std::u16string_view ARange, std::span<const TSheetSortKey> AKeys, bool AHasHeader) const {
  CorvaniteSortRange(FWorkbook, FSheet, ARange, AKeys, AHasHeader);
}

// ---- Conditional formats and validations ----

void TAuthoringSheet::AddConditionalFormat(std::u16string_view ARange, TCfOperator AOperator,
                                           const std::u16string& AFormula1, const std::u16string& AFormula2,
                                           TColor AFillColor, TColor AFontColor, bool ABold) const {
  TConditionalFormatRule rule;
  rule.Ranges = {ParseRange(ARange)};
  rule.Operator_ = AOperator;
  rule.Formula1 = AFormula1;
  rule.Formula2 = AFormula2;
  rule.StopIfTrue = true;
  // The default colour means that no colour was asked for, and the matching Has flag stays off so
  // that the rule leaves that property alone.
  if (AFillColor != clDefault) {
    rule.HasFill = true;
    rule.Fill = TCellFillInfo::Solid(SheetColorToRef(AFillColor));
  }
  if (AFontColor != clDefault) {
    rule.HasFontColor = true;
    rule.FontColor = SheetColorToRef(AFontColor);
  }
  // False does not force normal weight: HasBold stays off and the rule has no say about bold.
  if (ABold) rule.HasBold = rule.Bold = true;
  // A rule without any format would match and show nothing. With both colours at their default and
  // ABold false, the cells are filled with kDefaultCfFillARGB.
  if (!rule.HasFill && !rule.HasFontColor && !rule.HasBold) {
    rule.HasFill = true;
    rule.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kDefaultCfFillARGB));
  }
  FSheet->ConditionalFormats().AddRule(rule);
  Modified();
}

void TAuthoringSheet::ClearConditionalFormats(std::u16string_view ARange) const {
  // Blank text means the whole sheet, so an empty range is not a call without effect.
  if (TrimView(ARange).empty())
    FSheet->ConditionalFormats().Clear();
  else
    FSheet->ConditionalFormats().ClearOverlapping(ParseRange(ARange));
  Modified();
}

void TAuthoringSheet::AddListValidation(std::u16string_view ARange, const std::u16string& AListSource,
                                        const std::u16string& APrompt, const std::u16string& AErrorMessage) const {
  TDataValidationRule rule;
  rule.Ranges = {ParseRange(ARange)};
  rule.AllowBlank = true;
  rule.ErrorStyle = dvesStop;
  rule.ValidationType = dvtList;
  rule.Formula1 = AListSource;
  rule.Prompt = APrompt;
  // The flags follow the texts: without a prompt no input message is switched on, and without an
  // error text no error message is.
  rule.ShowInputMessage = !APrompt.empty();
  rule.Error = AErrorMessage;
  rule.ShowErrorMessage = !AErrorMessage.empty();
  FSheet->Validations().AddRule(rule);
  Modified();
}

void TAuthoringSheet::AddWholeValidation(std::u16string_view ARange, TDataValidationOperator AOperator,
                                         const std::u16string& AFormula1, const std::u16string& AFormula2) const {
  TDataValidationRule rule;
  rule.Ranges = {ParseRange(ARange)};
  rule.AllowBlank = true;
  rule.ErrorStyle = dvesStop;
  rule.ValidationType = dvtWhole;
  rule.Operator_ = AOperator;
  rule.Formula1 = AFormula1;
  rule.Formula2 = AFormula2;
  // Switched on although no text is set, unlike AddListValidation, where the flag depends on the
  // caller's message.
  rule.ShowErrorMessage = true;
  FSheet->Validations().AddRule(rule);
  Modified();
}

void TAuthoringSheet::ClearValidations(std::u16string_view ARange) const {
  // As in ClearConditionalFormats, blank text removes every rule on the sheet.
  if (TrimView(ARange).empty())
    FSheet->Validations().Clear();
  else
    FSheet->Validations().ClearOverlapping(ParseRange(ARange));
  Modified();
}

// ---- Hyperlinks and comments ----

void TAuthoringSheet::SetHyperlink(std::u16string_view ACell, const std::u16string& ATarget) const {
  const TCellAddress a = TCellAddress::FromA1(ACell);
  FSheet->SetHyperlink(a.Col, a.Row, ATarget);
  Modified();
}

void TAuthoringSheet::ClearHyperlink(std::u16string_view ACell) const {
  const TCellAddress a = TCellAddress::FromA1(ACell);
  FSheet->ClearHyperlink(a.Col, a.Row);
  Modified();
}

bool TAuthoringSheet::TryGetHyperlink(std::u16string_view ACell, std::u16string& ATarget) const {
  // Emptied first, so a failed lookup does not leave text from an earlier call in the caller's
  // string.
  ATarget.clear();
  const TCellAddress a = TCellAddress::FromA1(ACell);
  return FSheet->FindHyperlink(a.Col, a.Row, ATarget);
}

void TAuthoringSheet::SetComment(std::u16string_view ACell, const std::u16string& AText,
                                 const std::u16string& AAuthor) const {
  const TCellAddress a = TCellAddress::FromA1(ACell);
  // The author comes before the text here, the reverse of this method's own parameters. Both are
  // strings, so a swap would compile without complaint.
  FSheet->Comments().SetComment(a.Col, a.Row, AAuthor, AText);
  Modified();
}

void TAuthoringSheet::ClearComment(std::u16string_view ACell) const {
  const TCellAddress a = TCellAddress::FromA1(ACell);
  FSheet->Comments().ClearComment(a.Col, a.Row);
  Modified();
}

// ---- View, visibility and print area ----

void TAuthoringSheet::Freeze(int32_t ARows, int32_t AColumns) const {
  // Negative counts are taken as 0.
  FSheet->SetFrozenRows(std::max(0, ARows));
  FSheet->SetFrozenCols(std::max(0, AColumns));
  Modified();
}

void TAuthoringSheet::SetZoom(int32_t APercent) const {
  // Values outside 10 to 400 are pulled to the nearer bound: 5 becomes 10 and 1000 becomes 400.
  FSheet->Zoom = std::clamp(APercent, 10, 400);
  Modified();
}

void TAuthoringSheet::SetRtl(bool ARightToLeft) const {
  FSheet->RightToLeft = ARightToLeft;
  Modified();
}

void TAuthoringSheet::SetVisibility(TSheetVisibility AVisibility) const {
  const int32_t index = CorvaniteSheetIndexOf(FWorkbook, FSheet);
  // Visibility is set through the workbook by index. A sheet that is no longer in the workbook is
  // passed over without an error, whereas AddShape raises one.
  if (index >= 0) FWorkbook->SetSheetVisibility(index, AVisibility);
}

TSheetVisibility TAuthoringSheet::Visibility() const noexcept { return FSheet->Visibility; }
bool TAuthoringSheet::IsVisible() const noexcept { return FSheet->IsVisible(); }

void TAuthoringSheet::SetPrintArea(std::u16string_view ARange) const {
  FSheet->PageSetup().SetPrintArea(ParseRange(ARange));
  Modified();
}

void TAuthoringSheet::ClearPrintArea() const {
  FSheet->PageSetup().ClearPrintArea();
  Modified();
}

// ---- Rows and columns ----

void TAuthoringSheet::InsertRows(int32_t AStart, int32_t ACount) const {
  // The four insert and delete methods go through the workbook and look the index up at each call,
  // since the handle keeps a pointer and a sheet's position may change.
  FWorkbook->InsertRows(CorvaniteSheetIndexOf(FWorkbook, FSheet), AStart, ACount);
}
void TAuthoringSheet::DeleteRows(int32_t AStart, int32_t ACount) const {
  FWorkbook->DeleteRows(CorvaniteSheetIndexOf(FWorkbook, FSheet), AStart, ACount);
}
void TAuthoringSheet::InsertColumns(int32_t AStart, int32_t ACount) const {
  FWorkbook->InsertColumns(CorvaniteSheetIndexOf(FWorkbook, FSheet), AStart, ACount);
}
void TAuthoringSheet::DeleteColumns(int32_t AStart, int32_t ACount) const {
  FWorkbook->DeleteColumns(CorvaniteSheetIndexOf(FWorkbook, FSheet), AStart, ACount);
}

void TAuthoringSheet::HideRows(int32_t AFirst, int32_t ALast, bool AHidden) const {
  // Both bounds are included, here and in the range setters below. A last index below the first
  // changes no row, though the workbook is still marked. These setters write to the sizing
  // directly and create no undo command, unlike the auto-fit methods.
  for (int32_t r = AFirst; r <= ALast; ++r) FSheet->Sizing().SetRowHidden(r, AHidden);
  Modified();
}
void TAuthoringSheet::HideColumns(int32_t AFirst, int32_t ALast, bool AHidden) const {
  for (int32_t c = AFirst; c <= ALast; ++c) FSheet->Sizing().SetColHidden(c, AHidden);
  Modified();
}
void TAuthoringSheet::SetRowOutlineLevel(int32_t AFirst, int32_t ALast, int32_t ALevel) const {
  for (int32_t r = AFirst; r <= ALast; ++r) FSheet->Sizing().SetRowOutlineLevel(r, ALevel);
  Modified();
}
void TAuthoringSheet::SetColOutlineLevel(int32_t AFirst, int32_t ALast, int32_t ALevel) const {
  for (int32_t c = AFirst; c <= ALast; ++c) FSheet->Sizing().SetColOutlineLevel(c, ALevel);
  Modified();
}
void TAuthoringSheet::SetColWidthChars(int32_t AFirst, int32_t ALast, double AWidth) const {
  for (int32_t c = AFirst; c <= ALast; ++c) FSheet->Sizing().SetColWidthChars(c, AWidth);
  Modified();
}
void TAuthoringSheet::SetRowHeightPt(int32_t AFirst, int32_t ALast, double AHeight) const {
  for (int32_t r = AFirst; r <= ALast; ++r) FSheet->Sizing().SetRowHeightPt(r, AHeight);
  Modified();
}
double TAuthoringSheet::GetColWidthChars(int32_t ACol) const { return FSheet->Sizing().GetColWidthChars(ACol); }
double TAuthoringSheet::GetRowHeightPt(int32_t ARow) const { return FSheet->Sizing().GetRowHeightPt(ARow); }

void TAuthoringSheet::AutoFitColumn(int32_t ACol) const {
  if (ACol < 1) return;
  const double current = FSheet->Sizing().GetColWidthChars(ACol);
  const double fitted = TGridAutoRowHeight::ComputeColContentWidthChars(FSheet, FWorkbook, ACol, 96);
  // A difference under 0.05 is left alone, so fitting a fitted column again adds no undo step:
  // 8.43 against 8.45 changes nothing.
  if (std::abs(current - fitted) < 0.05) return;
  const int32_t index = CorvaniteSheetIndexOf(FWorkbook, FSheet);
  // The command needs a sheet index and carries the old and the new width, which is why the
  // current width was read first. For a sheet outside the workbook the width is set directly,
  // without undo.
  if (index >= 0)
    FWorkbook->UndoManager().ExecuteCommand(
        std::make_shared<TColResizeCommand>(FWorkbook, index, ACol, current, fitted));
  else
    FSheet->Sizing().SetColWidthChars(ACol, fitted);
  Modified();
}

void TAuthoringSheet::AutoFitRow(int32_t ARow) const {
  if (ARow < 1) return;
  const double current = FSheet->Sizing().GetRowHeightPt(ARow);
  const double fitted = TGridAutoRowHeight::ComputeRowContentHeightPt(FSheet, FWorkbook, ARow, 96);
  // The same threshold as for columns, here applied to the row height.
  if (std::abs(current - fitted) < 0.05) return;
  const int32_t index = CorvaniteSheetIndexOf(FWorkbook, FSheet);
  if (index >= 0)
    FWorkbook->UndoManager().ExecuteCommand(
        std::make_shared<TRowResizeCommand>(FWorkbook, index, ARow, current, fitted));
  else
    FSheet->Sizing().SetRowHeightPt(ARow, fitted);
  Modified();
}

void TAuthoringSheet::AutoFitColumns(int32_t AFrom, int32_t ATo) const {
  // The bounds may come in either order and are cut off at 1: 5 and 2 fit columns 2 to 5, and 0
  // and 3 fit 1 to 3. Each column that changes gets a command of its own.
  for (int32_t c = std::max(1, std::min(AFrom, ATo)); c <= std::max(AFrom, ATo); ++c) AutoFitColumn(c);
}

void TAuthoringSheet::AutoFitRows(int32_t AFrom, int32_t ATo) const {
  // Follows the rule of AutoFitColumns; the start at 1 saves calls that AutoFitRow would ignore.
  for (int32_t r = std::max(1, std::min(AFrom, ATo)); r <= std::max(AFrom, ATo); ++r) AutoFitRow(r);
}

// ---- Facades ----

void TWorkbookNamesFacade::Define(std::u16string_view AName, std::u16string_view AFormula) const {
  FWorkbook->SetNamedFormula(AName, AFormula);
}

void TWorkbookNamesFacade::Delete(std::u16string_view AName) const {
  // The workbook is marked only when a name was really removed, so deleting an unknown name has no
  // effect.
  if (FWorkbook->RemoveNamedFormula(AName)) FWorkbook->MarkModified();
}

bool TWorkbookNamesFacade::TryGet(std::u16string_view AName, std::u16string& AFormula) const {
  return FWorkbook->FindNamedFormula(AName, AFormula);
}

int32_t TWorkbookStylesFacade::Add(const TCellFormat& AFormat) const {
  // The index returned is the one that Resolve takes to give the format back.
  const int32_t index = FWorkbook->StyleSheet().AddCellXf(AFormat);
  FWorkbook->MarkModified();
  return index;
}

TCellFormat TWorkbookStylesFacade::Resolve(int32_t AIndex) const { return FWorkbook->StyleSheet().ResolveFormat(AIndex); }

// ---- Entry points ----

TAuthoringSheet UseSheet(TWorkbook& AWorkbook, std::u16string_view AName) {
  TWorksheet* sheet = AWorkbook.FindSheet(AName);
  // Tested here and not left to Create, so that the message can name the sheet.
  if (sheet == nullptr) throw Exception(kSheetNotFound + std::u16string(AName));
  return TAuthoringSheet::Create(&AWorkbook, sheet);
}

TAuthoringSheet UseSheet(TWorkbook& AWorkbook, int32_t AIndex) {
  // A null sheet from the lookup is caught by Create, which reports it with its general message.
  return TAuthoringSheet::Create(&AWorkbook, AWorkbook.GetSheet(AIndex));
}

TAuthoringSheet UseActiveSheet(TWorkbook& AWorkbook) {
  // Binds to the sheet active now; the handle does not follow a later change of the active sheet.
  return TAuthoringSheet::Create(&AWorkbook, AWorkbook.ActiveSheet());
}

// Gives the bare sheet and not a handle; pass its name or index to UseSheet to author on it.
TWorksheet* AddWorksheet(TWorkbook& AWorkbook, std::u16string AName) { return AWorkbook.AddSheet(std::move(AName)); }

}  // namespace corvanite
