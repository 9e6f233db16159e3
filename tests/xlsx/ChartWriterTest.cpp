#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.ChartsWriter.h"
#include "Corvanite.IO.Xml.h"

using namespace corvanite;

namespace {

std::string Part(const TSheetDrawing* ADrawing) {
  const std::vector<uint8_t> bytes = BuildChartSpaceXml(ADrawing);
  return std::string(bytes.begin(), bytes.end());
}

size_t Count(const std::string& AText, const std::string& APiece) {
  size_t n = 0;
  for (size_t at = AText.find(APiece); at != std::string::npos; at = AText.find(APiece, at + 1)) ++n;
  return n;
}

TSheetChartSeries ValueSeries(std::vector<double> AValues, std::u16string AFormula = {}) {
  TSheetChartSeries s;
  s.Values = std::move(AValues);
  s.ValuesFormula = std::move(AFormula);
  return s;
}

struct TCase {
  const char* Name;
  std::function<void(TSheetDrawing&)> Setup;
  std::vector<std::string> Present;
  std::vector<std::string> Absent;
};

}  // namespace

TEST(XlsxChartWriter, WithoutADrawingWritesAnEmptyClusteredColumnChart) {
  const std::string xml = Part(nullptr);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c:chartSpace "
            "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"0\"/><c:plotArea><c:layout/>"
            "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
            "<c:gapWidth val=\"150\"/><c:overlap val=\"0\"/><c:axId val=\"100\"/><c:axId val=\"200\"/></c:barChart>"
            "<c:catAx><c:axId val=\"100\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
            "<c:delete val=\"0\"/><c:axPos val=\"b\"/><c:crossAx val=\"200\"/><c:crosses val=\"autoZero\"/>"
            "<c:auto val=\"1\"/><c:tickLblPos val=\"nextTo\"/><c:crossBetween val=\"between\"/></c:catAx>"
            "<c:valAx><c:axId val=\"200\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
            "<c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:crossAx val=\"100\"/>"
            "<c:crosses val=\"autoZero\"/><c:tickLblPos val=\"nextTo\"/></c:valAx></c:plotArea>"
            "<c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>");
  EXPECT_NE(LoadXmlDocument(BuildChartSpaceXml(nullptr)), nullptr);
}

