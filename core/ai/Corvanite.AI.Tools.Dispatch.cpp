/*
 * Runs one tool call of the assistant against the spreadsheet host and answers with a text,
 * failures included. The argument text is parsed as JSON, the name is looked up in the tool
 * catalogue, the host's permission flags are asked, and one large switch then reads the arguments
 * and calls the host or a free routine. A tool's position in the catalogue is also its branch
 * number, so the enumeration and the catalogue must keep the same order. Arguments pass through a
 * small reader class that raises on a wrong type, and the public entry point turns whatever is
 * raised into an "Error: " text. The name index, built at first use, is the one piece of state
 * kept between calls.
 */
#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.CodeExport.h"
#include "Corvanite.AI.Context.h"
#include "Corvanite.AI.Host.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Types.h"
#include "Corvanite.Worksheet.h"

#include <boost/json.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>

namespace corvanite {

namespace {

// The branches, in catalogue order.
enum TTool : int32_t {
  // ToolIndex casts a catalogue position straight to one of these values, so nothing but the order
  // ties a name to its branch. Adding a tool in the middle of one list and at the end of the other
  // would make the names in between run their neighbours' code.
  ttGetWorkbookOverview, ttGetRange, ttGetSelection, ttExplainFormula, ttSetCells, ttFormatRange, ttClearRange,
  ttInsertRows, ttInsertColumns, ttDeleteRows, ttDeleteColumns, ttMergeCells, ttUnmergeCells, ttAddSheet,
  ttRenameSheet, ttActivateSheet, ttSetNamedRange, ttSelectRange, ttCreateReport, ttInsertChart, ttListCharts,
  ttDeleteChart, ttSetColumnWidths, ttSetRowHeights, ttAutofitColumns, ttFreezePanes, ttListTables, ttCreateTable,
  ttDeleteTable, ttInsertPicture, ttUpdateChart, ttSortRange, ttFilterColumn, ttClearFilter, ttFindCells,
  ttReplaceCells, ttSetZoom, ttSetRtl, ttSetView, ttDeleteSheet, ttMoveSheet, ttDuplicateSheet, ttCopyRange,
  ttCutRange, ttPaste, ttFillRange, ttHideRows, ttHideColumns, ttSetOutlineLevel, ttShowOutlineLevel,
  ttListValidations, ttSetListValidation, ttClearValidations, ttSetHyperlink, ttClearHyperlink, ttPrintPreview,
  ttPrint, ttSetPrintArea, ttListNamedRanges, ttDeleteNamedRange, ttUndo, ttRedo, ttProtectSheet,
  ttEvaluateFormula, ttListFormulaErrors, ttListPictures, ttDeletePicture, ttSetChartLegend,
  ttAddConditionalFormat, ttClearConditionalFormats, ttListConditionalFormats, ttSetComment, ttGetComment,
  ttClearComment, ttListComments, ttSetAutofilter, ttClearAutofilter, ttSetAutofilterColumn, ttPastePicture,
  ttListDrawings, ttExportSheetDelphi, ttExportSheetCpp, ttListPivots, ttCreatePivot, ttConfigurePivot,
  // ttToolCount must stay last: its value is the number of enumerators before it, and
  // CorvaniteAIExecuteTool checks that number at compile time. It has no branch of its own.
  ttRefreshPivot, ttDeletePivot, ttToolCount
};

// These texts are returned as ordinary results, so they carry the "Error: " prefix themselves.
// Messages that are thrown must leave it out, because CorvaniteAIExecuteTool puts it in front of
// them.
constexpr std::u16string_view kToolsNoHost = u"Error: no spreadsheet host";
// Ends with a blank because ExecuteTool appends the requested name.
constexpr std::u16string_view kToolsUnknown = u"Error: unknown tool ";
constexpr std::u16string_view kToolsEditDisabled = u"Error: editing disabled";
constexpr std::u16string_view kToolsFormatDisabled = u"Error: formatting disabled";
constexpr std::u16string_view kToolsInsertDisabled = u"Error: insert disabled";
constexpr std::u16string_view kToolsDeleteDisabled = u"Error: delete disabled";
constexpr std::u16string_view kToolsCellsRequired = u"Error: cells array required";
constexpr std::u16string_view kToolsHeadersRequired = u"Error: headers required";
constexpr std::u16string_view kToolsValuesRequired = u"Error: values formula required";
constexpr std::u16string_view kToolsDeleteChartHow =
    u"Error: pass chart_index or delete_all=true. Use list_charts first. clear_range does not delete charts.";
constexpr std::u16string_view kToolsNoActiveSheet = u"Error: no active sheet";
constexpr std::u16string_view kToolsInvalidRowRange = u"Error: invalid row range";
constexpr std::u16string_view kToolsInvalidColumnRange = u"Error: invalid column range";
constexpr std::u16string_view kToolsSheetIndexOutOfRange = u"Error: sheet index out of range";
constexpr std::u16string_view kToolsSheetNameRequired = u"Error: sheet name required";
// The refused name is appended, hence the trailing blank.
constexpr std::u16string_view kToolsSheetNameExists = u"Error: sheet name exists: ";

// The one argument reader: an absent or null member gives the default; any
// other JSON type than the one wanted raises a message naming the member.
class TToolArgs {
 public:
  // Keeps a reference, not a copy: the JSON object has to outlive the reader and every pointer or
  // reference obtained from it. ExecuteTool holds the parsed document until RunTool has returned.
  explicit TToolArgs(const boost::json::object& AObject) : FObject(AObject) {}

  // Tells whether the member was passed at all, which a default value cannot show. A member
  // written as null counts as present here, although the readers below give its default.
  [[nodiscard]] bool Has(std::string_view AName) const { return FObject.contains(AName); }

