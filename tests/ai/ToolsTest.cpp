/*
 * Sends AI tool calls by name and JSON text to a recording test host and checks the reply text,
 * and in many cases the workbook change behind it. RunTool is the common way in: it wraps the name
 * and arguments in a tool call and hands them to CorvaniteAIExecuteTool. The fixture gives a test
 * its own host and a small Region/Amount table, so tests do not depend on each other. Within one
 * test the calls share that workbook, so the order of table rows matters. The catalogue test needs
 * no host and checks the tool definitions and their JSON schemas alone.
 */
#include "AITestHost.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <boost/json.hpp>

#include <functional>
#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::TAITestHost;

// The test host, recording what the chart and picture tools pass on.
class TRecordingHost : public TAITestHost {
 public:
  // These hold the arguments of the latest call only, so a test has to read them before its next
  // chart or picture call overwrites them.
  std::u16string LastChartType, LastPictureSource, LastPictureData;
  bool PastedPicture = false;

  // The type name is stored before the base class runs, so a test can read what the tool passed
  // even when the base call answers with an error.
  std::u16string UpdateChart(int32_t AChartIndex, const std::u16string& ATitle, const std::u16string& AChartTypeName,
                             const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                             const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows, bool AHasTitle,
                             bool AHasType, bool AHasValues, bool AHasCategories, bool AHasAnchor,
                             bool AHasSize) override {
    LastChartType = AChartTypeName;
    return TAITestHost::UpdateChart(AChartIndex, ATitle, AChartTypeName, AValuesFormula, ACategoriesFormula, AAnchorA1,
                                    AWidthCols, AHeightRows, AHasTitle, AHasType, AHasValues, AHasCategories,
                                    AHasAnchor, AHasSize);
  }
  std::u16string InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                 const std::u16string& AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) override {
    // Recorded ahead of the base call for the same reason: the tests pass pictures that cannot be
    // loaded, and still need to see how the tool split its arguments into source and data.
    LastPictureSource = ASource;
    LastPictureData = AData;
    return TAITestHost::InsertPictureEx(ASource, AData, AAnchorA1, AWidthPx, AHeightPx);
  }
  // The flag is set and not cleared again, so it proves that at least one paste was asked for, not
  // how many.
  std::u16string PastePicture() override {
    PastedPicture = true;
    return TAITestHost::PastePicture();
  }
};

// The full reply for a range read of A1 on the fixture's table. It depends on SetUp putting
// "Region" in A1, and it is the expected text wherever get_range falls back to its default range.
constexpr const char* kA1Dump = "Range A1 on sheet \"Sheet1\" (showing up to 20x40):\r\nA1=\"Region\"\r\n";

// The default arguments are an empty JSON object, which is how the tests call a tool with nothing
// passed. The call id is a fixed word because none of these tests looks at it.
std::u16string RunTool(ICorvaniteAIHost* AHost, std::u16string_view AName, std::string_view AArgs = "{}") {
  return CorvaniteAIExecuteTool(AHost, TCorvaniteAIToolCall{u"id", std::u16string(AName), U16(AArgs)});
}

