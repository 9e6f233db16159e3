#pragma once
// Chart sheets of an XLSX package: the "chartsheet" part (tab colour, zoom,
// fit to the window, tab selection, page margins and paper) read into a sheet
// of kind skChartSheet and written back. Its chart comes and goes with the
// drawing part like any sheet's drawings.

#include <string>
#include <string_view>

#include "Corvanite.IO.Xml.h"

namespace corvanite {

class TWorksheet;
class TXlsxXmlSink;

// Whether the part a workbook relationship names is a chart sheet: its folder
// ("chartsheets/") or its document element says so.
[[nodiscard]] bool IsXlsxChartsheetPartName(std::string_view APartName) noexcept;
// The chart sheet part's root into ASheet, which becomes a chart sheet.
void ReadXlsxChartsheet(TXmlNode ARoot, TWorksheet& ASheet);
// The chart sheet part; ADrawingRelId names its drawing (none when empty).
void WriteXlsxChartsheetXml(TXlsxXmlSink& AOut, const TWorksheet& ASheet, bool ATabSelected,
                            std::u16string_view ADrawingRelId);

}  // namespace corvanite
