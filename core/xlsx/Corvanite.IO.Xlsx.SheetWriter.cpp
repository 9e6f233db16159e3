#include "Corvanite.IO.Xlsx.SheetWriter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Comments.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.ConditionalFormats.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.IO.Xlsx.SharedStrings.h"
#include "Corvanite.IO.Xlsx.SheetProps.h"
#include "Corvanite.IO.Xlsx.Sparklines.h"
#include "Corvanite.IO.Xlsx.StylesWriter.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {


// Column letters and row digits of a cell reference.
void AppendColLetters(std::string& AOut, int32_t ACol) {
  char buf[8];
  int n = 0;
  while (ACol > 0 && n < 8) {
    const int32_t rem = (ACol - 1) % 26;
    buf[n++] = static_cast<char>('A' + rem);
    ACol = (ACol - 1) / 26;
  }
  while (n > 0) AOut.push_back(buf[--n]);
}

void AppendRef(std::string& AOut, int32_t ACol, int32_t ARow) {
  AppendColLetters(AOut, ACol);
  AppendXmlInt(AOut, ARow);
}

void AppendRange(std::string& AOut, const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  AppendRef(AOut, r.StartCol, r.StartRow);
  if (r.StartCol != r.EndCol || r.StartRow != r.EndRow) {
    AOut.push_back(':');
    AppendRef(AOut, r.EndCol, r.EndRow);
  }
}

// Error texts other programs know; the system's own circular-reference
// error has no file form and is written as #VALUE!.
const char* ErrorText(TCellErrorCode ACode) {
  switch (ACode) {
    case ceDiv0: return "#DIV/0!";
    case ceNA: return "#N/A";
    case ceName: return "#NAME?";
    case ceNull: return "#NULL!";
    case ceNum: return "#NUM!";
    case ceRef: return "#REF!";
    case ceSpill: return "#SPILL!";
    default: return "#VALUE!";
  }
}

class TFreshIds {
 public:
  void Use(const std::u16string& AId) {
    FUsed.insert(AsciiLowerCase(AId));
    if (AId.size() > 3 && StartsWithAscii(AId, u"rId")) {
      int64_t n = 0;
      bool digits = true;
      for (size_t i = 3; i < AId.size() && digits; ++i) {
        if (!IsAsciiDigit(AId[i]) || n > 100000000) digits = false;
        else n = n * 10 + (AId[i] - u'0');
      }
      if (digits) FNext = std::max<int64_t>(FNext, n + 1);
    }
  }
  std::u16string Next() {
    std::u16string id;
    do {
      id = u"rId" + IntToText(FNext++);
    } while (FUsed.count(AsciiLowerCase(id)) != 0);
    FUsed.insert(AsciiLowerCase(id));
    return id;
  }

 private:
  int64_t FNext = 1;
  std::unordered_set<std::u16string> FUsed;
};

// The default row height other programs assume when none is marked custom.
constexpr double kStandardRowHeight = 15.0;

// Hyperlinks in row-major order of their cells.
std::vector<std::pair<TCellAddress, const std::u16string*>> SortedHyperlinks(const TWorksheet& ASheet) {
  std::vector<std::pair<TCellAddress, const std::u16string*>> links;
  for (const auto& [key, target] : ASheet.Hyperlinks()) {
    const TCellAddress a = TCellAddress::FromKey(key);
    if (a.IsValid()) links.emplace_back(a, &target);
  }
  std::sort(links.begin(), links.end(), [](const auto& A, const auto& B) {
    return A.first.Row != B.first.Row ? A.first.Row < B.first.Row : A.first.Col < B.first.Col;
  });
  return links;
}

bool TableOwnsFilter(const TSheetTable& ATable, const TCellRange& AFilter) {
  if (!ATable.HasHeaderRow || !ATable.ShowAutoFilter) return false;
  TCellRange r = ATable.Ref.Normalize();
  if (ATable.HasTotalsRow && r.EndRow > r.StartRow) --r.EndRow;
  return r == AFilter.Normalize();
}

std::u16string HeaderFooterText(const THeaderFooterSection& ASection) {
  std::u16string text;
  if (!ASection.Left.empty()) text += u"&L" + ASection.Left;
  if (!ASection.Center.empty()) text += u"&C" + ASection.Center;
  if (!ASection.Right.empty()) text += u"&R" + ASection.Right;
  return text;
}

const char* ValidationTypeName(TDataValidationType AType) {
  switch (AType) {
    case dvtList: return "list";
    case dvtWhole: return "whole";
    case dvtDecimal: return "decimal";
    case dvtDate: return "date";
    case dvtTextLength: return "textLength";
    case dvtCustom: return "custom";
    default: return nullptr;
  }
}

const char* ValidationOperatorName(TDataValidationOperator AOperator) {
  switch (AOperator) {
    case dvoNotBetween: return "notBetween";
    case dvoEqual: return "equal";
    case dvoNotEqual: return "notEqual";
    case dvoGreaterThan: return "greaterThan";
    case dvoLessThan: return "lessThan";
    case dvoGreaterEqual: return "greaterThanOrEqual";
    case dvoLessEqual: return "lessThanOrEqual";
    default: return "between";
  }
}

// A cell spilled into by a dynamic array, written as a plain value so that
// other programs show it before they calculate.
struct TSpillChild {
  int32_t Col;
  const TCellValue* Value;
};

class TSheetXmlWriter {
 public:
  TSheetXmlWriter(TXlsxXmlSink& AOut, const TWorksheet& ASheet, TSheetWriteContext& AContext,
                  const TSheetWriteRels& APlan)
      : Out(AOut), Sheet(ASheet), Ctx(AContext), Plan(APlan), Sizing(ASheet.Sizing()) {}