  // Numbers and Booleans are not converted: {"name": 5} raises "string expected" instead of giving
  // "5". A present but empty string is returned as empty and does not bring in the default.
  [[nodiscard]] std::u16string Text(std::string_view AName, std::u16string_view ADefault = {}) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return std::u16string(ADefault);
    if (!value->is_string()) Raise(AName, u"string");
    const boost::json::string& text = value->get_string();
    return Utf8ToUtf16(std::string_view(text.data(), text.size()));
  }

  // Accepts a value only if it fits int32_t without loss. The three number kinds of the JSON
  // library are tried in turn, and whatever does not fit falls through to the raise at the end.
  [[nodiscard]] int32_t Int(std::string_view AName, int32_t ADefault) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return ADefault;
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    // An integer outside the int32_t range is not cut: 3000000000 is above 2147483647, so no
    // return is taken and the caller gets "integer expected".
    if (value->is_int64()) {
      const int64_t n = value->get_int64();
      if (n >= kLow && n <= kHigh) return static_cast<int32_t>(n);
    } else if (value->is_uint64()) {
      // The comparison is made unsigned, because converting a very large uint64_t to a signed type
      // first could turn it negative and let it pass.
      if (value->get_uint64() <= static_cast<uint64_t>(kHigh)) return static_cast<int32_t>(value->get_uint64());
    } else if (value->is_double()) {
      // A whole number written with a fraction part ("3.0") is still an integer.
      const double d = value->get_double();
      // The range is tested before the cast to int64_t, since converting a double that the integer
      // type cannot hold is undefined behaviour. 3.0 survives the round trip and gives 3, while
      // 3.5 becomes 3, differs from the original and is refused.
      if (d >= static_cast<double>(kLow) && d <= static_cast<double>(kHigh) && d == static_cast<double>(
          static_cast<int64_t>(d)))
        return static_cast<int32_t>(d);
    }
    // Raise is marked noreturn, which is why the function may end here without a return value.
    Raise(AName, u"integer");
  }

  // A whole number such as 12 is stored by the JSON library as an integer and not as a double, so
  // all three kinds have to be accepted for a width of 12 and one of 12.5 to work alike.
  [[nodiscard]] double Number(std::string_view AName, double ADefault) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return ADefault;
    if (value->is_double()) return value->get_double();
    if (value->is_int64()) return static_cast<double>(value->get_int64());
    if (value->is_uint64()) return static_cast<double>(value->get_uint64());
    Raise(AName, u"number");
  }

  // Only the JSON values true and false pass; 1, 0 and "true" raise.
  [[nodiscard]] bool Bool(std::string_view AName, bool ADefault) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return ADefault;
    if (!value->is_bool()) Raise(AName, u"boolean");
    return value->get_bool();
  }

  // The pointer refers into the parsed document and is not owned by the caller. Null means that
  // the argument is missing, while an empty array gives a valid pointer, so callers can tell the
  // two apart.
  [[nodiscard]] const boost::json::array* Array(std::string_view AName) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return nullptr;
    if (!value->is_array()) Raise(AName, u"array");
    return &value->get_array();
  }

  // Borrowed like the result of Array, with null for a missing argument.
  [[nodiscard]] const boost::json::object* Object(std::string_view AName) const {
    const boost::json::value* value = Member(AName);
    if (value == nullptr) return nullptr;
    if (!value->is_object()) Raise(AName, u"object");
    return &value->get_object();
  }

  // An element of an array argument, named "cells[2]" in the message.
  [[nodiscard]] static const boost::json::object& ElementObject(const boost::json::value& AValue,
                                                                std::string_view AName, size_t AIndex) {
    // A null element is refused too: the rule that null means "use the default" holds for named
    // members, not for elements of an array.
    if (!AValue.is_object()) RaiseElement(AName, AIndex, u"object");
    return AValue.get_object();
  }
  [[nodiscard]] static const boost::json::array& ElementArray(const boost::json::value& AValue,
                                                              std::string_view AName, size_t AIndex) {
    if (!AValue.is_array()) RaiseElement(AName, AIndex, u"array");
    return AValue.get_array();
  }
  // The text of a scalar element; null reads as empty, numbers and Booleans as written.
  [[nodiscard]] static std::u16string ElementText(const boost::json::value& AValue, std::string_view AName,
                                                  size_t AIndex) {
    if (AValue.is_string()) {
      const boost::json::string& text = AValue.get_string();
      return Utf8ToUtf16(std::string_view(text.data(), text.size()));
    }
    // Lets a table row leave a cell blank with null and still keep the later values in their
    // columns.
    if (AValue.is_null()) return {};
    if (AValue.is_bool()) return AValue.get_bool() ? u"true" : u"false";
    if (AValue.is_number()) return Utf8ToUtf16(boost::json::serialize(AValue));
    // Reached by nested arrays and objects, which have no scalar text. The message asks for a
    // string although numbers, Booleans and null are taken as well.
    RaiseElement(AName, AIndex, u"string");
  }

 private:
  const boost::json::object& FObject;

  // A missing name and a null value both give nullptr here, so the readers need a single test to
  // apply their default.
  [[nodiscard]] const boost::json::value* Member(std::string_view AName) const {
    const auto it = FObject.find(AName);
    return it == FObject.end() || it->value().is_null() ? nullptr : &it->value();
  }
  // Builds a message such as: Invalid argument "count": integer expected. It surfaces as the
  // tool's result through the handlers of CorvaniteAIExecuteTool.
  [[noreturn]] static void Raise(std::string_view AName, std::u16string_view AWanted) {
    throw Exception(u"Invalid argument \"" + Utf8ToUtf16(AName) + u"\": " + std::u16string(AWanted) + u" expected");
  }
  [[noreturn]] static void RaiseElement(std::string_view AName, size_t AIndex, std::u16string_view AWanted) {
    // The element's name is built in UTF-8 like a member name, so that Raise can convert both in
    // the same way.
    Raise(std::string(AName) + "[" + std::to_string(AIndex) + "]", AWanted);
  }
};