// Checks the list of tools offered to the model: its size, a few fixed positions, unique names,
// and schemas that parse and agree with themselves.
TEST(AITools, CatalogueSchemas) {
  const std::vector<TCorvaniteAIToolDef> defs = CorvaniteAIToolDefinitions();
  // A fatal check, because the lines below index up to position 81 and would read past the end of
  // a shorter list.
  ASSERT_EQ(defs.size(), 87u);
  EXPECT_EQ(U8(defs.front().Name), "get_workbook_overview");
  EXPECT_EQ(U8(defs[4].Name), "set_cells");
  EXPECT_EQ(U8(defs[80].Name), "export_sheet_delphi");
  EXPECT_EQ(U8(defs[81].Name), "export_sheet_cpp");
  EXPECT_EQ(U8(defs.back().Name), "delete_pivot");
  std::set<std::u16string> names;
  for (const TCorvaniteAIToolDef& def : defs) {
    // insert() reports in its second member whether the name was new, so a duplicate name fails
    // here and is printed.
    EXPECT_TRUE(names.insert(def.Name).second) << U8(def.Name);
    // The dispatcher accepts this name, as ArgumentsNamesAndCounts shows, but the catalogue must
    // not offer it.
    EXPECT_NE(def.Name, u"export_sheet_cppbuilder");
    EXPECT_FALSE(def.Description.empty());
    const std::string schema = U8(def.ParametersJsonSchema);
    EXPECT_TRUE(schema.starts_with(R"({"type":"object","properties":)")) << schema;
    boost::system::error_code error;
    // The error_code overload reports bad JSON without throwing, so the failure message can show
    // the tool and its schema. The fatal check that follows keeps as_object() from running on a
    // failed parse.
    const boost::json::value parsed = boost::json::parse(schema, error);
    ASSERT_FALSE(error) << U8(def.Name) << ": " << schema;
    // Compact: serialising gives the same text back.
    EXPECT_EQ(boost::json::serialize(parsed), schema);
    // "required" may be left out, but when present it must not be empty, and the names in it must
    // be declared under "properties". A misspelt required name would otherwise ask the model for
    // an argument the schema does not describe.
    const boost::json::object& object = parsed.as_object();
    if (const auto* required = object.if_contains("required")) {
      ASSERT_FALSE(required->as_array().empty()) << U8(def.Name);
      for (const boost::json::value& name : required->as_array())
        EXPECT_TRUE(object.at("properties").as_object().contains(name.as_string())) << U8(def.Name);
    }
  }
  // Looks a schema up by exact tool name. An unknown name gives an empty string, so the
  // comparisons below fail with readable output and need no separate check.
  const auto schemaOf = [&](std::u16string_view AName) {
    for (const TCorvaniteAIToolDef& def : defs)
      if (def.Name == AName) return U8(def.ParametersJsonSchema);
    return std::string();
  };
  EXPECT_EQ(schemaOf(u"get_workbook_overview"), R"({"type":"object","properties":{}})");
  // Matching the end of the text pins two things at once: "required" comes after "properties", and
  // it holds just this one name. So rename_sheet demands a name but leaves the index optional.
  EXPECT_TRUE(schemaOf(u"set_column_widths").ends_with(R"(,"required":["width_chars"]})"));
  EXPECT_TRUE(schemaOf(u"rename_sheet").ends_with(R"(,"required":["name"]})"));
  EXPECT_EQ(schemaOf(u"get_range"),
            R"({"type":"object","properties":{"range":{"type":"string","description":"A1 range e.g. A1:D20"}},)"
            R"("required":["range"]})");
  // Pins the nested form: "keys" is an array of objects with their own properties, and only
  // "range" is required, so a caller may give either key_col or a list of keys.
  EXPECT_EQ(schemaOf(u"sort_range"),
            R"({"type":"object","properties":{"range":{"type":"string"},"key_col":{"type":"integer"},)"
            R"("ascending":{"type":"boolean"},"has_header":{"type":"boolean"},"keys":{"type":"array","items":)"
            R"({"type":"object","properties":{"col":{"type":"integer"},"ascending":{"type":"boolean"}}}}},)"
            R"("required":["range"]})");
}

// Gives a test a fresh host whose sheet holds a header row and three data rows in A1:B4.
class AIToolsDispatch : public ::testing::Test {
 protected:
  // Host has to be declared before Sheet. Members are initialised in declaration order, and
  // Sheet's initialiser calls Host.Sheet().
  TRecordingHost Host;
  TWorksheet* Sheet = Host.Sheet();

  // PutCell takes the column before the row, as the two header calls show: 1, 1 is A1 and 2, 1 is
  // B1. Many expected replies and values in the tests below rest on this data.
  void SetUp() override {
    test::PutCell(*Sheet, 1, 1, TCellValue::FromText(u"Region"));
    test::PutCell(*Sheet, 2, 1, TCellValue::FromText(u"Amount"));
    const char16_t* regions[] = {u"North", u"South", u"North"};
    // The index r maps to sheet row r + 2, below the header. So r = 0 writes North and 10 to row
    // 2, and r = 2 writes North and 30 to row 4.
    for (int32_t r = 0; r < 3; ++r) {
      test::PutCell(*Sheet, 1, r + 2, TCellValue::FromText(regions[r]));
      test::PutCell(*Sheet, 2, r + 2, TCellValue::FromNumber(10.0 * (r + 1)));
    }
  }
  // Reads a cell by its A1 address through the host, so the result reflects what the tools have
  // done so far.
  [[nodiscard]] TCellValue At(const char16_t* AAddress) const {
    return Host.Sheet()->GetCell(TCellAddress::FromA1(AAddress)).Value;
  }
};