  void Write() {
    Out.Raw(kXmlDecl).Raw("<worksheet xmlns=\"").Raw(kMainNs).Raw("\" xmlns:r=\"").Raw(kRelNs).Raw("\">");
    WriteSheetPr();
    WriteViews();
    Out.Raw("<sheetFormatPr").AttrFloat("defaultRowHeight", Sizing.DefaultRowHeight());
    // Other programs take a default height other than the standard one only when it is marked custom.
    if (std::fabs(Sizing.DefaultRowHeight() - kStandardRowHeight) > 0.01) Out.Raw(" customHeight=\"1\"");
    Out.AttrFloat("defaultColWidth", Sizing.DefaultColWidth());
    if (Sizing.ZeroHeight()) Out.Raw(" zeroHeight=\"1\"");
    if (Sizing.MaxRowOutlineLevel() > 0) Out.AttrInt("outlineLevelRow", Sizing.MaxRowOutlineLevel());
    if (Sizing.MaxColOutlineLevel() > 0) Out.AttrInt("outlineLevelCol", Sizing.MaxColOutlineLevel());
    Out.Raw("/>");
    WriteCols();
    WriteSheetData();
    WriteXlsxSheetProtection(Out, Sheet);
    WriteAutoFilter();
    WriteMerges();
    if (Ctx.Dxfs != nullptr) WriteXlsxConditionalFormats(Out, Sheet, *Ctx.Dxfs);
    WriteValidations();
    WriteHyperlinks();
    WritePageSetup();
    WriteXlsxIgnoredErrors(Out, Sheet);
    if (Sheet.Drawings().Bag().HasDrawing())
      Out.Raw("<drawing").Attr("r:id", Plan.DrawingRelId.empty() ? u"rId1" : Plan.DrawingRelId).Raw("/>");
    if (Plan.CommentPart > 0) Out.Raw("<legacyDrawing").Attr("r:id", Plan.VmlRelId).Raw("/>");
    if (!Plan.TableRelIds.empty()) {
      Out.Raw("<tableParts").AttrInt("count", static_cast<int64_t>(Plan.TableRelIds.size())).Raw('>');
      for (const std::u16string& id : Plan.TableRelIds) Out.Raw("<tablePart").Attr("r:id", id).Raw("/>");
      Out.Raw("</tableParts>");
    }
    const std::string formats = Ctx.Dxfs != nullptr ? XlsxConditionalFormatsExtension(Sheet) : std::string();
    const std::string sparklines = XlsxSparklinesExtension(Sheet);
    if (!formats.empty() || !sparklines.empty()) {
      Out.Raw("<extLst>");
      if (!formats.empty()) {
        Out.Raw("<ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" ");
        Out.Raw("xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">");
        Out.Raw(formats).Raw("</ext>");
      }
      Out.Raw(sparklines).Raw("</extLst>");
    }
    Out.Raw("</worksheet>");
    Out.Flush();
  }

 private:
  void WriteSheetPr() {
    const bool outline = !Sizing.OutlineSummaryBelow() || !Sizing.OutlineSummaryRight() ||
                         !Sizing.ShowOutlineSymbols() || Sizing.MaxRowOutlineLevel() > 0 ||
                         Sizing.MaxColOutlineLevel() > 0;
    const bool fit = Sheet.PageSetup().FitToPage;
    // Rows the filter's criteria hide make the sheet "filtered".
    bool filtered = false;
    if (Sheet.AutoFilter().IsEnabled()) {
      bool active = false;
      TCellRange range;
      std::vector<TAutoFilterColumn> columns;
      Sheet.AutoFilter().CopyState(active, range, columns);
      filtered = std::any_of(columns.begin(), columns.end(), [](const TAutoFilterColumn& C) { return C.Active; });
    }
    if (!outline && !fit && !filtered && !Sheet.HasTabColor) return;
    Out.Raw(filtered ? "<sheetPr filterMode=\"1\">" : "<sheetPr>");
    WriteXlsxTabColor(Out, Sheet);
    if (outline) {
      Out.Raw("<outlinePr").AttrRaw("summaryBelow", Sizing.OutlineSummaryBelow() ? "1" : "0");
      Out.AttrRaw("summaryRight", Sizing.OutlineSummaryRight() ? "1" : "0");
      if (!Sizing.ShowOutlineSymbols()) Out.Raw(" showOutlineSymbols=\"0\"");
      Out.Raw("/>");
    }
    if (fit) Out.Raw("<pageSetUpPr fitToPage=\"1\"/>");
    Out.Raw("</sheetPr>");
  }

  void WriteViews() {
    const TSheetSavedView& view = Sheet.SavedView();
    const int32_t frozenRows = Sheet.FrozenRows();
    const int32_t frozenCols = Sheet.FrozenCols();
    const bool viewTopLeft = view.HasView() && view.TopLeftCol() >= 1 && view.TopLeftRow() >= 1;
    Out.Raw("<sheetViews><sheetView");
    if (Ctx.SheetIndex == Ctx.ActiveSheetIndex) Out.Raw(" tabSelected=\"1\"");
    if (!Sheet.ShowGridLines) Out.Raw(" showGridLines=\"0\"");
    if (!Sheet.ShowHeaders) Out.Raw(" showRowColHeaders=\"0\"");
    if (Sheet.ShowFormulas) Out.Raw(" showFormulas=\"1\"");
    if (!Sheet.ShowZeros) Out.Raw(" showZeros=\"0\"");
    if (Sheet.RightToLeft) Out.Raw(" rightToLeft=\"1\"");
    if (Sheet.Zoom > 0 && Sheet.Zoom != 100) Out.AttrInt("zoomScale", Sheet.Zoom);
    std::string topLeft;
    if (viewTopLeft) AppendRef(topLeft, view.TopLeftCol(), view.TopLeftRow());
    else AppendRef(topLeft, frozenCols + 1, frozenRows + 1);
    if (frozenRows == 0 && frozenCols == 0 && viewTopLeft) Out.AttrRaw("topLeftCell", topLeft);
    Out.Raw(" workbookViewId=\"0\"");
    const bool frozen = frozenRows > 0 || frozenCols > 0;
    const bool split = !frozen && (Sheet.SplitX > 0 || Sheet.SplitY > 0);
    if (!frozen && !split && !view.HasView()) {
      Out.Raw("/></sheetViews>");
      return;
    }
    Out.Raw('>');
    const char* pane = frozenRows > 0 && frozenCols > 0 ? "bottomRight" : frozenRows > 0 ? "bottomLeft" : "topRight";
    if (frozen) {
      Out.Raw("<pane");
      if (frozenCols > 0) Out.AttrInt("xSplit", frozenCols);
      if (frozenRows > 0) Out.AttrInt("ySplit", frozenRows);
      Out.AttrRaw("topLeftCell", topLeft).AttrRaw("activePane", pane).Raw(" state=\"frozen\"/>");
    } else if (split) {
      Out.Raw("<pane");
      if (Sheet.SplitX > 0) Out.AttrFloat("xSplit", Sheet.SplitX);
      if (Sheet.SplitY > 0) Out.AttrFloat("ySplit", Sheet.SplitY);
      if (Sheet.SplitTopLeft.IsValid()) {
        std::string cell;
        AppendRef(cell, Sheet.SplitTopLeft.Col, Sheet.SplitTopLeft.Row);
        Out.AttrRaw("topLeftCell", cell);
      }
      if (!Sheet.SplitActivePane.empty()) Out.Attr("activePane", Sheet.SplitActivePane);
      Out.Raw("/>");
    }
    if (view.HasView()) {
      std::string active;
      AppendRef(active, std::max(1, view.ActiveCol()), std::max(1, view.ActiveRow()));
      std::u16string sqref = TSheetSavedView::FormatSqref(view.SelectionRanges());
      Out.Raw("<selection");
      if (frozen) Out.AttrRaw("pane", pane);
      Out.AttrRaw("activeCell", active);
      if (sqref.empty()) Out.AttrRaw("sqref", active);
      else Out.Attr("sqref", sqref);
      Out.Raw("/>");
    }
    Out.Raw("</sheetView></sheetViews>");
  }

  // A style index of the style sheet as written (0 for one it lacks).
  [[nodiscard]] int32_t StyleIndexOf(int32_t AStyle) const {
    return AStyle > 0 && AStyle < static_cast<int32_t>(Ctx.CellXfs->Formats().size()) ? AStyle : 0;
  }

  void WriteCols() {
    std::set<int32_t> cols;
    for (const auto& e : Sizing.ColWidths()) cols.insert(e.first);
    for (const auto& e : Sizing.HiddenCols()) cols.insert(e.first);
    for (const auto& e : Sizing.ColOutlineLevels()) cols.insert(e.first);
    for (const auto& e : Sizing.ColCollapsed()) cols.insert(e.first);
    for (const auto& e : Sizing.ColStyles()) cols.insert(e.first);
    if (cols.empty()) return;
    struct TCol {
      double Width;
      bool Hidden;
      int32_t Level;
      bool Collapsed;
      int32_t Style;
      bool operator==(const TCol&) const = default;
    };
    auto describe = [&](int32_t c) {
      return TCol{Sizing.GetColWidthChars(c), Sizing.IsColHidden(c), Sizing.GetColOutlineLevel(c),
                  Sizing.IsColCollapsed(c), StyleIndexOf(Sizing.GetColStyle(c))};
    };
    Out.Raw("<cols>");
    // Neighbouring columns alike in every respect share one element.
    for (auto it = cols.begin(); it != cols.end();) {
      if (*it < 1 || *it > kMaxCols) {
        ++it;
        continue;
      }
      const int32_t first = *it;
      const TCol d = describe(first);
      int32_t last = first;
      auto next = std::next(it);
      while (next != cols.end() && *next == last + 1 && describe(*next) == d) {
        last = *next;
        ++next;
      }
      Out.Raw("<col").AttrInt("min", first).AttrInt("max", last).AttrFloat("width", d.Width);
      if (d.Style > 0) Out.AttrInt("style", d.Style);
      Out.Raw(" customWidth=\"1\"");
      if (d.Hidden) Out.Raw(" hidden=\"1\"");
      if (d.Level > 0) Out.AttrInt("outlineLevel", d.Level);
      if (d.Collapsed) Out.Raw(" collapsed=\"1\"");
      Out.Raw("/>");
      it = next;
    }
    Out.Raw("</cols>");
  }

  void CollectSpillChildren() {
    if (Sheet.Spills().Count() == 0) return;
    const TSpillMap& spills = Sheet.Spills();
    Sheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkFormula) return;
      const TSpillRange* s = spills.FindSpill(ACol, ARow);
      if (s == nullptr) return;
      for (int32_t r = s->AnchorRow; r <= s->EndRow; ++r)
        for (int32_t c = s->AnchorCol; c <= s->EndCol; ++c) {
          if (r == ARow && c == ACol) continue;
          const TCellValue* v = s->ValuePtrAt(c, r);
          if (v != nullptr && v->Kind != cvkEmpty) Children[r].push_back(TSpillChild{c, v});
        }
    });
    for (auto& [row, list] : Children)
      std::sort(list.begin(), list.end(), [](const TSpillChild& A, const TSpillChild& B) { return A.Col < B.Col; });
  }

  void WriteSheetData() {
    CollectSpillChildren();
    // Rows that carry sizing of their own are written even without cells.
    std::vector<int32_t> sizedRows;
    for (const auto& e : Sizing.RowHeights()) sizedRows.push_back(e.first);
    for (const auto& e : Sizing.HiddenRows()) sizedRows.push_back(e.first);
    if (Sizing.ZeroHeight())
      for (const auto& e : Sizing.ShownRows()) sizedRows.push_back(e.first);
    for (const auto& e : Sizing.RowOutlineLevels()) sizedRows.push_back(e.first);
    for (const auto& e : Sizing.RowCollapsed()) sizedRows.push_back(e.first);
    for (const auto& e : Sizing.RowStyles()) sizedRows.push_back(e.first);
    for (const auto& e : Children) sizedRows.push_back(e.first);
    std::sort(sizedRows.begin(), sizedRows.end());
    sizedRows.erase(std::unique(sizedRows.begin(), sizedRows.end()), sizedRows.end());
    size_t nextSized = 0;
    Out.Raw("<sheetData>");
    int32_t openRow = 0;
    auto flushUpTo = [&](int32_t ARow) {  // rows before ARow that hold no stored cell
      while (nextSized < sizedRows.size() && sizedRows[nextSized] < ARow) {
        const int32_t r = sizedRows[nextSized++];
        if (r < 1 || r > kMaxRows) continue;
        OpenRow(r);
        CloseRow(r, 0);
      }
      if (nextSized < sizedRows.size() && sizedRows[nextSized] == ARow) ++nextSized;
    };
    Sheet.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (ARow != openRow) {
        if (openRow != 0) CloseRow(openRow, 0);
        flushUpTo(ARow);
        OpenRow(ARow);
        openRow = ARow;
      }
      // A styled empty cell that a spill covers is written with the spilled value.
      const TSpillChild* child = WriteChildrenBefore(ARow, ACol);
      if (child != nullptr && AView.Kind() == cvkEmpty && AView.RichText().empty())
        WriteValueCell(ACol, *child->Value, StyleOf(AView));
      else
        WriteCell(ACol, ARow, AView);
      Out.MaybeFlush();
    });
    if (openRow != 0) CloseRow(openRow, 0);
    flushUpTo(kMaxRows + 1);
    Out.Raw("</sheetData>");
  }

  void OpenRow(int32_t ARow) {
    Out.Raw("<row r=\"");
    RowDigits.clear();
    AppendXmlInt(RowDigits, ARow);
    Out.Raw(RowDigits).Raw('"');
    const double height = Sizing.GetRowHeightPt(ARow);
    // A height set on the row stays on it even where it equals the default.
    if (std::fabs(height - Sizing.DefaultRowHeight()) > 0.01 || Sizing.RowHeights().count(ARow) != 0)
      Out.AttrFloat("ht", height).Raw(" customHeight=\"1\"");
    if (Sizing.IsRowHidden(ARow)) Out.Raw(" hidden=\"1\"");
    if (const int32_t level = Sizing.GetRowOutlineLevel(ARow); level > 0) Out.AttrInt("outlineLevel", level);
    if (Sizing.IsRowCollapsed(ARow)) Out.Raw(" collapsed=\"1\"");
    if (const int32_t style = StyleIndexOf(Sizing.GetRowStyle(ARow)); style > 0)
      Out.AttrInt("s", style).Raw(" customFormat=\"1\"");
    Out.Raw('>');
    ChildRow = Children.find(ARow);
    ChildIndex = 0;
  }

  void CloseRow(int32_t ARow, int32_t) {
    WriteChildrenBefore(ARow, kMaxCols + 1);
    Out.Raw("</row>");
    Out.MaybeFlush();
  }

  // Writes the spilled values of the open row before the column; gives the
  // one at the column (where a stored cell stands), or null.
  const TSpillChild* WriteChildrenBefore(int32_t, int32_t ACol) {
    if (ChildRow == Children.end()) return nullptr;
    const std::vector<TSpillChild>& list = ChildRow->second;
    const TSpillChild* at = nullptr;
    while (ChildIndex < list.size() && list[ChildIndex].Col <= ACol) {
      const TSpillChild& child = list[ChildIndex++];
      if (child.Col == ACol) {
        at = &child;
        continue;
      }
      WriteValueCell(child.Col, *child.Value, 0);
    }
    return at;
  }

  void StartCell(int32_t ACol, int32_t AStyle) {
    Out.Raw("<c r=\"");
    AppendColLetters(Out.Buffer(), ACol);
    Out.Raw(RowDigits).Raw('"');
    if (AStyle > 0) Out.AttrInt("s", AStyle);
  }

  void WriteValueCell(int32_t ACol, const TCellValue& AValue, int32_t AStyle) {
    switch (AValue.Kind) {
      case cvkNumber:
        if (!std::isfinite(AValue.Number)) {
          StartCell(ACol, AStyle);
          Out.Raw(" t=\"e\"><v>#NUM!</v></c>");
          return;
        }
        StartCell(ACol, AStyle);
        Out.Raw("><v>").Float(AValue.Number).Raw("</v></c>");
        return;
      case cvkText:
        StartCell(ACol, AStyle);
        Out.Raw(" t=\"s\"><v>").Int(Ctx.Strings->Table().FindOrAdd(AValue.Text)).Raw("</v></c>");
        return;
      case cvkBoolean:
        StartCell(ACol, AStyle);
        Out.Raw(AValue.BooleanValue ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
        return;
      case cvkError:
        StartCell(ACol, AStyle);
        Out.Raw(" t=\"e\"><v>").Raw(ErrorText(AValue.ErrorCode)).Raw("</v></c>");
        return;
      default:
        if (AStyle > 0) {
          StartCell(ACol, AStyle);
          Out.Raw("/>");
        }
        return;
    }
  }

  int32_t StyleOf(const TCellView& AView) {
    if (AView.HasFormatOverride()) return Ctx.CellXfs->IndexOf(AView.FormatOverride());
    const int32_t s = AView.StyleIndex();
    return s > 0 && s < static_cast<int32_t>(Ctx.CellXfs->Formats().size()) ? s : 0;
  }

  void WriteCell(int32_t ACol, int32_t ARow, const TCellView& AView) {
    const int32_t style = StyleOf(AView);
    switch (AView.Kind()) {
      case cvkText:
        StartCell(ACol, style);
        Out.Raw(" t=\"s\"><v>").Int(Ctx.Strings->IndexOf(AView)).Raw("</v></c>");
        return;
      case cvkNumber: {
        const double n = AView.Number();
        StartCell(ACol, style);
        if (std::isfinite(n)) Out.Raw("><v>").Float(n).Raw("</v></c>");
        else Out.Raw(" t=\"e\"><v>#NUM!</v></c>");
        return;
      }
      case cvkBoolean:
        StartCell(ACol, style);
        Out.Raw(AView.BooleanValue() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
        return;
      case cvkError:
        StartCell(ACol, style);
        Out.Raw(" t=\"e\"><v>").Raw(ErrorText(AView.ErrorCode())).Raw("</v></c>");
        return;
      case cvkFormula: WriteFormulaCell(ACol, ARow, style, AView); return;
      default:
        StartCell(ACol, style);
        Out.Raw("/>");
        return;
    }
  }

  void WriteFormulaCell(int32_t ACol, int32_t ARow, int32_t AStyle, const TCellView& AView) {
    const TSpillRange* spill = Sheet.Spills().Count() > 0 ? Sheet.Spills().FindSpill(ACol, ARow) : nullptr;
    const bool spills = spill != nullptr && (spill->RowCount() > 1 || spill->ColCount() > 1);
    // An array formula with a fixed range is written as one without
    // dynamic-array metadata, over its range.
    const TCellRange* fixed =
        Sheet.ArrayFormulas().Empty() ? nullptr : Sheet.ArrayFormulas().FindByAnchor(ACol, ARow);
    bool dynamic = false;
    std::u16string& fileText = FFileText;
    if (fixed != nullptr)
      fileText = XlsxFormulaFileText(AView.Formula(), true);
    else if (!spills && Ctx.FormulaTexts != nullptr)
      Ctx.FormulaTexts->CellText(AView, fileText, dynamic);
    else
      fileText = XlsxCellFormulaFileText(AView.Formula(), spills, dynamic);
    StartCell(ACol, AStyle);
    TCellValueKind cached = AView.HasCachedValue() ? AView.CachedKind() : cvkEmpty;
    TCellValue cachedValue;
    if (cached == cvkBoolean || cached == cvkError || cached == cvkFormula) cachedValue = AView.CachedValue();
    double number = cached == cvkNumber ? AView.CachedNumber() : 0;
    if (cached == cvkNumber && !std::isfinite(number)) {
      cached = cvkError;
      cachedValue = TCellValue::FromError(ceNum);
    }
    switch (cached) {
      case cvkText:
      case cvkFormula: Out.Raw(" t=\"str\""); break;
      case cvkBoolean: Out.Raw(" t=\"b\""); break;
      case cvkError: Out.Raw(" t=\"e\""); break;
      default: break;
    }
    if (fixed != nullptr) {
      Out.Raw("><f t=\"array\" ref=\"");
      if (fixed->Width() > 1 || fixed->Height() > 1) AppendRange(Out.Buffer(), *fixed);
      else AppendRef(Out.Buffer(), ACol, ARow);
      Out.Raw("\">");
    } else if (dynamic) {
      Ctx.UsedDynamicArrays = true;
      Out.Raw(" cm=\"1\"><f t=\"array\" ref=\"");
      if (spills) AppendRange(Out.Buffer(), spill->AsRange());
      else AppendRef(Out.Buffer(), ACol, ARow);
      Out.Raw("\">");
    } else {
      Out.Raw("><f>");
    }
    Out.Text(fileText).Raw("</f>");
    switch (cached) {
      case cvkNumber: Out.Raw("<v>").Float(number).Raw("</v>"); break;
      case cvkText: Out.Raw("<v>").Text(AView.CachedText()).Raw("</v>"); break;
      case cvkFormula: Out.Raw("<v>").Text(cachedValue.Text).Raw("</v>"); break;
      case cvkBoolean: Out.Raw(cachedValue.BooleanValue ? "<v>1</v>" : "<v>0</v>"); break;
      case cvkError: Out.Raw("<v>").Raw(ErrorText(cachedValue.ErrorCode)).Raw("</v>"); break;
      default: break;
    }
    Out.Raw("</c>");
  }

  void WriteAutoFilter() {
    const TSheetAutoFilter& filter = Sheet.AutoFilter();
    if (!filter.IsEnabled()) return;
    bool active = false;
    TCellRange range;
    std::vector<TAutoFilterColumn> columns;
    filter.CopyState(active, range, columns);
    for (const auto& table : Sheet.Tables().Items())
      if (TableOwnsFilter(*table, range)) return;
    const TCellRange r = range.Normalize();
    Out.Raw("<autoFilter ref=\"");
    AppendRange(Out.Buffer(), r);
    Out.Raw('"');
    bool any = false;
    for (const TAutoFilterColumn& c : columns) {
      if (!c.Active || c.Col < r.StartCol) continue;
      if (!any) Out.Raw('>');
      any = true;
      Out.Raw("<filterColumn").AttrInt("colId", c.Col - r.StartCol).Raw('>');
      if (c.HasKeptCriteria()) {
        WriteKeptFilter(c);
      } else if (!c.Contains.empty()) {
        // A "contains" criterion is a wildcard pattern in the file ("~"
        // escapes the wildcard characters of the text itself).
        std::u16string pattern = u"*";
        for (const char16_t ch : c.Contains) {
          if (ch == u'*' || ch == u'?' || ch == u'~') pattern += u'~';
          pattern += ch;
        }
        pattern += u'*';
        Out.Raw("<customFilters><customFilter").Attr("val", pattern).Raw("/></customFilters>");
      } else if (!c.Values.empty()) {
        // Blanks are a flag of the list in the file.
        const bool blank = std::find(c.Values.begin(), c.Values.end(), std::u16string()) != c.Values.end();
        Out.Raw(blank ? "<filters blank=\"1\">" : "<filters>");
        for (const std::u16string& v : c.Values)
          if (!v.empty()) Out.Raw("<filter").Attr("val", v).Raw("/>");
        Out.Raw("</filters>");
      } else {
        Out.Raw("<filters/>");
      }
      Out.Raw("</filterColumn>");
    }
    Out.Raw(any ? "</autoFilter>" : "/>");
  }

  void WriteMerges() {
    const auto& merges = Sheet.Merges().Items();
    if (merges.empty()) return;
    Out.Raw("<mergeCells").AttrInt("count", static_cast<int64_t>(merges.size())).Raw('>');
    for (const TMergedRange& m : merges) {
      Out.Raw("<mergeCell ref=\"");
      AppendRef(Out.Buffer(), m.StartCol, m.StartRow);
      Out.Raw(':');
      AppendRef(Out.Buffer(), m.EndCol, m.EndRow);
      Out.Raw("\"/>");
    }
    Out.Raw("</mergeCells>");
  }

  void WriteValidations() {
    std::vector<const TDataValidationRule*> rules;
    for (const TDataValidationRule& r : Sheet.Validations().Rules())
      if ((r.ValidationType != dvtNone || !r.Prompt.empty() || !r.PromptTitle.empty()) && !r.Ranges.empty())
        rules.push_back(&r);
    if (rules.empty()) return;
    Out.Raw("<dataValidations").AttrInt("count", static_cast<int64_t>(rules.size())).Raw('>');
    for (const TDataValidationRule* r : rules) {
      Out.Raw("<dataValidation");
      // A rule of no type ("none", the default) only shows its input prompt.
      if (const char* type = ValidationTypeName(r->ValidationType)) Out.AttrRaw("type", type);
      Out.AttrRaw("operator", ValidationOperatorName(r->Operator_));
      Out.AttrRaw("allowBlank", r->AllowBlank ? "1" : "0");
      Out.AttrRaw("showInputMessage", r->ShowInputMessage ? "1" : "0");
      Out.AttrRaw("showErrorMessage", r->ShowErrorMessage ? "1" : "0");
      Out.AttrRaw("errorStyle", r->ErrorStyle == dvesWarning       ? "warning"
                                : r->ErrorStyle == dvesInformation ? "information"
                                                                   : "stop");
      Out.Raw(" sqref=\"");
      for (size_t i = 0; i < r->Ranges.size(); ++i) {
        if (i > 0) Out.Raw(' ');
        AppendRange(Out.Buffer(), r->Ranges[i]);
      }
      Out.Raw('"');
      if (!r->PromptTitle.empty()) Out.Attr("promptTitle", r->PromptTitle);
      if (!r->Prompt.empty()) Out.Attr("prompt", r->Prompt);
      if (!r->ErrorTitle.empty()) Out.Attr("errorTitle", r->ErrorTitle);
      if (!r->Error.empty()) Out.Attr("error", r->Error);
      Out.Raw('>');
      if (!r->Formula1.empty()) Out.Element("formula1", ValidationFormula(r->Formula1));
      if (!r->Formula2.empty()) Out.Element("formula2", ValidationFormula(r->Formula2));
      Out.Raw("</dataValidation>");
    }
    Out.Raw("</dataValidations>");
  }

  // The file carries validation formulas without "=".
  static std::u16string ValidationFormula(const std::u16string& AText) {
    if (!AText.empty() && AText.front() == u'=') return XlsxFormulaFileText(AText, false);
    return AText;
  }

  // The link's tooltip and display text, where it has them.
  void WriteLinkTexts(const TCellAddress& ACell) {
    if (Sheet.HyperlinkTooltips.empty() && Sheet.HyperlinkDisplays.empty()) return;
    const std::u16string key = ACell.ToKey();
    for (const auto& [name, texts] : {std::pair{"tooltip", &Sheet.HyperlinkTooltips},
                                      std::pair{"display", &Sheet.HyperlinkDisplays}}) {
      const auto it = texts->find(key);
      if (it != texts->end() && !it->second.empty()) Out.Attr(name, it->second);
    }
  }

  void WriteHyperlinks() {
    if (Sheet.Hyperlinks().empty()) return;
    Out.Raw("<hyperlinks>");
    for (const auto& [cell, target] : SortedHyperlinks(Sheet)) {
      const std::u16string trimmed = Trim(*target);
      if (trimmed.empty()) continue;
      std::string ref;
      AppendRef(ref, cell.Col, cell.Row);
      std::u16string_view address, location;
      SplitLinkTarget(trimmed, address, location);
      if (!address.empty()) {
        for (size_t i = 0; i < Plan.ExternalTargets.size(); ++i)
          if (SameTextAscii(Plan.ExternalTargets[i], address)) {
            Out.Raw("<hyperlink").AttrRaw("ref", ref).Attr("r:id", Plan.ExternalRelIds[i]);
            if (!location.empty()) Out.Attr("location", location);
            WriteLinkTexts(cell);
            Out.Raw("/>");
            break;
          }
        continue;
      }
      Out.Raw("<hyperlink").AttrRaw("ref", ref).Attr("location", location);
      WriteLinkTexts(cell);
      Out.Raw("/>");
    }
    Out.Raw("</hyperlinks>");
  }

  void WriteKeptFilter(const TAutoFilterColumn& C) {
    if (!C.Comparisons.empty()) {
      Out.Raw("<customFilters");
      if (C.ComparisonsAnd) Out.Raw(" and=\"1\"");
      Out.Raw('>');
      for (const TAutoFilterColumn::TComparison& c : C.Comparisons) {
        Out.Raw("<customFilter");
        if (!c.Operator.empty()) Out.Attr("operator", c.Operator);
        Out.Attr("val", c.Value).Raw("/>");
      }
      Out.Raw("</customFilters>");
    } else if (C.HasTop10) {
      Out.Raw("<top10").AttrRaw("top", C.Top10Top ? "1" : "0").AttrRaw("percent", C.Top10Percent ? "1" : "0");
      Out.AttrFloat("val", C.Top10Value);
      if (!C.Top10FilterValue.empty()) Out.Attr("filterVal", C.Top10FilterValue);
      Out.Raw("/>");
    } else if (!C.DynamicType.empty()) {
      Out.Raw("<dynamicFilter").Attr("type", C.DynamicType);
      if (!C.DynamicValue.empty()) Out.Attr("val", C.DynamicValue);
      if (!C.DynamicMaxValue.empty()) Out.Attr("maxVal", C.DynamicMaxValue);
      Out.Raw("/>");
    } else if (C.HasColor) {
      Out.Raw("<colorFilter");
      if (C.HasColorValue && Ctx.Dxfs != nullptr) {
        TConditionalFormatRule style;
        if (C.ColorCellColor) {
          style.HasFill = true;
          style.Fill.PatternType = 1;
          style.Fill.ForegroundColor = C.Color;
        } else {
          style.HasFontColor = true;
          style.FontColor = C.Color;
        }
        Out.AttrInt("dxfId", Ctx.Dxfs->IndexOf(style));
      }
      Out.AttrRaw("cellColor", C.ColorCellColor ? "1" : "0");
      Out.Raw("/>");
    }
  }

  void WritePageSetup() {
    const TPageSetup& p = Sheet.PageSetup();
    if (p.PrintGridlines || p.PrintHeadings || p.CenterHorizontally || p.CenterVertically) {
      Out.Raw("<printOptions");
      if (p.CenterHorizontally) Out.Raw(" horizontalCentered=\"1\"");
      if (p.CenterVertically) Out.Raw(" verticalCentered=\"1\"");
      if (p.PrintHeadings) Out.Raw(" headings=\"1\"");
      if (p.PrintGridlines) Out.Raw(" gridLines=\"1\"");
      Out.Raw("/>");
    }
    Out.Raw("<pageMargins").AttrFloat("left", p.MarginLeft).AttrFloat("right", p.MarginRight);
    Out.AttrFloat("top", p.MarginTop).AttrFloat("bottom", p.MarginBottom);
    Out.AttrFloat("header", p.MarginHeader).AttrFloat("footer", p.MarginFooter).Raw("/>");
    // A sheet read without page setup stays without one while it keeps the defaults.
    const TPageSetup defaults;
    const bool pageSetup = p.HasPageSetup || p.PaperSize() != defaults.PaperSize() || p.FitToPage ||
                           p.ScalePercent != 100 || p.FirstPageNumber > 0 || p.PageOrder != poDownThenOver ||
                           p.Orientation != poPortrait || p.BlackAndWhite || p.DraftQuality ||
                           p.CommentsMode != pcmNone || p.ErrorsMode != pemDisplayed;
    if (pageSetup) WritePageSetupElement(p);
    const std::u16string header = HeaderFooterText(p.Header);
    const std::u16string footer = HeaderFooterText(p.Footer);
    const struct {
      const char* Name;
      std::u16string Text;
    } parts[] = {{"oddHeader", header},
                 {"oddFooter", footer},
                 {"evenHeader", HeaderFooterText(p.EvenHeader)},
                 {"evenFooter", HeaderFooterText(p.EvenFooter)},
                 {"firstHeader", HeaderFooterText(p.FirstHeader)},
                 {"firstFooter", HeaderFooterText(p.FirstFooter)}};
    Out.Raw("<headerFooter");
    if (p.DifferentOddEven) Out.Raw(" differentOddEven=\"1\"");
    if (p.DifferentFirst) Out.Raw(" differentFirst=\"1\"");
    if (!p.ScaleWithDoc) Out.Raw(" scaleWithDoc=\"0\"");
    if (!p.AlignWithMargins) Out.Raw(" alignWithMargins=\"0\"");
    bool open = false;
    for (const auto& part : parts) {
      if (part.Text.empty()) continue;
      if (!open) Out.Raw('>');
      open = true;
      Out.Element(part.Name, part.Text);
    }
    Out.Raw(open ? "</headerFooter>" : "/>");
    WriteBreaks("rowBreaks", p.RowBreaks(), kMaxCols - 1);
    WriteBreaks("colBreaks", p.ColBreaks(), kMaxRows - 1);
  }

  void WritePageSetupElement(const TPageSetup& p) {
    Out.Raw("<pageSetup");
    if (p.PaperSize() != psCustom) Out.AttrInt("paperSize", PaperSizeToOOXML(p.PaperSize()));
    if (p.FitToPage) Out.AttrInt("fitToWidth", p.FitToWidth).AttrInt("fitToHeight", p.FitToHeight);
    else if (p.ScalePercent != 100) Out.AttrInt("scale", p.ScalePercent);
    if (p.FirstPageNumber > 0) Out.AttrInt("firstPageNumber", p.FirstPageNumber);
    if (p.PageOrder == poOverThenDown) Out.Raw(" pageOrder=\"overThenDown\"");
    Out.AttrRaw("orientation", p.Orientation == poLandscape ? "landscape" : "portrait");
    if (p.BlackAndWhite) Out.Raw(" blackAndWhite=\"1\"");
    if (p.DraftQuality) Out.Raw(" draft=\"1\"");
    if (p.CommentsMode == pcmAtEnd) Out.Raw(" cellComments=\"atEnd\"");
    else if (p.CommentsMode == pcmAsDisplayed) Out.Raw(" cellComments=\"asDisplayed\"");
    if (p.FirstPageNumber > 0) Out.Raw(" useFirstPageNumber=\"1\"");
    if (p.ErrorsMode == pemBlank) Out.Raw(" errors=\"blank\"");
    else if (p.ErrorsMode == pemDash) Out.Raw(" errors=\"dash\"");
    else if (p.ErrorsMode == pemNA) Out.Raw(" errors=\"NA\"");
    Out.Raw("/>");
  }

  void WriteBreaks(const char* AName, const std::vector<int32_t>& ABreaks, int32_t AMax) {
    if (ABreaks.empty()) return;
    Out.Raw('<').Raw(AName).AttrInt("count", static_cast<int64_t>(ABreaks.size()));
    Out.AttrInt("manualBreakCount", static_cast<int64_t>(ABreaks.size())).Raw('>');
    for (const int32_t b : ABreaks) Out.Raw("<brk").AttrInt("id", b - 1).AttrInt("max", AMax).Raw(" man=\"1\"/>");
    Out.Raw("</").Raw(AName).Raw('>');
  }

  TXlsxXmlSink& Out;
  std::u16string FFileText;  // of the formula cell being written
  const TWorksheet& Sheet;
  TSheetWriteContext& Ctx;
  const TSheetWriteRels& Plan;
  const TRowColSizing& Sizing;
  std::string RowDigits;
  std::map<int32_t, std::vector<TSpillChild>> Children;
  std::map<int32_t, std::vector<TSpillChild>>::const_iterator ChildRow = Children.end();
  size_t ChildIndex = 0;
};

// The drawing part path relative to the worksheet folder.
std::u16string DrawingTarget(const std::u16string& APath) {
  if (StartsWithAscii(APath, u"xl/drawings/")) return u"../drawings/" + APath.substr(12);
  if (StartsWithAscii(APath, u"xl/")) return u"../" + APath.substr(3);
  return APath;
}

}  // namespace