// Name → branch, built once from the catalogue (the first of equal names wins).
int32_t ToolIndex(const std::u16string& AName) {
  // A function-local static is initialised once, even when several threads make the first call
  // together. Later changes to the catalogue would not be seen.
  static const std::unordered_map<std::u16string, int32_t> kIndex = [] {
    std::unordered_map<std::u16string, int32_t> index;
    const std::vector<TCorvaniteAIToolDef> defs = CorvaniteAIToolDefinitions();
    // The loop position becomes the TTool value of the name. emplace leaves an existing key alone,
    // which is what makes the first of two equal names win.
    for (size_t i = 0; i < defs.size(); ++i) index.emplace(defs[i].Name, static_cast<int32_t>(i));
    return index;
  }();
  // This lookup is exact, including upper and lower case. The fallback after it compares by
  // SameTextAscii and serves just the two spellings of the C++ export.
  if (const auto it = kIndex.find(AName); it != kIndex.end()) return it->second;
  if (SameTextAscii(AName, u"export_sheet_cpp") || SameTextAscii(AName, u"export_sheet_cppbuilder"))
    return ttExportSheetCpp;
  // A negative value means unknown; ExecuteTool tests for it before the number is used as a
  // branch.
  return -1;
}

// A values or categories text without "!" is qualified with the active sheet.
std::u16string QualifyChartFormula(ICorvaniteAIHost& AHost, std::u16string AText) {
  // An empty text stays empty, so ToolInsertChart can still detect missing values and absent
  // categories are not turned into a bare sheet reference. One "!" anywhere leaves the whole text
  // as it is.
  if (AText.empty() || AText.find(u'!') != std::u16string::npos) return AText;
  if (const TWorksheet* sheet = AHost.GetActiveSheet()) return CorvaniteAIQuoteSheetRef(sheet->Name, AText);
  return AText;
}

// Sheet indexes count from 0: with three sheets 0 to 2 are valid, and 3 and -1 are not. Without a
// sheet no index passes.
bool SheetIndexValid(ICorvaniteAIHost& AHost, int32_t AIndex) {
  return AIndex >= 0 && AIndex < AHost.GetSheetCount();
}

// The count of a row or column insert or delete, at least 1 and cut at the sheet's end.
bool StructureSpan(int32_t AStart, int32_t& ACount, int32_t ALimit) {
  // A start outside 1 to ALimit is refused rather than moved, since shifting it would insert or
  // delete at a place nobody asked for. It also keeps the subtraction in the next statement free
  // of overflow.
  if (AStart < 1 || AStart > ALimit) return false;
  // With a limit of 100, start 98 and count 10 leave 100 - 98 + 1 = 3, so the count becomes 3; a
  // count of 0 or -5 becomes 1. The result is written back, so the caller both acts on and reports
  // the cut number.
  ACount = std::min(std::max(ACount, 1), ALimit - AStart + 1);
  return true;
}

// Adds no blanks of its own: the verb brings a trailing one and the noun a leading one, as in
// "Inserted " + 3 + " row(s)".
std::u16string CountText(std::u16string_view AVerb, int32_t ACount, std::u16string_view AWhat) {
  return std::u16string(AVerb) + IntToText(ACount) + std::u16string(AWhat);
}

// Parses the whole batch before the host is touched. If the element at index 5 is not an object,
// the raise happens in the loop and none of the earlier cells has been written.
std::u16string ToolSetCells(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const boost::json::array* cells = AArgs.Array("cells");
  if (cells == nullptr) return std::u16string(kToolsCellsRequired);
  std::vector<TCorvaniteAICellWrite> writes;
  writes.reserve(cells->size());
  for (size_t i = 0; i < cells->size(); ++i)
    writes.push_back(CorvaniteAIParseCellWrite(&TToolArgs::ElementObject((*cells)[i], "cells", i)));
  AHost.SetCells(writes);
  // Recalculation runs once after the whole batch, not once per cell, so formulas in the batch may
  // refer to cells that come later in it.
  AHost.Recalculate();
  const int32_t count = static_cast<int32_t>(writes.size());
  std::u16string text = u"Wrote " + IntToText(count) + u" cell(s)";
  // Small batches get a hint to send more cells at once: 7 cells bring it, 8 do not. An empty
  // array is accepted, reports 0 cells and brings the hint too.
  if (count < 8)
    text += u". Tip: batch entire tables in one set_cells (dozens of cells) so you finish before the tool-round "
            u"limit.";
  return text;
}

// Reads one cell of the active sheet and changes nothing. A cell without a formula is not an
// error; its value is reported instead.
std::u16string ToolExplainFormula(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string address = AArgs.Text("address");
  const TWorksheet* sheet = AHost.GetActiveSheet();
  if (sheet == nullptr) return u"No active sheet";
  const TCell cell = sheet->GetCell(TCellAddress::FromA1(address));
  if (cell.Value.Kind != cvkFormula)
    return address + u" is not a formula (value=" + cell.Value.ToDisplayString() + u")";
  std::u16string text = u"Address " + address + u" formula " + cell.Value.Formula;
  // The cached result is left out when the cell has none, so the answer does not pass off an empty
  // value as a result. Nothing is recalculated here.
  if (cell.HasCachedValue) text += u"; cached=" + cell.CachedValue.ToDisplayString();
  return text;
}