TEST(XlsxChartWriter, PlotsSeriesAxesAndTexts) {
  const std::vector<TCase> cases = {
      {"stacked column", [](TSheetDrawing& D) { D.ChartType = sctColumn; D.Stacked = true; },
       {"<c:barDir val=\"col\"/><c:grouping val=\"stacked\"/>"}, {}},
      {"line", [](TSheetDrawing& D) { D.ChartType = sctLine; },
       {"<c:lineChart><c:grouping val=\"standard\"/><c:varyColors val=\"0\"/>", "<c:catAx>"}, {"<c:gapWidth"}},
      {"bar", [](TSheetDrawing& D) { D.ChartType = sctBar; },
       {"<c:barDir val=\"bar\"/><c:grouping val=\"clustered\"/>"}, {}},
      {"stock with its high-low lines", [](TSheetDrawing& D) { D.ChartType = sctStock; D.Stacked = true; },
       {"<c:stockChart><c:hiLowLines/><c:axId val=\"100\"/>", "<c:catAx>"}, {"<c:barDir", "<c:varyColors"}},
      {"of-pie", [](TSheetDrawing& D) { D.ChartType = sctOfPie; },
       {"<c:ofPieChart><c:ofPieType val=\"pie\"/>", "<c:splitType val=\"auto\"/><c:secondPieSize val=\"75\"/>"},
       {"<c:barDir", "<c:axId"}},
      {"pie",
       [](TSheetDrawing& D) {
         D.ChartType = sctPie;
         D.SetSeries({ValueSeries({1, 2})});
       },
       {"<c:pieChart><c:varyColors val=\"1\"/><c:ser>"}, {"<c:axId", "<c:catAx>", "<c:valAx>"}},
      {"doughnut", [](TSheetDrawing& D) { D.ChartType = sctDoughnut; D.DoughnutHolePct = 40; },
       {"<c:holeSize val=\"40\"/></c:doughnutChart>"}, {"<c:axId"}},
      {"scatter",
       [](TSheetDrawing& D) {
         D.ChartType = sctScatter;
         TSheetChartSeries s = ValueSeries({5}, u"S!$B$1");
         s.XValues = {2};
         D.SetSeries({s});
       },
       {"<c:scatterStyle val=\"lineMarker\"/>",
        "<c:xVal><c:numRef><c:numCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>2</c:v></c:pt>",
        "<c:yVal><c:numRef><c:f>S!$B$1</c:f>",
        "<c:valAx><c:axId val=\"100\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
        "<c:axPos val=\"b\"/>"},
       {"<c:catAx>", "<c:cat>"}},
      {"values in shortest round-trip form",
       [](TSheetDrawing& D) { D.SetSeries({ValueSeries({0.1 + 0.2, 1e-15, 1200000.5, -0.0})}); },
       {"<c:v>0.30000000000000004</c:v>", "<c:v>1E-15</c:v>", "<c:v>1200000.5</c:v>", "<c:v>0</c:v>"}, {}},
      {"escaped title, series name, categories and labels",
       [](TSheetDrawing& D) {
         D.Title = u"R&D <2024>";
         TSheetChartSeries s = ValueSeries({});
         s.Title = u"\"Q\"";
         s.Categories = {u"a&b", u""};
         s.CategoriesFormula = u"'S 1'!$A$1:$A$2";
         s.ShowDataLabels = true;
         D.SetSeries({s});
         D.LegendPos = clpTopRight;
         D.RoundedCorners = true;
       },
       {"<c:roundedCorners val=\"1\"/>", "<a:t>R&amp;D &lt;2024&gt;</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/>",
        "<c:tx><c:v>&quot;Q&quot;</c:v></c:tx>",
        "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/>",
        "<c:f>'S 1'!$A$1:$A$2</c:f><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>a&amp;b</c:v></c:pt>"
        "<c:pt idx=\"1\"><c:v></c:v></c:pt>",
        "<c:legend><c:legendPos val=\"tr\"/><c:overlay val=\"0\"/></c:legend>"},
       {"<c:val>"}},
      {"a formula without cached values",
       [](TSheetDrawing& D) { D.SetSeries({ValueSeries({}, u"S!$A$1:$A$3")}); },
       {"<c:val><c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"0\"/></c:numCache></c:numRef></c:val>"},
       {}},
      {"no legend", [](TSheetDrawing& D) { D.ShowLegend = false; }, {}, {"<c:legend>"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSheetDrawing d;
    d.Kind = sdkChart;
    c.Setup(d);
    const std::string xml = Part(&d);
    EXPECT_NE(LoadXmlDocument(BuildChartSpaceXml(&d)), nullptr);
    for (const std::string& piece : c.Present) EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
    for (const std::string& piece : c.Absent) EXPECT_EQ(xml.find(piece), std::string::npos) << piece;
  }
}

// ValueSeries numbers run on across the plots of a combination chart; one pair of axes.
TEST(XlsxChartWriter, CombinationChartNumbersSeriesUniquely) {
  TSheetDrawing d;
  d.Kind = sdkChart;
  d.ChartType = sctCombo;
  TSheetChartSubplot columns;
  columns.ChartType = sctColumn;
  columns.Series = {ValueSeries({1}), ValueSeries({2})};
  TSheetChartSubplot lines;
  lines.ChartType = sctLine;
  lines.Stacked = true;
  lines.Series = {ValueSeries({3})};
  d.SetSubplots({columns, lines});
  const std::string xml = Part(&d);
  EXPECT_NE(xml.find("<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<c:ser><c:idx val=\"1\"/><c:order val=\"1\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<c:lineChart><c:grouping val=\"stacked\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"2\"/>"
                     "<c:order val=\"2\"/>"),
            std::string::npos);
  EXPECT_EQ(Count(xml, "<c:axId val=\"100\"/><c:axId val=\"200\"/>"), 2u);
  EXPECT_EQ(Count(xml, "<c:catAx>"), 1u);
  EXPECT_EQ(Count(xml, "<c:valAx>"), 1u);
}