bool IsExternalLinkTarget(std::u16string_view ATarget) {
  const std::u16string t = AsciiLowerCase(TrimView(ATarget));
  for (std::u16string_view p : {u"mailto:", u"news:", u"tel:", u"\\\\"})
    if (std::u16string_view(t).starts_with(p)) return true;
  // Any scheme followed by "//" ("https://", "ftp://", "onenote://").
  const size_t colon = t.find(u"://");
  if (colon == std::u16string::npos || colon == 0) return false;
  return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
  });
}

void SplitLinkTarget(std::u16string_view ATarget, std::u16string_view& AAddress, std::u16string_view& ALocation) {
  AAddress = {};
  ALocation = ATarget;
  const size_t hash = ATarget.find(u'#');
  if (hash == 0) {
    ALocation.remove_prefix(1);
    return;
  }
  const std::u16string_view before = ATarget.substr(0, hash);
  // A quoted sheet name or a reference before a "#" is part of a place here.
  const bool address = IsExternalLinkTarget(ATarget) ||
                       (hash != std::u16string_view::npos && before.front() != u'\'' &&
                        before.find(u'!') == std::u16string_view::npos);
  if (!address) return;
  AAddress = before;
  ALocation = hash == std::u16string_view::npos ? std::u16string_view() : ATarget.substr(hash + 1);
}

