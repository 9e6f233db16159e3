/*
 * Publishes the spreadsheet tools an AI model can call, turning a compile-time table of text into
 * a list of definitions, each with a name, a description and a JSON Schema for its arguments. The
 * table holds just the parts that differ between tools, as ready-made JSON fragments, and the
 * builder function wraps them in the common object syntax. Data flows one way: a row is read, its
 * schema text is assembled by concatenation, and the finished strings are handed to the caller.
 * Nothing is parsed or validated on the way, so the correctness of the JSON rests on how each row
 * is written.
 */
#include "Corvanite.AI.Tools.h"

#include <array>
#include <string_view>

namespace corvanite {

namespace {

// One tool: its parameter members (the inside of "properties") and its
// required names (the inside of "required"), both as compact JSON.
struct TCatalogueEntry {
  // All four members are views that own no characters. The rows point them at string literals,
  // which live as long as the program, and that is what lets the table be constexpr. A view on a
  // temporary std::u16string would dangle. The name is copied out unchanged, and other rows quote
  // it in their prose: the text of clear_range sends the reader to delete_chart, and delete_chart
  // refers to list_charts. Renaming a tool therefore means searching the descriptions as well.
  std::u16string_view Name;
  // Plain prose, not JSON: the escapes in the ordinary literals are resolved by the compiler, so
  // set_column_widths ends up with bare double quotes around A, and clear_range with a real dash
  // character. Code that places this text inside a JSON document has to escape it there. Limits
  // and defaults often appear only here. For example, set_zoom says 10-400 while its schema asks
  // just for an integer, so a value of 500 would still satisfy the schema.
  std::u16string_view Description;
  // Written without the enclosing braces and without a leading or trailing comma, because the
  // builder adds the braces and nothing else. Commas between members belong to the row. Long
  // values are split into adjacent literals that the compiler joins with nothing in between, so a
  // space or comma at a split must sit inside one of the pieces. Splits may fall in the middle of
  // a JSON string, as in the values member of insert_chart.
  std::u16string_view Properties;
  // Quoted names separated by commas, for example "range","format" with the quotes included. Each
  // name should match a member of Properties exactly, since the two are spliced independently and
  // a misspelling would demand an argument the schema never describes. It covers top-level
  // arguments only: set_cells requires "cells" here, while the rule that every cell needs an
  // address is nested inside its Properties. An empty view means that all arguments are optional.
  std::u16string_view Required;
};

// Shared by the rows whose only argument is a plain range, such as merge_cells and copy_range, so
// an edit here changes the schema of all of them. Whether the range is mandatory is not decided
// here but by the Required text of each row. Rows that want a hint on the argument, like
// get_range, spell out their own member instead. The ~ in the raw string delimiter matters in
// longer fragments: text such as (default 400)" contains a parenthesis followed by a quote, which
// would end a raw literal that had no delimiter.
constexpr std::u16string_view kRange = uR"~("range":{"type":"string"})~";

// The size must be kept in step with the rows. One row too many fails to compile, but one too few
// compiles silently: the leftover element is value-initialized with empty views and would be
// published as a tool with no name. Adding or removing a tool therefore means changing 87 too. The
// outer braces belong to std::array and the inner pair to the array it wraps. Check the index base
// when editing a row, because it varies: insert_rows counts from 1, while activate_sheet and
// delete_chart count from 0.
constexpr std::array<TCatalogueEntry, 87> kCatalogue = {{
    {u"get_workbook_overview", u"List sheets, active sheet, used range, selection, and named ranges.", u"", u""},
    {u"get_range", u"Read cell values/formulas in an A1 range on the active sheet.",
     uR"~("range":{"type":"string","description":"A1 range e.g. A1:D20"})~", uR"~("range")~"},
    {u"get_selection", u"Read the current selection and nearby cell values.", u"", u""},
    {u"explain_formula", u"Explain the formula and cached result at a cell address.",
     uR"~("address":{"type":"string","description":"A1 cell address"})~", uR"~("address")~"},
    {u"set_cells",
     u"Write many cells in ONE call via Corvanite.SheetAPI semantics (batch entire tables/sections). kind: "
     u"text|number|formula|boolean|empty. Do not write one cell or one row per call.",
     uR"~("cells":{"type":"array","items":{"type":"object","properties":{"address":{"type":"string"},)~"
     uR"~("kind":{"type":"string"},"text":{"type":"string"},"number":{"type":"number"},)~"
     uR"~("boolean":{"type":"boolean"},"formula":{"type":"string"}},"required":["address"]}})~",
     uR"~("cells")~"},
    {u"format_range",
     u"Apply font/fill/border/alignment/number_format to a range via Corvanite.SheetAPI (no UI selection "
     u"required). Font may include underline: none|single|double.",
     uR"~("range":{"type":"string"},"format":{"type":"object","properties":{"font":{"type":"object"},)~"
     uR"~("fill":{"type":"object"},"border":{"type":"object"},"alignment":{"type":"object"},)~"
     uR"~("number_format":{"type":"string"}}})~",
     uR"~("range","format")~"},
    {u"clear_range",
     u"Clear cell contents and/or formats in a range. Does NOT remove charts or other drawings \u2014 use "
     u"delete_chart for that.",
     uR"~("range":{"type":"string"},"contents":{"type":"boolean"},"formats":{"type":"boolean"})~", uR"~("range")~"},
    {u"insert_rows", u"Insert rows starting at start_row (1-based).",
     uR"~("start_row":{"type":"integer"},"count":{"type":"integer"})~", uR"~("start_row")~"},
    {u"insert_columns", u"Insert columns starting at start_col (1-based).",
     uR"~("start_col":{"type":"integer"},"count":{"type":"integer"})~", uR"~("start_col")~"},
    {u"delete_rows", u"Delete rows starting at start_row (1-based).",
     uR"~("start_row":{"type":"integer"},"count":{"type":"integer"})~", uR"~("start_row")~"},
    {u"delete_columns", u"Delete columns starting at start_col (1-based).",
     uR"~("start_col":{"type":"integer"},"count":{"type":"integer"})~", uR"~("start_col")~"},
    {u"merge_cells", u"Merge an A1 range on the active sheet.", kRange, uR"~("range")~"},
    {u"unmerge_cells", u"Unmerge cells overlapping an A1 range.", kRange, uR"~("range")~"},
    {u"add_sheet", u"Add a worksheet and optionally activate it.",
     uR"~("name":{"type":"string"},"activate":{"type":"boolean"})~", u""},
    {u"rename_sheet", u"Rename a sheet by index (0-based) or activate_sheet first.",
     uR"~("index":{"type":"integer"},"name":{"type":"string"})~", uR"~("name")~"},
    {u"activate_sheet", u"Activate sheet by 0-based index.", uR"~("index":{"type":"integer"})~", uR"~("index")~"},
    {u"set_named_range", u"Define or update a named range formula (e.g. Sheet1!$A$1:$B$10).",
     uR"~("name":{"type":"string"},"formula":{"type":"string"})~", uR"~("name","formula")~"},
    {u"select_range", u"Select an A1 range in the UI.", kRange, uR"~("range")~"},
    {u"create_report",
     u"PREFERRED for new tables: create a sheet with title, headers, ALL data rows, optional totals, and basic "
     u"formatting in ONE call.",
     uR"~("sheet_name":{"type":"string"},"title":{"type":"string"},"headers":{"type":"array","items":)~"
     uR"~({"type":"string"}},"rows":{"type":"array","items":{"type":"array","items":{"type":"string"}}},)~"
     uR"~("add_totals":{"type":"boolean"})~",
     uR"~("title","headers")~"},
    {u"insert_chart",
     u"Insert a floating chart. chart_type: column|bar|line|pie|area|scatter|doughnut|radar|bubble (append 3d for "
     u"3D column/bar/pie, e.g. column3d|bar3d|pie3d). Or set is_3d=true.",
     uR"~("title":{"type":"string"},"chart_type":{"type":"string"},"is_3d":{"type":"boolean","description":)~"
     uR"~("True for 3D column/bar/pie charts"},"values":{"type":"string","description":"Values formula e.g. )~"
     uR"~(Sheet1!B2:B10"},"categories":{"type":"string","description":"Categories formula e.g. Sheet1!A2:A10"},)~"
     uR"~("anchor":{"type":"string","description":"Top-left A1 cell for chart"},"width_cols":{"type":"integer"},)~"
     uR"~("height_rows":{"type":"integer"})~",
     uR"~("values")~"},
    {u"list_charts", u"List floating chart objects on the active sheet (indexes, titles, types, anchors).", u"", u""},
    {u"delete_chart",
     u"Delete floating chart object(s). Use list_charts first. clear_range does NOT remove charts. Pass "
     u"delete_all=true to remove every chart, or chart_index (0-based) for one chart.",
     uR"~("chart_index":{"type":"integer","description":"0-based chart index from list_charts"},"delete_all":)~"
     uR"~({"type":"boolean","description":"If true, delete all charts on the active sheet"})~",
     u""},
    {u"set_column_widths",
     u"Set column width in Excel character units (default ~8.43). Use when text is clipped. Pass columns as \"A\" "
     u"or \"B:D\", or start_col/end_col (1-based).",
     uR"~("columns":{"type":"string","description":"e.g. A or B:D"},"start_col":{"type":"integer"},"end_col":)~"
     uR"~({"type":"integer"},"width_chars":{"type":"number","description":"Width in character units"})~",
     uR"~("width_chars")~"},
    {u"set_row_heights",
     u"Set row height in points (default ~15). Pass start_row/end_row (1-based) and height_pt.",
     uR"~("start_row":{"type":"integer"},"end_row":{"type":"integer"},"height_pt":{"type":"number"})~",
     uR"~("start_row","height_pt")~"},
    {u"autofit_columns",
     u"Auto-size columns to fit cell text on the active sheet. Prefer this when content is truncated. Pass "
     u"columns as \"A\" or \"A:C\", or start_col/end_col; omit to fit the used range.",
     uR"~("columns":{"type":"string","description":"e.g. A or A:C"},"start_col":{"type":"integer"},"end_col":)~"
     uR"~({"type":"integer"})~",
     u""},
    {u"freeze_panes", u"Freeze top rows and/or left columns. Pass rows=0 and cols=0 to unfreeze.",
     uR"~("rows":{"type":"integer","description":"Number of frozen rows from top"},"cols":{"type":"integer",)~"
     uR"~("description":"Number of frozen columns from left"})~",
     u""},
    {u"list_tables", u"List Excel-style tables on the active sheet.", u"", u""},
    {u"create_table", u"Create a table over an A1 range (optional header row + autofilter flag).",
     uR"~("name":{"type":"string"},"range":{"type":"string"},"has_header":{"type":"boolean"},"show_filter":)~"
     uR"~({"type":"boolean"})~",
     uR"~("range")~"},
    {u"delete_table", u"Delete a table by name (does not delete cell data).", uR"~("name":{"type":"string"})~",
     uR"~("name")~"},
    {u"insert_picture",
     u"Insert a picture. source: file (default)|url|base64|clipboard. For file/url/base64 put path/url/data in "
     u"data (or file_path). clipboard ignores data.",
     uR"~("source":{"type":"string"},"data":{"type":"string"},"file_path":{"type":"string"},"url":)~"
     uR"~({"type":"string"},"base64":{"type":"string"},"anchor":{"type":"string"},"width_px":{"type":"integer"},)~"
     uR"~("height_px":{"type":"integer"})~",
     u""},
    {u"update_chart",
     u"Update an existing chart (list_charts first). Optional: title, chart_type (incl. column3d|bar3d|pie3d), "
     u"is_3d, values, categories, anchor, width_cols, height_rows.",
     uR"~("chart_index":{"type":"integer"},"title":{"type":"string"},"chart_type":{"type":"string"},"is_3d":)~"
     uR"~({"type":"boolean","description":"Enable/disable 3D for column/bar/pie"},"values":{"type":"string"},)~"
     uR"~("categories":{"type":"string"},"anchor":{"type":"string"},"width_cols":{"type":"integer"},)~"
     uR"~("height_rows":{"type":"integer"})~",
     uR"~("chart_index")~"},
    {u"sort_range",
     u"Sort rows. Use keys:[{col,ascending},...] for multi-key sort, or key_col + ascending for single key.",
     uR"~("range":{"type":"string"},"key_col":{"type":"integer"},"ascending":{"type":"boolean"},"has_header":)~"
     uR"~({"type":"boolean"},"keys":{"type":"array","items":{"type":"object","properties":{"col":)~"
     uR"~({"type":"integer"},"ascending":{"type":"boolean"}}}})~",
     uR"~("range")~"},
    {u"filter_column", u"Apply AutoFilter criteria on a column (shows filter buttons on header row).",
     uR"~("range":{"type":"string"},"col":{"type":"integer"},"match":{"type":"string"},"contains":)~"
     uR"~({"type":"boolean","description":"If true (default), substring match; else exact"},"match_case":)~"
     uR"~({"type":"boolean"})~",
     uR"~("range","match")~"},
    {u"clear_filter", u"Clear AutoFilter / unhide filtered rows.", u"", u""},
    {u"find_cells", u"Find cells containing text in a range (or used range).",
     uR"~("text":{"type":"string"},"range":{"type":"string"},"match_case":{"type":"boolean"},"search_formulas":)~"
     uR"~({"type":"boolean"})~",
     uR"~("text")~"},
    {u"replace_cells", u"Replace text in cells (text values or formulas if search_formulas).",
     uR"~("find":{"type":"string"},"replace":{"type":"string"},"range":{"type":"string"},"match_case":)~"
     uR"~({"type":"boolean"},"search_formulas":{"type":"boolean"})~",
     uR"~("find","replace")~"},
    {u"set_zoom", u"Set sheet zoom percent (10-400).", uR"~("percent":{"type":"integer"})~", uR"~("percent")~"},
    {u"set_rtl", u"Set sheet right-to-left layout.", uR"~("rtl":{"type":"boolean"})~", uR"~("rtl")~"},
    {u"set_view", u"Toggle gridlines, headers, show formulas, show zeros.",
     uR"~("gridlines":{"type":"boolean"},"headers":{"type":"boolean"},"formulas":{"type":"boolean"},"zeros":)~"
     uR"~({"type":"boolean"})~",
     u""},
    {u"delete_sheet",
     u"Delete a sheet by 0-based index. Only for empty/near-empty duplicate sheets. Call get_workbook_overview "
     u"first; never delete a sheet with substantial data.",
     uR"~("index":{"type":"integer"})~", uR"~("index")~"},
    {u"move_sheet", u"Reorder sheet from from_index to to_index (0-based).",
     uR"~("from_index":{"type":"integer"},"to_index":{"type":"integer"})~", uR"~("from_index","to_index")~"},
    {u"duplicate_sheet", u"Duplicate a sheet by index; optional new name.",
     uR"~("index":{"type":"integer"},"name":{"type":"string"})~", uR"~("index")~"},
    {u"copy_range", u"Copy an A1 range to the clipboard.", kRange, uR"~("range")~"},
    {u"cut_range", u"Cut an A1 range to the clipboard.", kRange, uR"~("range")~"},
    {u"paste", u"Paste clipboard at selection. mode: all|values|formulas|formats.", uR"~("mode":{"type":"string"})~",
     u""},
    {u"fill_range", u"Fill a range from the first row/column. direction: down|right|up|left.",
     uR"~("range":{"type":"string"},"direction":{"type":"string"})~", uR"~("range")~"},
    {u"hide_rows", u"Hide or unhide rows. hidden defaults true.",
     uR"~("start_row":{"type":"integer"},"end_row":{"type":"integer"},"hidden":{"type":"boolean"})~",
     uR"~("start_row")~"},
    {u"hide_columns", u"Hide or unhide columns. Pass columns \"A:C\" or start_col/end_col.",
     uR"~("columns":{"type":"string"},"start_col":{"type":"integer"},"end_col":{"type":"integer"},"hidden":)~"
     uR"~({"type":"boolean"})~",
     u""},
    {u"set_outline_level", u"Set outline/group level for rows or columns (0-7).",
     uR"~("axis":{"type":"string","description":"rows or columns"},"start":{"type":"integer"},"end":)~"
     uR"~({"type":"integer"},"level":{"type":"integer"})~",
     uR"~("axis","start","level")~"},
    {u"show_outline_level", u"Show outline level symbols (Excel-like 1..N).",
     uR"~("axis":{"type":"string"},"level":{"type":"integer"})~", uR"~("axis","level")~"},
    {u"list_validations", u"List data validation rules on the active sheet.", u"", u""},
    {u"set_list_validation",
     u"Add dropdown list validation. list can be comma items (Red,Green) or a range formula.",
     uR"~("range":{"type":"string"},"list":{"type":"string"},"prompt":{"type":"string"},"error":{"type":"string"})~",
     uR"~("range","list")~"},
    {u"clear_validations", u"Clear validations overlapping a range, or all if range omitted.", kRange, u""},
    {u"set_hyperlink", u"Set hyperlink target on a cell.",
     uR"~("address":{"type":"string"},"target":{"type":"string"})~", uR"~("address","target")~"},
    {u"clear_hyperlink", u"Clear hyperlink on a cell.", uR"~("address":{"type":"string"})~", uR"~("address")~"},
    {u"print_preview", u"Open print preview dialog.", u"", u""},
    {u"print", u"Print the sheet. show_dialog defaults true.", uR"~("show_dialog":{"type":"boolean"})~", u""},
    {u"set_print_area", u"Set or clear print area. clear=true clears.",
     uR"~("range":{"type":"string"},"clear":{"type":"boolean"})~", u""},
    {u"list_named_ranges", u"List all named ranges.", u"", u""},
    {u"delete_named_range", u"Delete a named range by name.", uR"~("name":{"type":"string"})~", uR"~("name")~"},
    {u"undo", u"Undo the last edit.", u"", u""},
    {u"redo", u"Redo the last undone edit.", u"", u""},
    {u"protect_sheet", u"Protect or unprotect the active sheet.", uR"~("protect":{"type":"boolean"})~",
     uR"~("protect")~"},
    {u"evaluate_formula", u"Evaluate a formula string without writing it to a cell.",
     uR"~("formula":{"type":"string"})~", uR"~("formula")~"},
    {u"list_formula_errors", u"List cells with formula errors in a range (or used range).", kRange, u""},
    {u"list_pictures", u"List floating pictures on the active sheet.", u"", u""},
    {u"delete_picture", u"Delete a picture by picture_index from list_pictures.",
     uR"~("picture_index":{"type":"integer"})~", uR"~("picture_index")~"},
    {u"set_chart_legend", u"Show/hide chart legend and/or set position (bottom|top|left|right|topright).",
     uR"~("chart_index":{"type":"integer"},"show":{"type":"boolean"},"position":{"type":"string"})~",
     uR"~("chart_index")~"},
    {u"add_conditional_format",
     u"Add conditional formatting. operator: equal|notEqual|greaterThan|lessThan|between|containsText|... "
     u"Optional fill_color/font_color (#AARRGGBB or #RRGGBB), bold.",
     uR"~("range":{"type":"string"},"operator":{"type":"string"},"formula1":{"type":"string"},"formula2":)~"
     uR"~({"type":"string"},"fill_color":{"type":"string"},"font_color":{"type":"string"},"bold":)~"
     uR"~({"type":"boolean"})~",
     uR"~("range","operator","formula1")~"},
    {u"clear_conditional_formats", u"Clear conditional formats overlapping a range (or all if range omitted).",
     kRange, u""},
    {u"list_conditional_formats", u"List conditional formatting rules on the active sheet.", u"", u""},
    {u"set_comment", u"Set a cell comment/note.",
     uR"~("address":{"type":"string"},"text":{"type":"string"},"author":{"type":"string"})~",
     uR"~("address","text")~"},
    {u"get_comment", u"Read a cell comment/note.", uR"~("address":{"type":"string"})~", uR"~("address")~"},
    {u"clear_comment", u"Remove a cell comment/note.", uR"~("address":{"type":"string"})~", uR"~("address")~"},
    {u"list_comments", u"List all cell comments on the active sheet.", u"", u""},
    {u"set_autofilter", u"Enable Excel-like AutoFilter on a range (filter buttons on header row).", kRange,
     uR"~("range")~"},
    {u"clear_autofilter", u"Disable AutoFilter and unhide filtered rows.", u"", u""},
    {u"set_autofilter_column",
     u"Set AutoFilter criteria for a column. Use match+contains, or values CSV (exact allow-list).",
     uR"~("col":{"type":"integer"},"match":{"type":"string"},"values":{"type":"string"},"contains":)~"
     uR"~({"type":"boolean"},"match_case":{"type":"boolean"})~",
     uR"~("col")~"},
    {u"paste_picture", u"Paste an image from the OS clipboard as a floating picture at the active cell.", u"", u""},
    {u"list_drawings",
     u"List all floating drawing objects on the active sheet: shapes, charts, pictures, and other overlays. Use "
     u"this when asked about objects, shapes, drawings, or floating content on a sheet.",
     u"", u""},
    {u"export_sheet_delphi",
     u"Generate Corvanite Delphi/Pascal source that rebuilds the active sheet (or a range) using "
     u"Corvanite.SheetAPI (Sheet.Cell['A1'].Value / Formula / NumberFormat, Sheet.Range). If the sheet has "
     u"pivot/crosstab tables, emits AddPivotTable + field layout + RefreshPivotTable (Wb: TWorkbook) instead of "
     u"dumping the pivot body cell-by-cell. Use when the user asks for Delphi or Pascal code to recreate the "
     u"sheet. For C++ use export_sheet_cpp instead.",
     uR"~("range":{"type":"string","description":"Optional A1 range; default used range"},"proc_name":)~"
     uR"~({"type":"string","description":"Optional procedure name"},"max_cells":{"type":"integer",)~"
     uR"~("description":"Cap exported cells (default 400)"})~",
     u""},
    {u"export_sheet_cpp",
     u"Generate Corvanite native C++ Builder source that rebuilds the active sheet (or a range) using "
     u"TSheetCellRef::Create / TSheetRangeRef::Create from Corvanite.SheetAPI.hpp. If the sheet has "
     u"pivot/crosstab tables, emits AddPivotTable + field layout + RefreshPivotTable (TWorkbook*) instead of "
     u"dumping the pivot body cell-by-cell. Use when the user asks for C++, C++ Builder, BCB, or native C++ code "
     u"to recreate the sheet. For Delphi/Pascal use export_sheet_delphi instead.",
     uR"~("range":{"type":"string","description":"Optional A1 range; default used range"},"proc_name":)~"
     uR"~({"type":"string","description":"Optional function name"},"max_cells":{"type":"integer",)~"
     uR"~("description":"Cap exported cells (default 400)"})~",
     u""},
    {u"list_pivots", u"List pivot tables / cross tables on the active sheet (name, dest, source, field layout).",
     u"", u""},
    {u"create_pivot",
     u"Create a Corvanite pivot table (cross table / crosstab) from a source range with header row. Pass "
     u"row/column/value/filter field names from the header (comma-separated). Value fields may use Field:agg e.g. "
     u"Amount:sum or Qty:count. Agg: sum|count|average|min|max. Use for \"cross table\", \"pivot\", \"crosstab\", "
     u"\"summarize by\". Then the table is refreshed.",
     uR"~("source_range":{"type":"string","description":"A1 source incl. header e.g. A1:D100"},"dest":)~"
     uR"~({"type":"string","description":"Optional top-left A1 for pivot (default right of source)"},"name":)~"
     uR"~({"type":"string","description":"Optional pivot name"},"rows":{"type":"string","description":)~"
     uR"~("Comma-separated row field names"},"columns":{"type":"string","description":)~"
     uR"~("Comma-separated column field names"},"values":{"type":"string","description":)~"
     uR"~("Comma-separated value fields, optional :agg"},"filters":{"type":"string","description":)~"
     uR"~("Comma-separated page/filter field names"},"refresh":{"type":"boolean","description":)~"
     uR"~("Refresh after create (default true)"})~",
     uR"~("source_range")~"},
    {u"configure_pivot",
     u"Change layout of an existing pivot (add fields). Set clear_layout=true to replace the layout. Same "
     u"rows/columns/values/filters syntax as create_pivot.",
     uR"~("name":{"type":"string","description":"Pivot name; omit = first on sheet"},"rows":{"type":"string"},)~"
     uR"~("columns":{"type":"string"},"values":{"type":"string"},"filters":{"type":"string"},"clear_layout":)~"
     uR"~({"type":"boolean","description":"Clear existing fields first"},"refresh":{"type":"boolean",)~"
     uR"~("description":"Refresh after configure (default true)"})~",
     u""},
    {u"refresh_pivot", u"Rebuild/refresh a pivot table from its source data.",
     uR"~("name":{"type":"string","description":"Pivot name; omit = first on sheet"})~", u""},
    {u"delete_pivot", u"Delete a pivot table by name (or the first one if name omitted).",
     uR"~("name":{"type":"string","description":"Pivot name; omit = first on sheet"})~", u""},
}};

}  // namespace