// Adds a sheet unless a non-empty name is already in use. The duplicate is answered with the index
// of the existing sheet, so the assistant can activate it instead of trying again.
std::u16string ToolAddSheet(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string name = AArgs.Text("name");
  const bool activate = AArgs.Bool("activate", true);
  if (!name.empty()) {
    const int32_t count = AHost.GetSheetCount();
    for (int32_t i = 0; i < count; ++i) {
      if (!SameTextUnicode(AHost.GetSheetName(i), name)) continue;
      const std::u16string index = IntToText(i);
      return u"Error: sheet \"" + name + u"\" already exists at index " + index + u". Call activate_sheet(" + index +
             u") instead.";
    }
  }
  // An empty name skips the search above and is handed to the host as it is. The answer reads the
  // name back from the host, so it gives the one the sheet really carries.
  const int32_t index = AHost.AddSheet(name);
  if (activate) AHost.ActivateSheet(index);
  return u"Added sheet index " + IntToText(index) + u" name \"" + AHost.GetSheetName(index) + u"\"";
}

std::u16string ToolRenameSheet(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  // Without an index the active sheet is renamed, unlike activate_sheet, which falls back to index
  // 0.
  const int32_t index = AArgs.Int("index", AHost.GetActiveSheetIndex());
  const std::u16string name = AArgs.Text("name");
  if (!SheetIndexValid(AHost, index)) return std::u16string(kToolsSheetIndexOutOfRange);
  // Trimming serves the blank test alone; a name with outer blanks is compared and passed on
  // untrimmed.
  if (TrimView(name).empty()) return std::u16string(kToolsSheetNameRequired);
  const int32_t count = AHost.GetSheetCount();
  // The sheet itself is skipped, so a new name that compares equal to its present one is not
  // refused as a duplicate.
  for (int32_t i = 0; i < count; ++i)
    if (i != index && SameTextUnicode(AHost.GetSheetName(i), name)) return std::u16string(kToolsSheetNameExists) + name;
  AHost.RenameSheet(index, name);
  return u"Renamed sheet " + IntToText(index) + u" to \"" + name + u"\"";
}

// Turns the JSON table into plain texts and leaves the building of the sheet to
// CorvaniteAICreateReport. The conversion is complete before that call, so a malformed row raises
// before anything is created.
std::u16string ToolCreateReport(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string sheetName = AArgs.Text("sheet_name", u"Report");
  const std::u16string title = AArgs.Text("title", u"Report");
  const boost::json::array* headersJson = AArgs.Array("headers");
  const boost::json::array* rowsJson = AArgs.Array("rows");
  const bool addTotals = AArgs.Bool("add_totals", true);
  if (headersJson == nullptr) return std::u16string(kToolsHeadersRequired);
  std::vector<std::u16string> headers;
  for (size_t i = 0; i < headersJson->size(); ++i)
    headers.push_back(TToolArgs::ElementText((*headersJson)[i], "headers", i));
  std::vector<std::vector<std::u16string>> rows;
  // Rows are optional, and a report without them is built from its headers alone. Rows may differ
  // in length; they are passed on without padding or cutting.
  if (rowsJson != nullptr) {
    for (size_t i = 0; i < rowsJson->size(); ++i) {
      const boost::json::array& row = TToolArgs::ElementArray((*rowsJson)[i], "rows", i);
      std::vector<std::u16string>& texts = rows.emplace_back();
      // A bad cell is reported under the number of its row, not of its column: an object inside
      // the third row gives "rows[2]".
      for (size_t j = 0; j < row.size(); ++j) texts.push_back(TToolArgs::ElementText(row[j], "rows", i));
    }
  }
  return CorvaniteAICreateReport(&AHost, sheetName, title, headers, rows, addTotals);
}

std::u16string ToolInsertChart(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string title = AArgs.Text("title", u"Chart");
  bool is3D = false;
  // The parser can set is3D from the type text itself. The is_3d argument can then switch it on
  // but not off, so is_3d=false does not undo a 3-D type name.
  const TSheetChartType type = CorvaniteAIParseChartType(AArgs.Text("chart_type", u"column"), is3D);
  if (AArgs.Bool("is_3d", false)) is3D = true;
  const std::u16string values = QualifyChartFormula(AHost, AArgs.Text("values"));
  const std::u16string categories = QualifyChartFormula(AHost, AArgs.Text("categories"));
  const std::u16string anchor = AArgs.Text("anchor");
  const int32_t widthCols = AArgs.Int("width_cols", 8);
  const int32_t heightRows = AArgs.Int("height_rows", 12);
  if (values.empty()) return std::u16string(kToolsValuesRequired);
  return AHost.InsertChart(title, type, values, categories, anchor, widthCols, heightRows, is3D);
}

// Changes parts of an existing chart. The Has flags at the end of the host call mark which values
// were really passed; without them the defaults, such as an empty title, could not be told from a
// wish to set them.
std::u16string ToolUpdateChart(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string values = QualifyChartFormula(AHost, AArgs.Text("values"));
  const std::u16string categories = QualifyChartFormula(AHost, AArgs.Text("categories"));
  const bool hasType = AArgs.Has("chart_type");
  const bool has3D = AArgs.Has("is_3d");
  std::u16string typeName = AArgs.Text("chart_type");
  // With is_3d alone there is no type to name, so "keep3d" or "keep2d" goes in the type slot and
  // the type flag below is set as well.
  if (has3D && !hasType) {
    typeName = AArgs.Bool("is_3d", false) ? u"keep3d" : u"keep2d";
  } else if (has3D && hasType) {
    // When both are given, is_3d decides: the type name is parsed, the 3-D hint found in it is
    // dropped, and the name is built anew with the value of is_3d.
    bool ignored = false;
    const TSheetChartType type = CorvaniteAIParseChartType(typeName, ignored);
    typeName = CorvaniteAIChartTypeName(type, AArgs.Bool("is_3d", false));
  }
  const int32_t chartIndex = AArgs.Int("chart_index", 0);
  const std::u16string title = AArgs.Text("title");
  const std::u16string anchor = AArgs.Text("anchor");
  const int32_t widthCols = AArgs.Int("width_cols", 8);
  const int32_t heightRows = AArgs.Int("height_rows", 12);
  // Width and height share one flag. Passing width_cols=10 alone sets it and sends the default 12
  // as the height.
  return AHost.UpdateChart(chartIndex, title, typeName, values, categories, anchor, widthCols, heightRows,
                           AArgs.Has("title"), hasType || has3D, AArgs.Has("values"), AArgs.Has("categories"),
                           AArgs.Has("anchor"), AArgs.Has("width_cols") || AArgs.Has("height_rows"));
}