TSheetWriteRels PlanSheetRels(const TWorksheet& ASheet, int32_t& ATablePartCounter,
                              int32_t& ACommentPartCounter) {
  TSheetWriteRels plan;
  TFreshIds ids;
  const TSheetDrawingBag& bag = ASheet.Drawings().Bag();
  if (bag.HasDrawing()) {
    plan.DrawingRelId = bag.SheetRelId();
    if (!plan.DrawingRelId.empty()) ids.Use(plan.DrawingRelId);
    else plan.DrawingRelId = ids.Next();
  }
  for (const auto& [cell, target] : SortedHyperlinks(ASheet)) {
    const std::u16string trimmed = Trim(*target);
    std::u16string_view address, location;
    SplitLinkTarget(trimmed, address, location);
    if (address.empty()) continue;
    bool seen = false;
    for (const std::u16string& t : plan.ExternalTargets) seen = seen || SameTextAscii(t, address);
    if (seen) continue;
    plan.ExternalTargets.emplace_back(address);
    plan.ExternalRelIds.push_back(ids.Next());
  }
  for (int32_t i = 0; i < ASheet.Tables().Count(); ++i) {
    plan.TableRelIds.push_back(ids.Next());
    plan.TablePartIds.push_back(++ATablePartCounter);
  }
  if (ASheet.Comments().Count() > 0 || !ASheet.FormControls.empty()) {
    plan.CommentPart = ++ACommentPartCounter;
    plan.VmlRelId = ids.Next();
    if (ASheet.Comments().Count() > 0) plan.CommentsRelId = ids.Next();
    bool threads = false;
    TCellComment comment;
    for (const std::u16string& key : ASheet.Comments().GetKeys())
      threads = threads || (ASheet.Comments().GetCommentByKey(key, comment) && !comment.Thread.empty());
    if (threads) plan.ThreadedRelId = ids.Next();
  }
  return plan;
}