// Builds the whole list afresh on each call and keeps no cache, so callers get independent copies
// they may change, and a caller that needs the list often may prefer to hold on to it. The
// function reads only constant data and writes only locals, so concurrent calls do not interfere
// with one another. The result follows the order of the table, and an allocation failure leaves as
// an exception with the partial list released.
std::vector<TCorvaniteAIToolDef> CorvaniteAIToolDefinitions() {
  std::vector<TCorvaniteAIToolDef> defs;
  // One row gives one definition, so the final size is known beforehand: 87 slots are allocated
  // once, and the push_back calls below never have to move elements already built. This affects
  // speed only; the result would be the same without it.
  defs.reserve(kCatalogue.size());
  // Rows are neither filtered nor compared with each other, so a name entered twice would be
  // published twice. Keeping names unique is up to whoever edits the table.
  for (const TCatalogueEntry& entry : kCatalogue) {
    // Leaves two braces open, one for the schema object and one for its properties, and the two
    // closing steps below must balance them. The string is declared inside the loop, so each tool
    // starts from this clean prefix and it does not matter that the previous schema was moved
    // away.
    std::u16string schema = u"{\"type\":\"object\",\"properties\":{";
    // Inserted as is, with no escaping, so quotes inside a description must already be valid JSON.
    // For set_zoom the text so far becomes
    // {"type":"object","properties":{"percent":{"type":"integer"}. An empty view adds nothing and
    // leaves {} once the brace is closed, which is a valid schema for a tool that takes no
    // arguments.
    schema += entry.Properties;
    // Closes properties but not the schema object. This has to come before the required list,
    // which is a sibling of properties; written ahead of this brace, it would be read as one more
    // argument, called required.
    schema += u'}';
    // With no mandatory names the key is left out altogether. Absence means the same as an empty
    // list, and some drafts of JSON Schema insist on at least one element in the array. The comma
    // is added inside the branch for the same reason: outside it, a schema without the key would
    // end in a stray comma.
    if (!entry.Required.empty()) {
      schema += u",\"required\":[";
      schema += entry.Required;
      schema += u']';
    }
    // Closes the outer object on both paths. Traced through for set_zoom, the result is
    // {"type":"object","properties":{"percent":{"type":"integer"}},"required":["percent"]}.
    // Without the required branch, the text would stop after the two braces that end percent and
    // properties, plus this one.
    schema += u'}';
    // The values are matched by position, so their order must follow that of TCorvaniteAIToolDef:
    // name, description, schema. The name and description need an explicit std::u16string because
    // a view does not convert to an owning string implicitly. The schema is already an owned
    // string that is not used again in this pass, so it can be moved rather than copied.
    defs.push_back({std::u16string(entry.Name), std::u16string(entry.Description), std::move(schema)});
  }
  return defs;
}

}  // namespace corvanite