// Every tool once, in catalogue order, on one workbook: the text or its
// start, and where the tool changes something, the change read back.
TEST_F(AIToolsDispatch, EveryToolOnce) {
  // Starts is a prefix of the reply, and an empty one matches any text. Effect is optional:
  // nullptr becomes an empty std::function, which the loop tests before calling.
  struct TRow {
    const char16_t* Tool;
    const char* Args;
    const char16_t* Starts;
    std::function<bool()> Effect;
  };
  // The rows add, activate and duplicate sheets, so the effect checks read the table's own sheet
  // through this pointer and not through whichever sheet is active.
  TWorksheet* first = Sheet;
  // The rows build on each other and cannot be reordered freely. The inserts and deletes cancel
  // out: "Region" goes from A1 to A3, B3, B1 and back to A1. Later, the descending sort puts 30 in
  // B2, the copy and cut take A2:B2, and pasting at D6 lands the amount in E6, which fill_range
  // then carries down to E8. GetCellAt takes the column first, so (5, 6) is E6.
  const std::vector<TRow> rows = {
      {u"get_workbook_overview", "{}", u"", nullptr},
      {u"get_range", R"({"range":"A1:B2"})", u"Range A1:B2 on sheet", nullptr},
      {u"get_selection", "{}", u"Range A1 on sheet", nullptr},
      {u"explain_formula", R"({"address":"A1"})", u"A1 is not a formula (value=Region)", nullptr},
      {u"set_cells",
       R"({"cells":[{"address":"C2","kind":"formula","formula":"=B2*2"},{"address":"C3","kind":"number","number":5}]})",
       u"Wrote 2 cell(s). Tip:", [&] { return first->GetCellAt(3, 2).HasCachedValue; }},
      {u"format_range", R"({"range":"A1:B1","format":{"font":{"bold":true}}})", u"Formatted A1:B1",
       [&] { return Host.Formats.size() == 1; }},
      {u"clear_range", R"({"range":"C3"})", u"Cleared C3", [&] { return first->GetCellAt(3, 3).Value.IsEmpty(); }},
      {u"insert_rows", R"({"start_row":1,"count":2})", u"Inserted 2 row(s)",
       [&] { return first->GetCellAt(1, 3).Value.Text == u"Region"; }},
      {u"insert_columns", R"({"start_col":1})", u"Inserted 1 column(s)",
       [&] { return first->GetCellAt(2, 3).Value.Text == u"Region"; }},
      {u"delete_rows", R"({"start_row":1,"count":2})", u"Deleted 2 row(s)",
       [&] { return first->GetCellAt(2, 1).Value.Text == u"Region"; }},
      {u"delete_columns", R"({"start_col":1})", u"Deleted 1 column(s)",
       [&] { return first->GetCellAt(1, 1).Value.Text == u"Region"; }},
      {u"merge_cells", R"({"range":"E1:F2"})", u"Merged E1:F2", [&] { return first->Merges().Count() == 1; }},
      {u"unmerge_cells", R"({"range":"E1:F2"})", u"Unmerged E1:F2", [&] { return first->Merges().Count() == 0; }},
      {u"add_sheet", R"({"name":"Data","activate":false})", u"Added sheet index 1 name \"Data\"",
       [&] { return Host.GetSheetCount() == 2; }},
      {u"rename_sheet", R"({"index":1,"name":"Numbers"})", u"Renamed sheet 1 to \"Numbers\"",
       [&] { return Host.GetSheetName(1) == u"Numbers"; }},
      {u"activate_sheet", R"({"index":0})", u"Activated sheet 0 \"Sheet1\"", nullptr},
      {u"set_named_range", R"({"name":"Amounts","formula":"=Sheet1!$B$2:$B$4"})",
       u"Named range Amounts := =Sheet1!$B$2:$B$4", nullptr},
      {u"select_range", R"({"range":"B2"})", u"Selected B2", [&] { return Host.GetSelectionA1() == u"B2"; }},
      {u"create_report", R"({"sheet_name":"Rep","title":"T","headers":["A","B"],"rows":[["x","1"]]})", u"",
       [&] { return Host.GetSheetCount() == 3; }},
      {u"activate_sheet", R"({"index":0})", u"Activated sheet 0", nullptr},
      {u"insert_chart", R"({"values":"B2:B4","categories":"A2:A4"})", u"Inserted", nullptr},
      {u"list_charts", "{}", u"1 chart(s) on \"Sheet1\":", nullptr},
      {u"delete_chart", R"({"chart_index":0})", u"Deleted", nullptr},
      {u"set_column_widths", R"({"columns":"B","width_chars":20})", u"Set",
       [&] { return std::abs(first->Sizing().GetColWidthChars(2) - 20) < 0.01; }},
      {u"set_row_heights", R"({"start_row":2,"height_pt":30})", u"Set", nullptr},
      {u"autofit_columns", R"({"columns":"A"})", u"Auto", nullptr},
      {u"freeze_panes", R"({"rows":1})", u"Froze 1 row(s) and 0 column(s)", nullptr},
      {u"list_tables", "{}", u"No tables", nullptr},
      {u"create_table", R"({"name":"T1","range":"A1:B4"})", u"Created", nullptr},
      {u"delete_table", R"({"name":"T1"})", u"Deleted", nullptr},
      {u"insert_picture", R"({"source":"file","data":"/no/such/picture.png"})", u"Error: file not found", nullptr},
      {u"update_chart", R"({"chart_index":0,"title":"x"})", u"Error", nullptr},
      {u"sort_range", R"({"range":"A1:B4","key_col":2,"ascending":false})", u"Sorted",
       [&] { return first->GetCellAt(2, 2).Value.Number == 30; }},
      {u"filter_column", R"({"range":"A1:B4","col":1,"match":"North"})", u"AutoFilter on A1:B4 column A", nullptr},
      {u"clear_filter", "{}", u"", nullptr},
      {u"find_cells", R"({"text":"south"})", u"", nullptr},
      {u"replace_cells", R"({"find":"South","replace":"East","range":"A1:B4"})", u"Replaced", nullptr},
      {u"set_zoom", R"({"percent":150})", u"Zoom set to 150%", nullptr},
      {u"set_rtl", R"({"rtl":false})", u"Sheet RTL=False", nullptr},
      {u"set_view", R"({"gridlines":false})", u"View flags grid=False headers=True", nullptr},
      {u"delete_sheet", R"({"index":2})", u"Error: refusing to delete sheet [2] \"Rep\"", nullptr},
      {u"move_sheet", R"({"from_index":0,"to_index":0})", u"Sheet already at target index", nullptr},
      {u"duplicate_sheet", R"({"index":1,"name":"Copy"})", u"Duplicated \"Numbers\" as \"Copy\"", nullptr},
      {u"copy_range", R"({"range":"A2:B2"})", u"Copied A2:B2", nullptr},
      {u"cut_range", R"({"range":"A2:B2"})", u"Cut A2:B2", nullptr},
      {u"select_range", R"({"range":"D6"})", u"Selected D6", nullptr},
      {u"paste", R"({"mode":"values"})", u"Pasted (values)", [&] { return first->GetCellAt(5, 6).Value.Number > 0; }},
      {u"fill_range", R"({"range":"E6:E8"})", u"Filled E6:E8 down",
       [&] { return first->GetCellAt(5, 8).Value.Number == first->GetCellAt(5, 6).Value.Number; }},
      {u"hide_rows", R"({"start_row":9})", u"Hidden rows 9:9", nullptr},
      {u"hide_columns", R"({"columns":"H:I"})", u"Hidden columns H:I", nullptr},
      {u"set_outline_level", R"({"axis":"COLUMNS","start":3,"level":1})", u"Set columns", nullptr},
      {u"show_outline_level", R"({"axis":"rows","level":1})", u"Show row outline level 1", nullptr},
      {u"list_validations", "{}", u"No data validations", nullptr},
      {u"set_list_validation", R"({"range":"G2:G4","list":"Yes,No"})", u"Added list validation on G2:G4", nullptr},
      {u"clear_validations", "{}", u"Cleared 1 validation(s)", nullptr},
      {u"set_hyperlink", R"({"address":"G1","target":"https://example.com"})", u"Set hyperlink on G1", nullptr},
      {u"clear_hyperlink", R"({"address":"G1"})", u"Cleared hyperlink on G1", nullptr},
      {u"print_preview", "{}", u"Opened print preview", [&] { return Host.Previews == 1; }},
      {u"print", "{}", u"Print started", [&] { return Host.Prints == 1 && Host.LastPrintShowedDialog; }},
      {u"set_print_area", R"({"range":"A1:B4"})", u"Set print area to A1:B4", nullptr},
      {u"list_named_ranges", "{}", u"1 named range(s):", nullptr},
      {u"delete_named_range", R"({"name":"Amounts"})", u"", [&] { return Host.GetNamedRangeNames().empty(); }},
      {u"undo", "{}", u"Undid last edit", nullptr},
      {u"redo", "{}", u"Redid last edit", nullptr},
      {u"protect_sheet", R"({"protect":false})", u"Sheet unprotected", nullptr},
      {u"evaluate_formula", R"~({"formula":"SUM(1,2)"})~", u"Evaluated =SUM(1,2) => 3", nullptr},
      {u"list_formula_errors", "{}", u"No formula errors in range", nullptr},
      {u"list_pictures", "{}", u"No pictures", nullptr},
      {u"delete_picture", R"({"picture_index":0})", u"Error: picture_index 0 not found", nullptr},
      {u"set_chart_legend", R"({"chart_index":0})", u"Error: chart_index 0 not found", nullptr},
      {u"add_conditional_format", R"({"range":"B2:B4","operator":"greaterThan","formula1":"15"})",
       u"Added conditional format on B2:B4 (greaterThan 15)", nullptr},
      {u"clear_conditional_formats", "{}", u"Cleared all conditional formats", nullptr},
      {u"list_conditional_formats", "{}", u"No conditional formats", nullptr},
      {u"set_comment", R"({"address":"A1","text":"note"})", u"Set comment on A1", nullptr},
      {u"get_comment", R"({"address":"A1"})", u"Author: AI", nullptr},
      {u"clear_comment", R"({"address":"A1"})", u"Cleared comment at A1", nullptr},
      {u"list_comments", "{}", u"No comments", nullptr},
      {u"set_autofilter", R"({"range":"A1:B4"})", u"AutoFilter enabled on A1:B4 (header row 1)", nullptr},
      {u"set_autofilter_column", R"({"col":1,"match":"North"})", u"", nullptr},
      {u"clear_autofilter", "{}", u"AutoFilter cleared", nullptr},
      {u"paste_picture", "{}", u"Error: no image on clipboard", nullptr},
      {u"list_drawings", "{}", u"", nullptr},
      {u"export_sheet_delphi", R"({"range":"A1:B2"})", u"{ Auto-generated Corvanite Delphi for sheet \"Sheet1\" }",
       nullptr},
      {u"export_sheet_cpp", R"({"range":"A1:B2"})", u"// Auto-generated Corvanite native C++", nullptr},
      {u"create_pivot", R"({"name":"PT","source_range":"A1:B4","dest":"J1","rows":"Region","values":"Amount:sum"})",
       u"", [&] { return first->PivotTables().Count() == 1; }},
      {u"list_pivots", "{}", u"", nullptr},
      {u"configure_pivot", R"({"name":"PT","clear_layout":true,"rows":"Region","values":"Amount"})", u"", nullptr},
      {u"refresh_pivot", R"({"name":"PT"})", u"", nullptr},
      {u"delete_pivot", R"({"name":"PT"})", u"", [&] { return first->PivotTables().Count() == 0; }},
  };
  // A set, because activate_sheet and select_range are run twice and must count once.
  std::set<std::u16string> run;
  for (const TRow& row : rows) {
    const std::u16string text = RunTool(&Host, row.Tool, row.Args);
    run.insert(row.Tool);
    EXPECT_TRUE(text.starts_with(row.Starts)) << U8(row.Tool) << ": " << U8(text);
    // When no error is expected, the reply must not be one. This matters most for rows with an
    // empty prefix, which the check above passes whatever the text is.
    if (std::u16string_view(row.Starts).substr(0, 5) != u"Error") {
      EXPECT_FALSE(text.starts_with(u"Error")) << U8(row.Tool) << ": " << U8(text);
    }
    // The effect is read straight after its own call, since a later row may undo it:
    // unmerge_cells, for example, removes the merge that the row before it made.
    if (row.Effect) {
      EXPECT_TRUE(row.Effect()) << U8(row.Tool) << ": " << U8(text);
    }
  }
  // The same number as the catalogue size in CatalogueSchemas. A tool added to the catalogue needs
  // a row in this table, and both counts have to change together.
  EXPECT_EQ(run.size(), 87u);
}

// Covers what happens before a tool does its work: unreadable argument text, name matching, a null
// host, and the fixed messages for arguments that are missing or of the wrong type.
TEST_F(AIToolsDispatch, ArgumentsNamesAndCounts) {
  // Not JSON, and a JSON array, read as {}: get_range describes A1.
  for (const char* args : {"not json", "[1,2]", "", "null"})
    EXPECT_EQ(U8(RunTool(&Host, u"get_range", args)), kA1Dump) << args;
  // Names are matched exactly here, with neither case folded nor spaces trimmed, and the message
  // repeats the name as it was given. That is why the second text has two spaces.
  EXPECT_EQ(U8(RunTool(&Host, u"Set_Cells")), "Error: unknown tool Set_Cells");
  EXPECT_EQ(U8(RunTool(&Host, u" get_range")), "Error: unknown tool  get_range");
  // The call is empty as well, so this also shows that a missing host is reported ahead of an
  // unknown tool name.
  EXPECT_EQ(U8(CorvaniteAIExecuteTool(nullptr, {})), "Error: no spreadsheet host");
  // The C++ export is the exception: these spellings differ in case or use the cppbuilder name,
  // and they all reach the exporter. The Delphi export below gets no such leniency.
  for (const char16_t* name : {u"EXPORT_SHEET_CPPBUILDER", u"Export_Sheet_Cpp", u"export_sheet_cppbuilder"})
    EXPECT_TRUE(RunTool(&Host, name).starts_with(u"// Auto-generated")) << U8(name);
  EXPECT_TRUE(RunTool(&Host, u"EXPORT_SHEET_DELPHI").starts_with(u"Error: unknown tool"));

  // The one argument reader: the default for absent and null, a fixed message for another type.
  const struct {
    // Expected holds the whole reply and is compared for equality, unlike the prefixes in
    // EveryToolOnce. A nested argument is named by its path, such as cells[0].
    const char16_t* Tool;
    const char* Args;
    const char* Expected;
  } cases[] = {
      {u"set_cells", R"({"cells":"A1"})", R"(Error: Invalid argument "cells": array expected)"},
      {u"set_cells", R"({"cells":[5]})", R"(Error: Invalid argument "cells[0]": object expected)"},
      {u"set_cells", "{}", "Error: cells array required"},
      {u"set_cells", R"({"cells":null})", "Error: cells array required"},
      {u"get_range", R"({"range":7})", R"(Error: Invalid argument "range": string expected)"},
      {u"get_range", R"({"range":null})", kA1Dump},
      {u"set_zoom", R"({"percent":"150"})", R"(Error: Invalid argument "percent": integer expected)"},
      {u"set_zoom", R"({"percent":4294967396})", R"(Error: Invalid argument "percent": integer expected)"},
      {u"set_zoom", R"({"percent":1.5})", R"(Error: Invalid argument "percent": integer expected)"},
      {u"set_rtl", R"({"rtl":1})", R"(Error: Invalid argument "rtl": boolean expected)"},
      {u"set_row_heights", R"({"height_pt":"x"})", R"(Error: Invalid argument "height_pt": number expected)"},
      {u"format_range", R"({"range":"A1","format":[]})", R"(Error: Invalid argument "format": object expected)"},
      {u"create_report", R"({"title":"x"})", "Error: headers required"},
      {u"insert_chart", "{}", "Error: values formula required"},
      {u"delete_chart", "{}",
       "Error: pass chart_index or delete_all=true. Use list_charts first. clear_range does not delete charts."},
  };
  // The large percent, 4294967396, is 2^32 + 100. Cut to 32 bits it would become 100, a plausible
  // zoom, so the refusal shows that the range is checked before narrowing. The value 1.5 is
  // refused too and not rounded. A null argument counts as absent: set_cells then asks for its
  // array, and get_range describes A1.
  for (const auto& c : cases) EXPECT_EQ(U8(RunTool(&Host, c.Tool, c.Args)), c.Expected) << U8(c.Tool) << " " << c.Args;
}

// Checks that a small batch gets the advice to write more cells per call and a larger one does
// not, and that formulas are calculated by the time the tool returns.
TEST_F(AIToolsDispatch, SetCellsTipAndRecalculation) {
  // Both texts start from the same opening and are left without their closing brackets, which the
  // calls below append.
  std::string three = R"({"cells":[)", eight = three;
  // Entry i writes the formula =B2+i to cell Di. All eight entries go into one text and the first
  // three into the other.
  for (int32_t i = 1; i <= 8; ++i) {
    // A comma goes before each entry but the first, which keeps the joined array valid JSON.
    std::string cell = i > 1 ? "," : "";
    cell += R"({"address":"D)";
    cell += std::to_string(i);
    cell += R"(","kind":"formula","formula":"=B2+)";
    cell += std::to_string(i);
    cell += R"("})";
    if (i <= 3) three += cell;
    eight += cell;
  }
  // Three cells bring the tip and eight do not, so the limit lies somewhere between; the test does
  // not pin where.
  EXPECT_EQ(U8(RunTool(&Host, u"set_cells", three + "]}")),
            "Wrote 3 cell(s). Tip: batch entire tables in one set_cells (dozens of cells) so you finish before the "
            "tool-round limit.");
  EXPECT_EQ(U8(RunTool(&Host, u"set_cells", eight + "]}")), "Wrote 8 cell(s)");
  // D8 holds =B2+8, and B2 is 10 from SetUp, so the cached result must be 18. The check for a
  // cached value is fatal because the number means nothing without one.
  const TCell d8 = Sheet->GetCellAt(4, 8);
  ASSERT_TRUE(d8.HasCachedValue);
  EXPECT_EQ(d8.CachedValue.Number, 18);
}