int32_t TXlsxStringCollector::IndexOf(const TCellView& ACell) {
  const std::u16string_view text = ACell.Text();
  const TRichTextRuns& runs = ACell.RichText();
  if (!runs.empty()) {
    std::vector<TRichStringRun> items;
    std::u16string plain;
    for (const TRichTextRun& r : runs) {
      TRichStringRun item;
      item.Text = r.Text;
      item.Font = r.Font;
      item.HasFont = true;
      item.HasName = !r.Font.Name.empty();
      item.HasSize = r.Font.Size > 0;
      item.HasBold = r.Font.Bold;
      item.HasItalic = r.Font.Italic;
      item.HasUnderline = r.Font.Underline != usNone;
      item.HasStrike = r.Font.Strikethrough;
      item.HasColor = true;
      item.HasScript = r.Font.Script != spNormal;
      plain += r.Text;
      items.push_back(std::move(item));
    }
    return FTable.AddRich(std::move(items), plain.empty() ? text : std::u16string_view(plain));
  }
  const auto [it, added] = FByAddress.emplace(text.data(), 0);
  if (added) it->second = FTable.FindOrAdd(text);
  return it->second;
}

void WriteSheetXml(TXlsxXmlSink& AOut, const TWorksheet& ASheet, TSheetWriteContext& AContext,
                   const TSheetWriteRels& APlan) {
  TSheetXmlWriter(AOut, ASheet, AContext, APlan).Write();
}