// Settles two things, the kind of source and the text that goes with it, and then hands both to
// the host. The kind is trimmed and lower-cased first, so " URL " is read as "url".
std::u16string ToolInsertPicture(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  std::u16string source = AsciiLowerCase(TrimView(AArgs.Text("source")));
  const std::u16string url = AArgs.Text("url");
  const std::u16string base64 = AArgs.Text("base64");
  const std::u16string filePath = AArgs.Text("file_path");
  const std::u16string dataMember = AArgs.Text("data");
  std::u16string data;
  // The first non-empty text wins, in the order data, file_path, url, base64. The host receives
  // one text, whichever argument it came in.
  for (const std::u16string* candidate : {&dataMember, &filePath, &url, &base64}) {
    if (!candidate->empty()) {
      data = *candidate;
      break;
    }
  }
  // Guesses the kind when none was named. A call with only "data" counts as a file, and a call
  // with none of the four texts means the clipboard.
  if (source.empty()) {
    if (!url.empty()) source = u"url";
    else if (!base64.empty()) source = u"base64";
    else if (filePath.empty() && data.empty()) source = u"clipboard";
    else source = u"file";
  }
  // Returns before the anchor and size are read: they have no effect on a paste, and a wrong type
  // in them raises nothing.
  if (source == u"clipboard") return AHost.PastePicture();
  const std::u16string anchor = AArgs.Text("anchor", u"A1");
  const int32_t widthPx = AArgs.Int("width_px", 240);
  const int32_t heightPx = AArgs.Int("height_px", 180);
  return AHost.InsertPictureEx(source, data, anchor, widthPx, heightPx);
}

// Offers two forms: a "keys" array for several sort keys, or key_col with ascending for one. The
// array wins when present, even if empty, and the single-key arguments are then not read at all.
std::u16string ToolSortRange(ICorvaniteAIHost& AHost, const TToolArgs& AArgs) {
  const std::u16string range = AArgs.Text("range", u"A1");
  const bool hasHeader = AArgs.Bool("has_header", true);
  if (const boost::json::array* keys = AArgs.Array("keys"))
    return AHost.SortRangeKeys(range, Utf8ToUtf16(boost::json::serialize(*keys)), hasHeader);
  const int32_t keyCol = AArgs.Int("key_col", 1);
  const bool ascending = AArgs.Bool("ascending", true);
  return AHost.SortRange(range, keyCol, ascending, hasHeader);
}

// "rows" unless the axis equals "columns" ignoring case.
bool AxisIsRows(const TToolArgs& AArgs) { return !SameTextAscii(AArgs.Text("axis", u"rows"), u"columns"); }

// Returns an error text, empty on success. The callers test it before they use AStart and AEnd,
// which they set to 0 beforehand.
std::u16string ColumnSpan(const TToolArgs& AArgs, int32_t AFirst, int32_t ALast, int32_t& AStart, int32_t& AEnd) {
  return CorvaniteAIParseColSpec(AArgs.Text("columns"), AFirst, ALast, AStart, AEnd);
}

// Asks the host's permission flag for the group a tool belongs to, on every call, so a changed
// setting works at once. ARefusal is written only when the answer is false.
bool GateOpen(ICorvaniteAIHost& AHost, int32_t ATool, std::u16string& ARefusal) {
  switch (ATool) {
    // Cutting and pasting belong to the edit group because they change cells like set_cells does;
    // copying has no case and passes.
    case ttSetCells: case ttCreateReport: case ttClearRange: case ttReplaceCells: case ttFillRange:
    case ttSortRange: case ttPaste: case ttCutRange:
      if (AHost.AllowEdit()) return true;
      ARefusal = kToolsEditDisabled;
      return false;
    case ttFormatRange:
      if (AHost.AllowFormat()) return true;
      ARefusal = kToolsFormatDisabled;
      return false;
    case ttInsertRows: case ttInsertColumns:
      if (AHost.AllowInsert()) return true;
      ARefusal = kToolsInsertDisabled;
      return false;
    case ttDeleteRows: case ttDeleteColumns:
      if (AHost.AllowDelete()) return true;
      ARefusal = kToolsDeleteDisabled;
      return false;
    // A tool without a case is let through here. A new tool that should obey one of the four flags
    // has to be listed above.
    default:
      return true;
  }
}