// Runs the edge cases of row, column and sheet arguments: which values are corrected and which are
// refused.
TEST_F(AIToolsDispatch, StructureAndSheetMends) {
  const struct {
    // The rows share one workbook, so their order counts: "Two" has to exist before the rename to
    // "two" can clash with it. A count below 1 is raised to 1, but a start outside the sheet is
    // refused.
    const char16_t* Tool;
    const char* Args;
    const char* Expected;
  } cases[] = {
      {u"insert_rows", R"({"start_row":2,"count":0})", "Inserted 1 row(s)"},
      {u"insert_rows", R"({"start_row":2,"count":-5})", "Inserted 1 row(s)"},
      {u"insert_rows", R"({"start_row":0})", "Error: invalid row range"},
      {u"delete_rows", R"({"start_row":-3})", "Error: invalid row range"},
      {u"insert_columns", R"({"start_col":0})", "Error: invalid column range"},
      {u"delete_columns", R"({"start_col":16385})", "Error: invalid column range"},
      // Counts are cut to the sheet's end.
      {u"delete_rows", R"({"start_row":1048570,"count":1000000000})", "Deleted 7 row(s)"},
      {u"insert_columns", R"({"start_col":16380,"count":1000000000})", "Inserted 5 column(s)"},
      {u"activate_sheet", R"({"index":3})", "Error: sheet index out of range"},
      {u"activate_sheet", R"({"index":-1})", "Error: sheet index out of range"},
      {u"rename_sheet", R"({"index":5,"name":"X"})", "Error: sheet index out of range"},
      {u"rename_sheet", R"({"name":"  "})", "Error: sheet name required"},
      {u"add_sheet", R"({"name":"Two"})", "Added sheet index 1 name \"Two\""},
      {u"rename_sheet", R"({"index":0,"name":"two"})", "Error: sheet name exists: two"},
      {u"rename_sheet", R"({"index":1,"name":"TWO"})", "Renamed sheet 1 to \"TWO\""},
      {u"add_sheet", R"({"name":"sheet1"})",
       "Error: sheet \"sheet1\" already exists at index 0. Call activate_sheet(0) instead."},
  };
  // The sheet ends at row 1048576 and column 16384. Deleting from row 1048570 therefore leaves
  // 1048576 - 1048570 + 1 = 7 rows, and inserting from column 16380 leaves 5 columns. Sheet names
  // clash regardless of case, yet sheet 1 may go from "Two" to "TWO", because its own name does
  // not count as a clash.
  for (const auto& c : cases) EXPECT_EQ(U8(RunTool(&Host, c.Tool, c.Args)), c.Expected) << U8(c.Tool) << " " << c.Args;
  // The host starts with one sheet and only the "Two" row adds another; the clashing "sheet1" must
  // not leave a sheet behind.
  EXPECT_EQ(Host.GetSheetCount(), 2);
  // The refused renames must have left the first sheet's name alone.
  EXPECT_EQ(U8(Host.GetSheetName(0)), "Sheet1");
}