std::string BuildTableXml(const TSheetTable& ATable, int32_t APartNumber) {
  TXlsxXmlSink out;
  const TCellRange ref = ATable.Ref.Normalize();
  out.Raw(kXmlDecl).Raw("<table xmlns=\"").Raw(kMainNs).Raw('"').AttrInt("id", APartNumber);
  out.Attr("name", ATable.Name).Attr("displayName", ATable.DisplayName.empty() ? ATable.Name : ATable.DisplayName);
  out.Raw(" ref=\"");
  AppendRange(out.Buffer(), ref);
  out.Raw('"').AttrRaw("headerRowCount", ATable.HasHeaderRow ? "1" : "0");
  out.AttrRaw("totalsRowCount", ATable.HasTotalsRow ? "1" : "0");
  if (!ATable.TotalsRowShown) out.Raw(" totalsRowShown=\"0\"");
  out.Raw('>');
  if (ATable.HasHeaderRow && ATable.ShowAutoFilter) {
    TCellRange f = ref;
    if (ATable.HasTotalsRow && f.EndRow > f.StartRow) --f.EndRow;
    out.Raw("<autoFilter ref=\"");
    AppendRange(out.Buffer(), f);
    out.Raw("\"/>");
  }
  const int32_t count = ATable.ColumnCount();
  out.Raw("<tableColumns").AttrInt("count", count).Raw('>');
  const auto& names = ATable.ColumnNames();
  std::unordered_set<std::u16string> used;
  for (int32_t i = 1; i <= count; ++i) {
    std::u16string name = static_cast<size_t>(i) <= names.size() ? names[static_cast<size_t>(i - 1)] : u"";
    // Column names must be unique within a table; a clash or a missing name
    // gets "Column" and its position.
    if (name.empty() || !used.insert(AsciiUpperCase(name)).second) {
      name = u"Column" + IntToText(i);
      used.insert(AsciiUpperCase(name));
    }
    out.Raw("<tableColumn").AttrInt("id", i).Attr("name", name);
    const TTableColumnInfo* info = ATable.ColumnInfoAt(i - 1);
    if (info == nullptr || (info->CalculatedFormula.empty() && info->TotalsFormula.empty() &&
                            info->TotalsFunction.empty() && info->TotalsLabel.empty())) {
      out.Raw("/>");
      continue;
    }
    if (!info->TotalsFunction.empty()) out.Attr("totalsRowFunction", info->TotalsFunction);
    if (!info->TotalsLabel.empty()) out.Attr("totalsRowLabel", info->TotalsLabel);
    out.Raw('>');
    const auto formula = [&](const char* AName, const std::u16string& AText, bool AArray) {
      if (AText.empty()) return;
      out.Raw('<').Raw(AName);
      if (AArray) out.Raw(" array=\"1\"");
      out.Raw('>').Text(AText).Raw("</").Raw(AName).Raw('>');
    };
    formula("calculatedColumnFormula", info->CalculatedFormula, info->CalculatedFormulaArray);
    formula("totalsRowFormula", info->TotalsFormula, info->TotalsFormulaArray);
    out.Raw("</tableColumn>");
  }
  out.Raw("</tableColumns>");
  if (ATable.HasStyleInfo) {
    out.Raw("<tableStyleInfo");
    if (!ATable.StyleName.empty()) out.Attr("name", ATable.StyleName);
    out.AttrRaw("showFirstColumn", ATable.ShowFirstColumn ? "1" : "0");
    out.AttrRaw("showLastColumn", ATable.ShowLastColumn ? "1" : "0");
    out.AttrRaw("showRowStripes", ATable.ShowRowStripes ? "1" : "0");
    out.AttrRaw("showColumnStripes", ATable.ShowColumnStripes ? "1" : "0").Raw("/>");
  }
  out.Raw("</table>");
  return out.Take();
}

