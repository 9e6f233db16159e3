#pragma once
// The n-th table or list of a web page, for the web-import worksheet
// function: elements found by name with nesting of the same name counted,
// tables read by the pasted-cell table reader, list items as plain text.

#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.HtmlRichText.h"

namespace corvanite {

// The markup of table number ANumber (1-based; tables nested in a counted one
// are part of it and never counted), from "<table" to its closing ">".
[[nodiscard]] bool TryExtractNthHtmlTable(std::u16string_view APage, int ANumber, std::u16string& ATable);
// The item texts of list number ANumber (ul and ol share one count): one item
// per top-level li, nested lists folded into their item; false without items.
[[nodiscard]] bool TryExtractNthHtmlList(std::u16string_view APage, int ANumber, std::vector<std::u16string>& AItems);
// Rows of a table's markup; only inline styles reach the cells.
[[nodiscard]] bool TryParseImportHtmlTable(std::u16string_view ATable, THtmlPastedRows& ARows);

}  // namespace corvanite