// Follows arguments from the tool to the host: which picture route is taken, and how chart_type
// and is_3d are folded into a single type word.
TEST_F(AIToolsDispatch, PicturesAndChartTypes) {
  // With no arguments the tool falls back to the clipboard. The source must still be empty
  // afterwards, which shows that no picture source was passed to InsertPictureEx.
  EXPECT_EQ(U8(RunTool(&Host, u"insert_picture")), "Error: no image on clipboard");
  EXPECT_TRUE(Host.PastedPicture);
  EXPECT_TRUE(Host.LastPictureSource.empty());
  (void)RunTool(&Host, u"insert_picture", R"({"url":"http://127.0.0.1:9/x.png"})");
  // A url argument becomes the source word "url" with the address as the data. The reply is thrown
  // away because only the recorded arguments matter here.
  EXPECT_EQ(U8(Host.LastPictureSource), "url");
  EXPECT_EQ(U8(Host.LastPictureData), "http://127.0.0.1:9/x.png");
  // Data without a source is taken as a file path, as the recorded source "file" confirms.
  EXPECT_EQ(U8(RunTool(&Host, u"insert_picture", R"({"data":"/no/such/p.png"})")), "Error: file not found: /no/such/p.png");
  EXPECT_EQ(U8(Host.LastPictureSource), "file");

  // Fatal, because the updates below all address chart 0 and need it to exist.
  ASSERT_TRUE(RunTool(&Host, u"insert_chart", R"({"values":"B2:B4"})").starts_with(u"Inserted"));
  (void)RunTool(&Host, u"update_chart", R"({"chart_index":0,"is_3d":false})");
  // With is_3d false and no chart type, the host receives the word "keep2d" in place of a type
  // name.
  EXPECT_EQ(U8(Host.LastChartType), "keep2d");
  (void)RunTool(&Host, u"update_chart", R"({"chart_index":0,"chart_type":"bar","is_3d":true})");
  // When both are given they are joined: "bar" with is_3d true arrives as "bar3d".
  EXPECT_EQ(U8(Host.LastChartType), "bar3d");
  (void)RunTool(&Host, u"update_chart", R"({"chart_index":0,"chart_type":"Pie"})");
  // Without is_3d the type name passes through unchanged, including its capital letter.
  EXPECT_EQ(U8(Host.LastChartType), "Pie");
}

// Checks that a tool switched off in Host.Behavior answers with its own refusal before it reads
// any argument, and that the table stays as it was.
TEST_F(AIToolsDispatch, GatesComeBeforeArguments) {
  Host.Behavior.SetAllowFormat(false);
  // Both arguments have the wrong type on purpose. If they were read first, the reply would be an
  // "Invalid argument" message.
  EXPECT_EQ(U8(RunTool(&Host, u"format_range", R"({"range":5,"format":"x"})")), "Error: formatting disabled");
  EXPECT_TRUE(Host.Formats.empty());
  Host.Behavior.SetAllowEdit(false);

  const struct {
    // Some rows carry valid arguments that would change the table if the gate let them through.
    // Others, such as a numeric paste mode or a string for cells, would give an argument error if
    // they were read before the gate.
    const char16_t* Tool;
    const char* Args;
  } edits[] = {
      {u"clear_range", R"({"range":"A1:B4"})"},
      {u"replace_cells", R"({"find":"North","replace":"X"})"},
      {u"fill_range", R"({"range":"A2:A4"})"},
      {u"sort_range", R"({"range":"A1:B4","key_col":2,"ascending":false})"},
      {u"cut_range", R"({"range":"A2"})"},
      {u"paste", R"({"mode":7})"},
      {u"set_cells", R"({"cells":"x"})"},
      {u"create_report", R"({"headers":["a"]})"},
  };
  for (const auto& e : edits) EXPECT_EQ(U8(RunTool(&Host, e.Tool, e.Args)), "Error: editing disabled") << U8(e.Tool);
  // Had the edits run, A2 would not have kept its text: clearing empties it and replacing turns
  // North into X. A descending sort would put 30 in B2 in place of 10.
  EXPECT_EQ(U8(At(u"A2").Text), "North");
  EXPECT_EQ(At(u"B2").Number, 10);
  // create_report adds a sheet when it succeeds, so one sheet means it was stopped in time.
  EXPECT_EQ(Host.GetSheetCount(), 1);
  Host.Behavior.SetAllowInsert(false);
  Host.Behavior.SetAllowDelete(false);
  // Editing is still off at this point, yet the reply names inserting. These four tools report
  // their own insert or delete switch, and they do so even though no start position was passed.
  EXPECT_EQ(U8(RunTool(&Host, u"insert_rows")), "Error: insert disabled");
  EXPECT_EQ(U8(RunTool(&Host, u"insert_columns")), "Error: insert disabled");
  EXPECT_EQ(U8(RunTool(&Host, u"delete_rows")), "Error: delete disabled");
  EXPECT_EQ(U8(RunTool(&Host, u"delete_columns")), "Error: delete disabled");
  // Ungated tools still run.
  EXPECT_EQ(U8(RunTool(&Host, u"set_zoom", R"({"percent":120})")), "Zoom set to 120%");
}

}  // namespace
}  // namespace corvanite