// Reads the arguments of a tool and calls the host. Many branches read into locals and leave just
// the last read inside the call: the evaluation order of call arguments is unspecified in C++, and
// this way the first bad argument in reading order is the one reported.
std::u16string RunTool(ICorvaniteAIHost& AHost, int32_t ATool, const TToolArgs& A) {
  ICorvaniteAIHost& h = AHost;
  switch (ATool) {
    case ttGetWorkbookOverview: return CorvaniteAIBuildContextPacket(&h);
    case ttGetRange: return CorvaniteAIDescribeRange(&h, A.Text("range", u"A1"), 40, 20);
    case ttGetSelection: return CorvaniteAIDescribeRange(&h, h.GetSelectionA1(), 40, 20);
    case ttExplainFormula: return ToolExplainFormula(h, A);
    case ttSetCells: return ToolSetCells(h, A);
    // An absent "format" reaches the parser as a null pointer, while one that is not an object
    // raises before the host is called.
    case ttFormatRange: {
      const std::u16string range = A.Text("range");
      h.FormatRange(range, CorvaniteAIParseFormatSpec(A.Object("format")));
      return u"Formatted " + range;
    }
    // By default the contents go and the formats stay; clearing formats must be asked for.
    case ttClearRange: {
      const std::u16string range = A.Text("range");
      h.ClearRange(range, A.Bool("contents", true), A.Bool("formats", false));
      return u"Cleared " + range;
    }
    // Insert and delete share their arguments and the clamping. StructureSpan may lower count, so
    // it has to run before both the host call and the text that reports the number.
    case ttInsertRows: case ttDeleteRows: {
      int32_t count = A.Int("count", 1);
      const int32_t start = A.Int("start_row", 1);
      if (!StructureSpan(start, count, kMaxRows)) return std::u16string(kToolsInvalidRowRange);
      if (ATool == ttInsertRows) {
        h.InsertRows(start, count);
        return CountText(u"Inserted ", count, u" row(s)");
      }
      h.DeleteRows(start, count);
      return CountText(u"Deleted ", count, u" row(s)");
    }
    case ttInsertColumns: case ttDeleteColumns: {
      int32_t count = A.Int("count", 1);
      const int32_t start = A.Int("start_col", 1);
      if (!StructureSpan(start, count, kMaxCols)) return std::u16string(kToolsInvalidColumnRange);
      if (ATool == ttInsertColumns) {
        h.InsertColumns(start, count);
        return CountText(u"Inserted ", count, u" column(s)");
      }
      h.DeleteColumns(start, count);
      return CountText(u"Deleted ", count, u" column(s)");
    }
    case ttMergeCells: case ttUnmergeCells: {
      const std::u16string range = A.Text("range");
      if (ATool == ttMergeCells) {
        h.MergeRange(range);
        return u"Merged " + range;
      }
      h.UnmergeRange(range);
      return u"Unmerged " + range;
    }
    case ttAddSheet: return ToolAddSheet(h, A);
    case ttRenameSheet: return ToolRenameSheet(h, A);
    // The index is checked here because the answer reads the sheet's name by that same index after
    // activating it.
    case ttActivateSheet: {
      const int32_t index = A.Int("index", 0);
      if (!SheetIndexValid(h, index)) return std::u16string(kToolsSheetIndexOutOfRange);
      h.ActivateSheet(index);
      return u"Activated sheet " + IntToText(index) + u" \"" + h.GetSheetName(index) + u"\"";
    }
    case ttSetNamedRange: {
      const std::u16string name = A.Text("name");
      const std::u16string formula = A.Text("formula");
      h.SetNamedRange(name, formula);
      return u"Named range " + name + u" := " + formula;
    }
    case ttSelectRange: {
      const std::u16string range = A.Text("range", u"A1");
      h.SelectRangeA1(range);
      return u"Selected " + range;
    }
    case ttCreateReport: return ToolCreateReport(h, A);
    case ttInsertChart: return ToolInsertChart(h, A);
    case ttListCharts: return h.DescribeCharts();
    // delete_all is looked at first and wins over an index. Without either member the answer
    // explains the choice instead of falling back to chart 0, so a bare call removes nothing.
    case ttDeleteChart: {
      if (A.Bool("delete_all", false)) return h.DeleteAllCharts();
      if (A.Has("chart_index")) return h.DeleteChartAt(A.Int("chart_index", 0));
      return std::u16string(kToolsDeleteChartHow);
    }
    // end_col defaults to start_col, so a start alone addresses a single column. The numbers go to
    // ColumnSpan together with the "columns" text, and the host gets the pair that comes back.
    case ttSetColumnWidths: {
      const int32_t first = A.Int("start_col", 1);
      const int32_t last = A.Int("end_col", first);
      const double width = A.Number("width_chars", 12);
      int32_t start = 0, end = 0;
      const std::u16string error = ColumnSpan(A, first, last, start, end);
      if (!error.empty()) return error;
      return h.SetColumnWidths(start, end, width);
    }
    case ttSetRowHeights: {
      const int32_t first = A.Int("start_row", 1);
      return h.SetRowHeights(first, A.Int("end_row", first), A.Number("height_pt", 15));
    }
    // Without arguments the span runs from column 1 to the last used column. The sheet is needed
    // for that default, so its absence is answered before any argument is read.
    case ttAutofitColumns: {
      const TWorksheet* sheet = h.GetActiveSheet();
      if (sheet == nullptr) return std::u16string(kToolsNoActiveSheet);
      // The maximum with 1 keeps the span valid on an empty sheet, where a last used column of 0
      // would put the end before the start.
      int32_t first = 1, last = std::max(1, sheet->UsedMaxCol());
      if (A.Has("start_col")) first = A.Int("start_col", first);
      if (A.Has("end_col")) last = A.Int("end_col", last);
      int32_t start = 0, end = 0;
      const std::u16string error = ColumnSpan(A, first, last, start, end);
      if (!error.empty()) return error;
      return h.AutoFitColumns(start, end);
    }
    case ttFreezePanes: return h.FreezePanes(A.Int("rows", 0), A.Int("cols", 0));
    case ttListTables: return h.ListTables();
    case ttCreateTable: {
      const std::u16string name = A.Text("name");
      const std::u16string range = A.Text("range", u"A1");
      const bool header = A.Bool("has_header", true);
      return h.CreateTable(name, range, header, A.Bool("show_filter", true));
    }
    case ttDeleteTable: return h.DeleteTable(A.Text("name"));
    case ttInsertPicture: return ToolInsertPicture(h, A);
    case ttUpdateChart: return ToolUpdateChart(h, A);
    case ttSortRange: return ToolSortRange(h, A);
    case ttFilterColumn: {
      const std::u16string range = A.Text("range", u"A1");
      const int32_t col = A.Int("col", 1);
      const std::u16string match = A.Text("match");
      const bool contains = A.Bool("contains", true);
      return h.FilterColumn(range, col, match, contains, A.Bool("match_case", false));
    }
    case ttClearFilter: return h.ClearRowFilter();
    case ttFindCells: {
      const std::u16string text = A.Text("text");
      const std::u16string range = A.Text("range");
      const bool matchCase = A.Bool("match_case", false);
      return h.FindCells(text, range, matchCase, A.Bool("search_formulas", false));
    }
    case ttReplaceCells: {
      const std::u16string find = A.Text("find");
      const std::u16string replace = A.Text("replace");
      const std::u16string range = A.Text("range");
      const bool matchCase = A.Bool("match_case", false);
      return h.ReplaceCells(find, replace, range, matchCase, A.Bool("search_formulas", false));
    }
    case ttSetZoom: return h.SetZoom(A.Int("percent", 100));
    case ttSetRtl: return h.SetSheetRtl(A.Bool("rtl", false));
    // All four values are sent with fallbacks, followed by four flags for the ones really passed.
    // With gridlines=false alone, headers still arrives as true, but its flag is false.
    case ttSetView: {
      const bool grid = A.Bool("gridlines", true);
      const bool headers = A.Bool("headers", true);
      const bool formulas = A.Bool("formulas", false);
      const bool zeros = A.Bool("zeros", true);
      return h.SetViewFlags(grid, headers, formulas, zeros, A.Has("gridlines"), A.Has("headers"), A.Has("formulas"),
                            A.Has("zeros"));
    }
    case ttDeleteSheet: return h.DeleteSheet(A.Int("index", 0));
    case ttMoveSheet: {
      const int32_t from = A.Int("from_index", 0);
      return h.MoveSheet(from, A.Int("to_index", 0));
    }
    case ttDuplicateSheet: {
      const int32_t index = A.Int("index", 0);
      return h.DuplicateSheet(index, A.Text("name"));
    }
    case ttCopyRange: return h.CopyRange(A.Text("range", u"A1"));
    case ttCutRange: return h.CutRange(A.Text("range", u"A1"));
    case ttPaste: return h.Paste(A.Text("mode", u"all"));
    case ttFillRange: {
      const std::u16string range = A.Text("range", u"A1");
      return h.FillRange(range, A.Text("direction", u"down"));
    }
    // The end defaults to the start, so start_row=5 alone means row 5. The bounds are passed on in
    // the given order without a check here.
    case ttHideRows: {
      const int32_t first = A.Int("start_row", 1);
      const int32_t last = A.Int("end_row", first);
      return h.HideRows(first, last, A.Bool("hidden", true));
    }
    case ttHideColumns: {
      const int32_t first = A.Int("start_col", 1);
      const int32_t last = A.Int("end_col", first);
      int32_t start = 0, end = 0;
      const std::u16string error = ColumnSpan(A, first, last, start, end);
      if (!error.empty()) return error;
      return h.HideColumns(start, end, A.Bool("hidden", true));
    }
    case ttSetOutlineLevel: {
      const int32_t start = A.Int("start", 1);
      const int32_t end = A.Int("end", start);
      const bool rows = AxisIsRows(A);
      return h.SetOutlineLevel(rows, start, end, A.Int("level", 1));
    }
    // The axis is read before the level. Any text other than "columns" means rows, so a misspelt
    // axis works on rows and raises nothing.
    case ttShowOutlineLevel: {
      const bool rows = AxisIsRows(A);
      return h.ShowOutlineLevel(rows, A.Int("level", 1));
    }
    case ttListValidations: return h.ListValidations();
    case ttSetListValidation: {
      const std::u16string range = A.Text("range", u"A1");
      const std::u16string list = A.Text("list");
      const std::u16string prompt = A.Text("prompt");
      return h.SetListValidation(range, list, prompt, A.Text("error"));
    }
    case ttClearValidations: return h.ClearValidations(A.Text("range"));
    case ttSetHyperlink: {
      const std::u16string address = A.Text("address");
      return h.SetHyperlink(address, A.Text("target"));
    }
    case ttClearHyperlink: return h.ClearHyperlink(A.Text("address"));
    case ttPrintPreview: return h.PrintPreview();
    case ttPrint: return h.PrintSheet(A.Bool("show_dialog", true));
    case ttSetPrintArea: {
      const std::u16string range = A.Text("range");
      return h.SetPrintArea(range, A.Bool("clear", false));
    }
    case ttListNamedRanges: return h.ListNamedRanges();
    case ttDeleteNamedRange: return h.DeleteNamedRange(A.Text("name"));
    case ttUndo: return h.UndoEdit();
    case ttRedo: return h.RedoEdit();
    case ttProtectSheet: return h.ProtectSheet(A.Bool("protect", true));
    case ttEvaluateFormula: return h.EvaluateFormula(A.Text("formula"));
    case ttListFormulaErrors: return h.ListFormulaErrors(A.Text("range"));
    case ttListPictures: return h.ListPictures();
    case ttDeletePicture: return h.DeletePicture(A.Int("picture_index", 0));
    // The show and position flags let a call change one of the two: position alone arrives with
    // show=true but with its flag false.
    case ttSetChartLegend: {
      const int32_t index = A.Int("chart_index", 0);
      const bool show = A.Bool("show", true);
      const std::u16string position = A.Text("position", u"bottom");
      return h.SetChartLegend(index, show, position, A.Has("show"), A.Has("position"));
    }
    // Colours and formulas that are absent arrive as empty texts. Bold needs a flag of its own,
    // because false can mean either "not given" or "not bold".
    case ttAddConditionalFormat: {
      const std::u16string range = A.Text("range", u"A1");
      const std::u16string op = A.Text("operator", u"equal");
      const std::u16string formula1 = A.Text("formula1");
      const std::u16string formula2 = A.Text("formula2");
      const std::u16string fill = A.Text("fill_color");
      const std::u16string font = A.Text("font_color");
      const bool bold = A.Bool("bold", false);
      return h.AddConditionalFormat(range, op, formula1, formula2, fill, font, bold, A.Has("bold"));
    }
    case ttClearConditionalFormats: return h.ClearConditionalFormats(A.Text("range"));
    case ttListConditionalFormats: return h.ListConditionalFormats();
    case ttSetComment: {
      const std::u16string address = A.Text("address", u"A1");
      const std::u16string text = A.Text("text");
      return h.SetCellComment(address, text, A.Text("author", u"AI"));
    }
    case ttGetComment: return h.GetCellComment(A.Text("address", u"A1"));
    case ttClearComment: return h.ClearCellComment(A.Text("address", u"A1"));
    case ttListComments: return h.ListCellComments();
    case ttSetAutofilter: return h.SetAutoFilter(A.Text("range", u"A1"));
    case ttClearAutofilter: return h.ClearAutoFilter();
    case ttSetAutofilterColumn: {
      const int32_t col = A.Int("col", 1);
      const std::u16string match = A.Text("match");
      const std::u16string values = A.Text("values");
      const bool contains = A.Bool("contains", true);
      return h.SetAutoFilterColumn(col, match, values, contains, A.Bool("match_case", false));
    }
    case ttPastePicture: return h.PastePicture();
    case ttListDrawings: return h.ListDrawings();
    // Both exports take the same arguments and differ in the generator alone, so the tool number
    // is tested once more at the end.
    case ttExportSheetDelphi: case ttExportSheetCpp: {
      const std::u16string range = A.Text("range");
      const std::u16string procName = A.Text("proc_name");
      const int32_t maxCells = A.Int("max_cells", 400);
      return ATool == ttExportSheetDelphi ? CorvaniteAIExportSheetDelphi(&h, range, procName, maxCells)
                                          : CorvaniteAIExportSheetCppBuilder(&h, range, procName, maxCells);
    }
    // The pivot tools call free routines with the host's workbook and active sheet instead of a
    // host method. Both pointers are fetched anew on each call, so a sheet activated by an earlier
    // call is the one used.
    case ttListPivots: return CorvaniteAIListPivots(h.GetWorkbook(), h.GetActiveSheet());
    case ttCreatePivot: {
      const std::u16string name = A.Text("name");
      const std::u16string source = A.Text("source_range");
      const std::u16string dest = A.Text("dest");
      const std::u16string rows = A.Text("rows");
      const std::u16string columns = A.Text("columns");
      const std::u16string values = A.Text("values");
      const std::u16string filters = A.Text("filters");
      const bool refresh = A.Bool("refresh", true);
      return CorvaniteAICreatePivot(h.GetWorkbook(), h.GetActiveSheet(), name, source, dest, rows, columns, values,
                                    filters, refresh);
    }
    // Unlike create_pivot this takes no source or destination. Absent field lists arrive as empty
    // texts, and clear_layout, false by default, is passed separately from them.
    case ttConfigurePivot: {
      const std::u16string name = A.Text("name");
      const std::u16string rows = A.Text("rows");
      const std::u16string columns = A.Text("columns");
      const std::u16string values = A.Text("values");
      const std::u16string filters = A.Text("filters");
      const bool clear = A.Bool("clear_layout", false);
      const bool refresh = A.Bool("refresh", true);
      return CorvaniteAIConfigurePivot(h.GetWorkbook(), h.GetActiveSheet(), name, rows, columns, values, filters,
                                       clear, refresh);
    }
    case ttRefreshPivot: return CorvaniteAIRefreshPivot(h.GetWorkbook(), h.GetActiveSheet(), A.Text("name"));
    case ttDeletePivot: return CorvaniteAIDeletePivot(h.GetWorkbook(), h.GetActiveSheet(), A.Text("name"));
    // Ends here for a number without a case, for instance a catalogue entry added after the last
    // branch; the answer is then an empty text.
    default: return {};
  }
}

