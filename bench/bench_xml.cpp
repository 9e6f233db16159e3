// XML loading and tolerant node access: a worksheet part of 100,000 cells
// loaded and walked the way a reader walks it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xml.h"

using namespace corvanite;

namespace {

// Builds the part in memory, 10,000 rows of ten cells. Row 2, col 3 gives cell D2 with type "str"
// and the value 6.5; the other nine columns have type "n".
std::vector<uint8_t> SheetPart(bool AWithEmoji) {
  std::string xml = "<worksheet xmlns=\"s\" xmlns:r=\"r\"><sheetData>";
  char buffer[160];
  for (int row = 1; row <= 10000; ++row) {
    std::snprintf(buffer, sizeof(buffer), "<row r=\"%d\">", row);
    xml += buffer;
    for (int col = 0; col < 10; ++col) {
      std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\" s=\"1\" t=\"%s\"><v>%d.5</v></c>", 'A' + col, row,
                    col == 3 ? "str" : "n", row * col);
      xml += buffer;
    }
    xml += "</row>";
  }
  // The four UTF-8 bytes are one character above U+FFFF, which takes a surrogate pair in UTF-16,
  // so this variant makes the loader handle a character outside the basic plane.
  if (AWithEmoji) xml += "<extra>\xF0\x9F\x98\x80</extra>";
  xml += "</sheetData></worksheet>";
  return std::vector<uint8_t>(xml.begin(), xml.end());
}

void WalkCells(const TXmlDocumentPtr& ADocument, benchmark::State& AState) {
  const TXmlNode data = XlsxFindChild(ADocument->DocumentElement(), u"sheetData");
  int64_t sum = 0;
  for (const TXmlNode row : data.Children()) {
    for (const TXmlNode cell : row.Children()) {
      // The sum takes in each attribute and text length, and goes to DoNotOptimize below so that
      // the reads can't be dropped.
      sum += XlsxAttrInt(cell, u"s", 0);
      sum += static_cast<int64_t>(XlsxNodeText(XlsxFindChild(cell, u"v")).size());
    }
  }
  benchmark::DoNotOptimize(sum);
  // Must match the 10,000 by 10 cells made in SheetPart.
  AState.counters["cells"] = 100000;
}

void BM_LoadXmlSheetPart(benchmark::State& AState) {
  const std::vector<uint8_t> bytes = SheetPart(AState.range(0) != 0);
  for (auto _ : AState) benchmark::DoNotOptimize(LoadXmlDocument(bytes));
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadXmlSheetPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WalkXmlSheetPart(benchmark::State& AState) {
  // Loaded once outside the loop, so only the walk is timed.
  const TXmlDocumentPtr document = LoadXmlDocument(SheetPart(false));
  for (auto _ : AState) WalkCells(document, AState);
}
BENCHMARK(BM_WalkXmlSheetPart)->Unit(benchmark::kMillisecond);

}  // namespace