std::string BuildSheetRelsXml(const TWorksheet& ASheet, const TSheetWriteRels& APlan) {
  const TSheetDrawingBag& bag = ASheet.Drawings().Bag();
  const bool drawing = bag.HasDrawing() && IsValidPackagePartName(bag.DrawingPartPath());
  if (!drawing && APlan.ExternalTargets.empty() && APlan.TableRelIds.empty() && APlan.CommentPart == 0) return {};
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw("<Relationships xmlns=\"").Raw(kPkgRelNs).Raw("\">");
  if (drawing) {
    out.Raw("<Relationship").Attr("Id", APlan.DrawingRelId);
    out.Raw(" Type=\"").Raw(kRelNs).Raw("/drawing\"").Attr("Target", DrawingTarget(bag.DrawingPartPath())).Raw("/>");
  }
  for (size_t i = 0; i < APlan.ExternalTargets.size(); ++i) {
    out.Raw("<Relationship").Attr("Id", APlan.ExternalRelIds[i]).Raw(" Type=\"").Raw(kRelNs).Raw("/hyperlink\"");
    out.Attr("Target", APlan.ExternalTargets[i]).Raw(" TargetMode=\"External\"/>");
  }
  for (size_t i = 0; i < APlan.TableRelIds.size(); ++i) {
    out.Raw("<Relationship").Attr("Id", APlan.TableRelIds[i]).Raw(" Type=\"").Raw(kRelNs).Raw("/table\"");
    out.Raw(" Target=\"../tables/table").Int(APlan.TablePartIds[i]).Raw(".xml\"/>");
  }
  if (APlan.CommentPart > 0) {
    out.Raw("<Relationship").Attr("Id", APlan.VmlRelId).Raw(" Type=\"").Raw(kRelNs).Raw("/vmlDrawing\"");
    out.Raw(" Target=\"../drawings/vmlDrawing").Int(APlan.CommentPart).Raw(".vml\"/>");
    if (!APlan.CommentsRelId.empty()) {
      out.Raw("<Relationship").Attr("Id", APlan.CommentsRelId).Raw(" Type=\"").Raw(kRelNs).Raw("/comments\"");
      out.Raw(" Target=\"../comments").Int(APlan.CommentPart).Raw(".xml\"/>");
    }
    if (!APlan.ThreadedRelId.empty()) {
      out.Raw("<Relationship").Attr("Id", APlan.ThreadedRelId);
      out.Raw(" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/threadedComment\"");
      out.Raw(" Target=\"../threadedComments/threadedComment").Int(APlan.CommentPart).Raw(".xml\"/>");
    }
  }
  out.Raw("</Relationships>");
  return out.Take();
}

bool IsValidPackagePartName(std::u16string_view AName) {
  if (AName.empty() || AName.front() == u'/' || AName.back() == u'/') return false;
  size_t start = 0;
  while (start <= AName.size()) {
    size_t end = AName.find(u'/', start);
    if (end == std::u16string_view::npos) end = AName.size();
    const std::u16string_view segment = AName.substr(start, end - start);
    if (segment.empty() || segment == u"." || segment == u".." || segment.back() == u'.') return false;
    for (const char16_t c : segment)
      if (c < 0x20 || c == u'\\' || c == u':' || c == u'?' || c == u'#' || c == u'[' || c == u']' || c == u'"' ||
          c == u'<' || c == u'>')
        return false;
    start = end + 1;
  }
  return true;
}

}  // namespace corvanite