// The order of the steps decides which problem is reported: an unknown name comes before a refused
// permission, and both come before any complaint about an argument, because arguments are read in
// RunTool.
std::u16string ExecuteTool(ICorvaniteAIHost& AHost, const TCorvaniteAIToolCall& ACall) {
  boost::system::error_code error;
  // This overload reports a syntax error through the error code instead of throwing.
  boost::json::value parsed = boost::json::parse(Utf16ToUtf8(ACall.ArgumentsJson), error);
  // Broken JSON, or JSON that is not an object, counts as a call without arguments. Tools that
  // need none, such as undo, then work with an empty argument text, while a truncated set_cells
  // gets "Error: cells array required".
  if (error || !parsed.is_object()) parsed = boost::json::object();
  const int32_t tool = ToolIndex(ACall.Name);
  if (tool < 0) return std::u16string(kToolsUnknown) + ACall.Name;
  std::u16string refusal;
  if (!GateOpen(AHost, tool, refusal)) return refusal;
  return RunTool(AHost, tool, TToolArgs(parsed.get_object()));
}

}  // namespace

// The function is noexcept, so an exception that escaped would end the program; the handlers turn
// each kind into a text the assistant can read.
std::u16string CorvaniteAIExecuteTool(ICorvaniteAIHost* AHost, const TCorvaniteAIToolCall& ACall) noexcept {
  // Stops the build when a branch is added or removed without this number being changed. It
  // compares the enumeration alone, not the length or order of the catalogue.
  static_assert(ttToolCount == 87);
  if (AHost == nullptr) return std::u16string(kToolsNoHost);
  try {
    return ExecuteTool(*AHost, ACall);
  } catch (const Exception& e) {
    // Message() is joined as UTF-16 directly, while the what() text of a standard exception in the
    // next handler is converted from UTF-8 first.
    return u"Error: " + e.Message();
  } catch (const std::exception& e) {
    return u"Error: " + Utf8ToUtf16(e.what());
  } catch (...) {
    // Whatever is thrown that is neither of the two types above has no message that could be read,
    // so a fixed text stands for it.
    return u"Error: unexpected failure";
  }
}

}  // namespace corvanite
