#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.ChartsWriter.h"
#include "Corvanite.IO.Xlsx.Drawings.Write.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Worksheet.h"
#include "XlsxWriterSupport.h"
#include "TestSupport.h"

using corvanite::test::BytesOf;
using corvanite::test::TextOf;

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kDataDir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";

// An 8 x 8 pure green PNG.
const std::vector<uint8_t> kGreenPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29, 0xdc, 0x00, 0x00, 0x00, 0x13, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x64, 0xf8, 0xcf, 0x80, 0x15, 0x30, 0x61, 0x17, 0x1e, 0xac, 0x12, 0x00, 0xcc,
    0x42, 0x01, 0x0f, 0x32, 0xc0, 0x5b, 0xd9, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TDrawingAnchor TwoCell(int32_t AFromCol, int32_t AFromRow, int32_t AToCol, int32_t AToRow) {
  TDrawingAnchor a;
  a.Kind = dakTwoCell;
  a.FromCol = AFromCol;
  a.FromRow = AFromRow;
  a.ToCol = AToCol;
  a.ToRow = AToRow;
  return a;
}

TSheetDrawing& AddDrawing(TWorksheet& ASheet, TSheetDrawingKind AKind, std::u16string AName, TDrawingAnchor AAnchor) {
  auto d = std::make_unique<TSheetDrawing>();
  d->Kind = AKind;
  d->Name = std::move(AName);
  d->Anchor = AAnchor;
  TSheetDrawing& ref = *d;
  ASheet.Drawings().Add(std::move(d));
  return ref;
}

TSheetDrawing& AddPicture(TWorksheet& ASheet, std::u16string AName, std::u16string AType, TDrawingAnchor AAnchor) {
  TSheetDrawing& d = AddDrawing(ASheet, sdkPicture, std::move(AName), AAnchor);
  d.SetImage(kGreenPng, std::move(AType));
  return d;
}

TSheetChartSeries Series(std::u16string ATitle, std::vector<double> AValues, std::u16string AFormula = {}) {
  TSheetChartSeries s;
  s.Title = std::move(ATitle);
  s.Values = std::move(AValues);
  s.ValuesFormula = std::move(AFormula);
  return s;
}

// Data in A1:C4, a green picture, a filled rectangle and a two-series column chart.
void BuildDrawingWorkbook(TWorkbook& AWorkbook) {
  AWorkbook.NewWorkbook();
  TWorksheet& sheet = *AWorkbook.GetSheet(0);
  sheet.Name = u"Data";
  for (int32_t r = 1; r <= 4; ++r) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(r);
    sheet.SetCell(TCellAddress::Create(1, r), cell);
    cell.Value = TCellValue::FromNumber(5 - r);
    sheet.SetCell(TCellAddress::Create(2, r), cell);
  }
  AddPicture(sheet, u"Green", u"image/png", TwoCell(4, 2, 6, 8));
  TSheetDrawing& shape = AddDrawing(sheet, sdkShape, u"Box", TwoCell(4, 10, 6, 14));
  shape.FillColor = 0x0000FF;  // red
  shape.Text = u"Note & <more>";
  shape.TextBold = true;
  TSheetDrawing& chart = AddDrawing(sheet, sdkChart, u"Sales", TwoCell(1, 16, 8, 34));
  chart.ChartType = sctColumn;
  chart.Title = u"Sales";
  chart.ShowLegend = false;
  chart.SetSeries({Series(u"Up", {1, 2, 3, 4}, u"Data!$A$1:$A$4"), Series(u"Down", {4, 3, 2, 1}, u"Data!$B$1:$B$4")});
}

std::string PythonWithOpenpyxl() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return python;
  }
  return {};
}

}  // namespace

// LibreOffice's PDF of the package shows the picture and both series with
// their values as bar heights (tests/data/xlsx/pdf_chart_bars.py); openpyxl
// loads it with warnings turned into errors.
TEST(XlsxDrawingsWriter, OtherProgramsShowThePictureAndTheChart) {
  TWorkbook wb;
  BuildDrawingWorkbook(wb);
  TTempDir dir;
  const std::string file = dir.File("drawings.xlsx");
  TXlsxWriter::SaveToFile(wb, U16(file));
  int status = 0;
  const std::string python = PythonWithOpenpyxl();
  if (!python.empty()) {
    const std::string out = RunCommand(python + " -W error -c 'import openpyxl; ws = openpyxl.load_workbook(\"" + file +
                                           "\").active; print(len(ws._images), len(ws._charts))' 2>&1",
                                       status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "1 1\n");
  }
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string log = RunCommand("cd " + dir.Path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                                         dir.File("profile") + " --headless --convert-to pdf --outdir " +
                                         dir.File("out") + " " + file + " 2>&1",
                                     status);
  ASSERT_EQ(status, 0) << log;
  const std::string shown =
      RunCommand("python3 " + kDataDir + "pdf_chart_bars.py " + dir.File("out/drawings.pdf") + " 2>&1", status);
  ASSERT_EQ(status, 0) << shown;
  EXPECT_EQ(shown.substr(0, 9), "images 1\n") << shown;
  EXPECT_NE(shown.find("bars 1.00 2.00 3.00 4.00\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("bars 4.00 3.00 2.00 1.00\n"), std::string::npos) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 3) << shown;
}

TEST(XlsxDrawingsWriter, WritesPictureShapeAndChartParts) {
  TWorkbook wb;
  BuildDrawingWorkbook(wb);
  const std::string bytes = SaveToBytes(wb);
  auto zip = OpenPackage(bytes);
  EXPECT_EQ(zip->ReadPart("xl/media/image1.png"), kGreenPng);
  const std::string types = PartText(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos);
  EXPECT_NE(types.find("/xl/charts/chart1.xml"), std::string::npos);
  EXPECT_NE(types.find("/xl/drawings/drawing1.xml"), std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/worksheets/_rels/sheet1.xml.rels").find("../drawings/drawing1.xml"), std::string::npos);
  const std::string drawing = PartText(*zip, "xl/drawings/drawing1.xml");
  EXPECT_NE(drawing.find("<a:blip r:embed=\"rId1\"/>"), std::string::npos);
  EXPECT_NE(drawing.find("<c:chart r:id=\"rId2\"/>"), std::string::npos);
  EXPECT_NE(drawing.find("<a:srgbClr val=\"FF0000\"/>"), std::string::npos);
  EXPECT_NE(drawing.find("<a:rPr b=\"1\" sz=\"1100\"/><a:t>Note &amp; &lt;more&gt;</a:t>"), std::string::npos);
  const std::string rels = PartText(*zip, "xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_NE(rels.find("Target=\"../media/image1.png\""), std::string::npos);
  EXPECT_NE(rels.find("Target=\"../charts/chart1.xml\""), std::string::npos);

  // Read back: the same objects.
  TWorkbook back;
  std::istringstream in(bytes);
  TXlsxReader::LoadFromStream(back, in);
  const TSheetDrawingList& list = back.GetSheet(0)->Drawings();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0)->ImageBytes(), kGreenPng);
  EXPECT_EQ(list.GetItem(1)->Text, u"Note & <more>");
  EXPECT_EQ(list.GetItem(1)->FillColor, 0x0000FFu);
  const TSheetDrawing& chart = *list.GetItem(2);
  EXPECT_EQ(chart.ChartType, sctColumn);
  ASSERT_EQ(chart.Series().size(), 2u);
  EXPECT_EQ(chart.Series()[1].Values, (std::vector<double>{4, 3, 2, 1}));
  EXPECT_EQ(chart.Series()[1].ValuesFormula, u"Data!$B$1:$B$4");
}

namespace {

std::string BagPart(const TWorksheet& ASheet, const std::u16string& APath) {
  const auto& parts = ASheet.Drawings().Bag().Parts();
  const auto found = parts.find(APath);
  return found == parts.end() ? std::string() : TextOf(found->second);
}

std::string DrawingXml(const TWorksheet& ASheet) { return TextOf(ASheet.Drawings().Bag().DrawingXml()); }
std::string DrawingRels(const TWorksheet& ASheet) { return TextOf(ASheet.Drawings().Bag().DrawingRelsXml()); }


}  // namespace

TEST(XlsxDrawingsWriter, RebuildsBagsWithNumberingAnchorsAndHiddenObjects) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& first = *wb.GetSheet(0);
  TWorksheet& second = *wb.AddSheet(u"Second");
  TWorksheet& third = *wb.AddSheet(u"Third");
  // Second sheet: a hidden JPEG, a chart, a picture without bytes, an odd type.
  AddPicture(second, u"Photo", u"  Image/JPEG ", TwoCell(3, 5, 1, 1)).Hidden = true;
  TSheetDrawing& chart = AddDrawing(second, sdkChart, u"C", TwoCell(1, 1, 3, 3));
  chart.ChartColorsXml = BytesOf("<colors/>");
  AddDrawing(second, sdkPicture, u"Empty", TwoCell(1, 1, 2, 2));
  TDrawingAnchor one;
  one.Kind = dakOneCell;
  one.FromCol = 0;  // below 1 counts as 1
  one.FromRow = 2;
  one.FromColOffEmu = -5;
  AddPicture(second, u"Meta", u"image/x-wmf", one);
  // Third sheet: only an unknown object without raw XML.
  AddDrawing(third, sdkUnknown, u"U", TwoCell(1, 1, 2, 2));

  EnsureWorkbookDrawingBagsFromOverlays(&wb);
  EnsureWorkbookDrawingBagsFromOverlays(nullptr);
  EXPECT_FALSE(first.Drawings().Bag().HasDrawing());
  EXPECT_FALSE(third.Drawings().Bag().HasDrawing());
  EXPECT_TRUE(third.Drawings().Bag().Parts().empty());
  const TSheetDrawingBag& bag = second.Drawings().Bag();
  EXPECT_EQ(bag.SheetRelId(), u"rId1");
  EXPECT_EQ(bag.DrawingPartPath(), u"xl/drawings/drawing2.xml");
  EXPECT_EQ(bag.DrawingRelsPath(), u"xl/drawings/_rels/drawing2.xml.rels");
  EXPECT_EQ(BagPart(second, u"xl/media/image1.jpg"), TextOf(kGreenPng));
  EXPECT_EQ(BagPart(second, u"xl/media/image2.wmf"), TextOf(kGreenPng));
  EXPECT_EQ(BagPart(second, u"xl/charts/_rels/chart1.xml.rels").find("rId1"), std::string::npos);
  EXPECT_NE(BagPart(second, u"xl/charts/_rels/chart1.xml.rels").find("Id=\"rId2\""), std::string::npos);
  EXPECT_EQ(BagPart(second, u"xl/charts/colors1.xml"), "<colors/>");
  EXPECT_NE(BagPart(second, u"xl/charts/chart1.xml").find("<c:chartSpace"), std::string::npos);

  const std::string xml = DrawingXml(second);
  for (const char* piece : {
           // hidden picture kept, to-cell below the from-cell moved to from + 4 / + 10
           "<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>14</xdr:row>",
           "<xdr:cNvPr id=\"1\" name=\"Photo\" hidden=\"1\"/>", "<a:blip r:embed=\"rId1\"/>",
           "<xdr:cNvPr id=\"2\" name=\"C\"/>", "<c:chart r:id=\"rId2\"/>",
           "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"1828800\" cy=\"1371600\"/>",
           "<xdr:cNvPr id=\"3\" name=\"Meta\"/>", "<a:blip r:embed=\"rId3\"/>"})
    EXPECT_NE(xml.find(piece), std::string::npos) << piece;
  EXPECT_EQ(xml.find("Empty"), std::string::npos);
  EXPECT_NE(DrawingRels(second).find("Target=\"../media/image2.wmf\""), std::string::npos);

  // The package declares the types of the images it holds.
  auto zip = OpenPackage(SaveToBytes(wb));
  const std::string types = PartText(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), std::string::npos);
  EXPECT_NE(types.find("<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"), std::string::npos);
  EXPECT_NE(types.find("/xl/charts/colors1.xml"), std::string::npos);
}

TEST(XlsxDrawingsWriter, ImageTypesMapBothWays) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"image/png", u".png"},   {u"", u".png"},          {u"image/jpg", u".jpg"},     {u"image/gif", u".gif"},
      {u"image/bmp", u".bmp"},   {u"image/emf", u".emf"}, {u"image/tiff", u".tif"},    {u"image/svg+xml", u".svg"},
      {u"image/webp", u".webp"}, {u"image/x-pict", u".x-pict"}};
  for (const auto& [type, ext] : cases) EXPECT_EQ(XlsxImageExtensionOf(type), ext) << U8(type);
  EXPECT_EQ(XlsxImageContentTypeOfExtension(u".JPEG"), u"image/jpeg");
  EXPECT_EQ(XlsxImageContentTypeOfExtension(u"emf"), u"image/x-emf");
  EXPECT_EQ(XlsxImageContentTypeOfExtension(u".x-pict"), u"image/x-pict");
  EXPECT_EQ(XlsxImageContentTypeOfExtension(u""), u"");
}

TEST(XlsxDrawingsWriter, ShapesAndConnectors) {
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& sheet = *wb.GetSheet(0);
  TSheetDrawing& line = AddDrawing(sheet, sdkShape, u"L", TwoCell(1, 1, 2, 2));
  line.PresetGeom = u" straightConnector1 ";
  line.Text = u"ignored";
  line.LineColor = 0x00FF0000;  // blue
  line.LineWidthEmu = 25400;
  TSheetDrawing& box = AddDrawing(sheet, sdkShape, u"T", TwoCell(1, 1, 2, 2));
  box.PresetGeom = u"";
  box.IsTextBox = true;
  box.HasFill = false;
  box.HasLine = false;
  box.Rotation = 90;
  box.FlipV = true;
  box.Text = u"Hi";
  box.TextSize = 10.5f;
  EnsureWorkbookDrawingBagsFromOverlays(&wb);
  const std::string xml = DrawingXml(sheet);
  EXPECT_NE(xml.find("<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id=\"1\" name=\"L\"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>"
                     "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"1371600\"/></a:xfrm>"
                     "<a:prstGeom prst=\"straightConnector1\"><a:avLst/></a:prstGeom>"
                     "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:ln></xdr:spPr>"
                     "</xdr:cxnSp>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("ignored"), std::string::npos);
  EXPECT_NE(xml.find("<xdr:cNvSpPr txBox=\"1\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<a:xfrm rot=\"5400000\" flipV=\"1\">"), std::string::npos);
  EXPECT_NE(xml.find("<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>"),
            std::string::npos);
  EXPECT_NE(xml.find("<a:rPr sz=\"1050\"/><a:t>Hi</a:t>"), std::string::npos);
  EXPECT_TRUE(DrawingRels(sheet).find("<Relationship ") == std::string::npos);
}

// A loaded sheet whose drawing holds no object writes its bag back unchanged.
TEST(XlsxDrawingsWriter, BagWithoutObjectsIsWrittenBackByteIdentical) {
  const std::string drawing =
      "<?xml version=\"1.0\"?>\n<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "spreadsheetDrawing\"  />";
  const std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId7\" Type=\"x/image\" Target=\"../media/image9.gif\"/></Relationships>";
  TWorkbook wb;
  wb.NewWorkbook();
  TSheetDrawingBag& bag = wb.GetSheet(0)->Drawings().Bag();
  bag.SetSheetRelId(u"rId1");
  bag.SetDrawingPart(u"xl/drawings/drawing5.xml", BytesOf(drawing));
  bag.SetDrawingRels(u"xl/drawings/_rels/drawing5.xml.rels", BytesOf(rels));
  bag.AddPart(u"xl/media/image9.gif", kGreenPng);
  const std::string saved = SaveToBytes(wb);
  TWorkbook loaded;
  std::istringstream in(saved);
  TXlsxReader::LoadFromStream(loaded, in);
  ASSERT_EQ(loaded.GetSheet(0)->Drawings().Count(), 0);
  auto zip = OpenPackage(SaveToBytes(loaded));
  EXPECT_EQ(PartText(*zip, "xl/drawings/drawing5.xml"), drawing);
  EXPECT_EQ(PartText(*zip, "xl/drawings/_rels/drawing5.xml.rels"), rels);
  EXPECT_EQ(zip->ReadPart("xl/media/image9.gif"), kGreenPng);
  EXPECT_NE(PartText(*zip, "[Content_Types].xml").find("Extension=\"gif\" ContentType=\"image/gif\""),
            std::string::npos);
}

// Raw anchors (unknown content, groups) keep their relationships and parts;
// new parts are numbered around the names they keep.
TEST(XlsxDrawingsWriter, RawAnchorsKeepTheirRelationshipsAndParts) {
  const std::string unknown =
      "<xdr:twoCellAnchor xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><xdr:from/><xdr:to/>"
      "<xdr:graphicFrame><dgm:relIds xmlns:dgm=\"urn:d\" r:dm=\"rId4\"/></xdr:graphicFrame><xdr:clientData/>"
      "</xdr:twoCellAnchor>";
  const std::string group =
      "<xdr:twoCellAnchor xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
      "<xdr:grpSp/><xdr:clientData/></xdr:twoCellAnchor>";
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& sheet = *wb.GetSheet(0);
  TSheetDrawingBag& bag = sheet.Drawings().Bag();
  bag.SetDrawingPart(u"xl/drawings/drawing1.xml", BytesOf("<old/>"));
  bag.SetDrawingRels(u"xl/drawings/_rels/drawing1.xml.rels",
                     BytesOf("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"../media/image1.png\"/>"
                           "<Relationship Id=\"rId4\" Type=\"t/diagramData\" Target=\"../diagrams/data1.xml\"/>"
                           "</Relationships>"));
  bag.AddPart(u"xl/media/image1.png", BytesOf("old image"));
  bag.AddPart(u"xl/diagrams/data1.xml", BytesOf("<data/>"));
  bag.AddPart(u"xl/diagrams/_rels/data1.xml.rels",
              BytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"../media/image2.png\"/></Relationships>"));
  bag.AddPart(u"xl/media/image2.png", BytesOf("diagram image"));
  TSheetDrawing& d = AddDrawing(sheet, sdkUnknown, u"Diagram", TwoCell(1, 1, 2, 2));
  d.RawAnchorXml = BytesOf(unknown);
  for (int i = 0; i < 2; ++i) {
    TSheetDrawing& member = AddDrawing(sheet, sdkShape, u"Member", TwoCell(1, 1, 2, 2));
    member.GroupId = 1;
    member.RawAnchorXml = BytesOf(group);
  }
  AddPicture(sheet, u"New", u"image/png", TwoCell(1, 1, 2, 2));
  AddPicture(sheet, u"Next", u"image/png", TwoCell(1, 1, 2, 2));
  EnsureWorkbookDrawingBagsFromOverlays(&wb);

  const std::string xml = DrawingXml(sheet);
  EXPECT_NE(xml.find(unknown), std::string::npos);
  EXPECT_NE(xml.find(group), std::string::npos);
  EXPECT_EQ(xml.find(group), xml.rfind(group));  // the group once
  EXPECT_EQ(xml.find("Member"), std::string::npos);
  EXPECT_NE(xml.find("<xdr:cNvPr id=\"1\" name=\"New\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<a:blip r:embed=\"rId1\"/>"), std::string::npos);  // rId4 is kept, rId1 is free
  const std::string rels = DrawingRels(sheet);
  EXPECT_NE(rels.find("<Relationship Id=\"rId4\" Type=\"t/diagramData\" Target=\"../diagrams/data1.xml\"/>"),
            std::string::npos);
  EXPECT_NE(rels.find("Target=\"../media/image1.png\""), std::string::npos);
  EXPECT_NE(rels.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "image\" Target=\"../media/image3.png\""),
            std::string::npos);  // image2 is kept
  EXPECT_EQ(BagPart(sheet, u"xl/diagrams/data1.xml"), "<data/>");
  EXPECT_EQ(BagPart(sheet, u"xl/media/image2.png"), "diagram image");
  EXPECT_FALSE(BagPart(sheet, u"xl/diagrams/_rels/data1.xml.rels").empty());
  // The old image1 is referenced by nothing written; its name is free again.
  EXPECT_EQ(BagPart(sheet, u"xl/media/image1.png"), TextOf(kGreenPng));
}

// A kept chart part keeps its relationships and their parts; a chart changed
// after loading is written from the model.
TEST(XlsxDrawingsWriter, KeptChartPartsKeepTheirRelationships) {
  const std::string kept = "<c:chartSpace><c:userShapes r:id=\"rId3\"/></c:chartSpace>";
  const std::string keptRels =
      "<Relationships><Relationship Id=\"rId3\" Type=\"t/chartUserShapes\" Target=\"../drawings/drawing8.xml\"/>"
      "</Relationships>";
  TWorkbook wb;
  wb.NewWorkbook();
  TWorksheet& sheet = *wb.GetSheet(0);
  TSheetDrawingBag& bag = sheet.Drawings().Bag();
  bag.SetDrawingPart(u"xl/drawings/drawing1.xml", BytesOf("<old/>"));
  bag.AddPart(u"xl/charts/chart4.xml", BytesOf(kept));
  bag.AddPart(u"xl/charts/_rels/chart4.xml.rels", BytesOf(keptRels));
  bag.AddPart(u"xl/drawings/drawing8.xml", BytesOf("<shapes/>"));
  TSheetDrawing& a = AddDrawing(sheet, sdkChart, u"A", TwoCell(1, 1, 2, 2));
  a.SetSeries({Series(u"S", {1})});
  a.SetChartSpaceXml(BytesOf(kept));
  a.ChartStyleXml = BytesOf("<style/>");
  TSheetDrawing& b = AddDrawing(sheet, sdkChart, u"B", TwoCell(1, 1, 2, 2));
  b.SetChartSpaceXml(BytesOf(kept));
  b.Title = u"Changed";
  EnsureWorkbookDrawingBagsFromOverlays(&wb);
  EXPECT_EQ(BagPart(sheet, u"xl/charts/chart1.xml"), kept);
  EXPECT_EQ(BagPart(sheet, u"xl/charts/_rels/chart1.xml.rels"), keptRels);
  EXPECT_EQ(BagPart(sheet, u"xl/drawings/drawing8.xml"), "<shapes/>");
  EXPECT_EQ(BagPart(sheet, u"xl/charts/style1.xml"), "");
  EXPECT_NE(BagPart(sheet, u"xl/charts/chart2.xml").find("<a:t>Changed</a:t>"), std::string::npos);
  EXPECT_EQ(BagPart(sheet, u"xl/charts/_rels/chart2.xml.rels"), "");
}

std::string WithoutNamespaceDeclarations(const std::vector<uint8_t>& AXml) {
  std::string text = TextOf(AXml);
  for (size_t at = text.find(" xmlns"); at != std::string::npos; at = text.find(" xmlns", at)) {
    const size_t open = text.find('"', at);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) break;
    text.erase(at, close + 1 - at);
  }
  return text;
}

// XLSX -> native -> XLSX -> load gives the drawings the first load gave.
TEST(XlsxDrawingsWriter, LoadedPackageSurvivesNativeAndXlsxRoundTrip) {
  TWorkbook loaded;
  TXlsxReader::LoadFromFile(loaded, U16(kDataDir + "drawings.libreoffice.xlsx"));
  std::ostringstream native;
  TCvnIO::SaveToStream(loaded, native);
  TWorkbook viaNative;
  std::istringstream nativeIn(native.str());
  TCvnIO::LoadFromStream(viaNative, nativeIn, u"drawings.cvn");
  const std::string xlsx = SaveToBytes(viaNative);
  TWorkbook back;
  std::istringstream xlsxIn(xlsx);
  TXlsxReader::LoadFromStream(back, xlsxIn);
  const TSheetDrawingList& a = loaded.GetSheet(0)->Drawings();
  const TSheetDrawingList& b = back.GetSheet(0)->Drawings();
  ASSERT_EQ(b.Count(), a.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    SCOPED_TRACE(i);
    const TSheetDrawing& da = *a.GetItem(i);
    const TSheetDrawing& db = *b.GetItem(i);
    EXPECT_EQ(db.Kind, da.Kind);
    EXPECT_EQ(db.Name, da.Name);
    // A one-cell anchor is written without its to-cell, which it does not use.
    TDrawingAnchor want = da.Anchor;
    if (want.Kind == dakOneCell) {
      want.ToCol = db.Anchor.ToCol;
      want.ToRow = db.Anchor.ToRow;
      want.ToColOffEmu = db.Anchor.ToColOffEmu;
      want.ToRowOffEmu = db.Anchor.ToRowOffEmu;
    }
    EXPECT_EQ(db.Anchor, want);
    EXPECT_EQ(db.Hidden, da.Hidden);
    EXPECT_EQ(db.ImageBytes(), da.ImageBytes());
    EXPECT_EQ(db.ContentType(), da.ContentType());
    EXPECT_TRUE(db.Series() == da.Series());
    EXPECT_TRUE(db.Subplots() == da.Subplots());
    EXPECT_EQ(db.ChartSpaceXml(), da.ChartSpaceXml());
    // Raw anchors come back with the namespace declarations of our drawing part.
    EXPECT_EQ(WithoutNamespaceDeclarations(db.RawAnchorXml), WithoutNamespaceDeclarations(da.RawAnchorXml));
    EXPECT_EQ(db.GroupId, da.GroupId);
    EXPECT_EQ(db.Text, da.Text);
    EXPECT_EQ(db.PresetGeom, da.PresetGeom);
    EXPECT_EQ(db.FillColor, da.FillColor);
  }
}

namespace {

// The cNvPr ids of a drawing part, in document order.
std::vector<int64_t> ShapeIds(const std::string& AXml) {
  std::vector<int64_t> ids;
  for (size_t at = AXml.find("cNvPr id=\""); at != std::string::npos; at = AXml.find("cNvPr id=\"", at + 1))
    ids.push_back(std::stoll(AXml.substr(at + 10)));
  return ids;
}

TSheetDrawing* Named(TWorksheet& ASheet, std::u16string_view AName) {
  for (int32_t i = 0; i < ASheet.Drawings().Count(); ++i)
    if (ASheet.Drawings().GetItem(i)->Name == AName) return ASheet.Drawings().GetItem(i);
  return nullptr;
}

}  // namespace

// The LibreOffice fixture holds the group "Pair" (members Left and Right, ids
// 8 to 10) after six other objects. Saved, reloaded and inspected per change.
TEST(XlsxDrawingsWriter, GroupsStayRawUntilTheirMembersChange) {
  struct TCase {
    const char* Change;
    std::function<void(TWorksheet&)> Apply;
    bool Grouped;
    int32_t LeftFromRow;  // after the reload
    uint32_t LeftFill;
  };
  TWorkbook original;
  TXlsxReader::LoadFromFile(original, U16(kDataDir + "drawings.libreoffice.xlsx"));
  const int32_t row = Named(*original.GetSheet(0), u"Left")->Anchor.FromRow;
  const uint32_t fill = Named(*original.GetSheet(0), u"Left")->FillColor;
  const TCase cases[] = {
      {"new objects only",
       [](TWorksheet& S) {
         AddDrawing(S, sdkShape, u"New1", TwoCell(1, 1, 2, 2));
         AddDrawing(S, sdkShape, u"New2", TwoCell(1, 1, 2, 2));
       },
       true, row, fill},
      {"rows inserted above", [](TWorksheet& S) { S.InsertRows(1, 2); }, true, row + 2, fill},
      {"member fill changed", [](TWorksheet& S) { Named(S, u"Left")->FillColor = 0x00FF00; }, false, row, 0x00FF00},
      {"member deleted",
       [](TWorksheet& S) {
         for (int32_t i = 0; i < S.Drawings().Count(); ++i)
           if (S.Drawings().GetItem(i)->Name == u"Right") S.Drawings().Delete(i);
       },
       false, row, fill},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    TWorkbook wb;
    TXlsxReader::LoadFromFile(wb, U16(kDataDir + "drawings.libreoffice.xlsx"));
    c.Apply(*wb.GetSheet(0));
    const std::string saved = SaveToBytes(wb);
    const std::string xml = DrawingXml(*wb.GetSheet(0));
    std::vector<int64_t> ids = ShapeIds(xml);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << xml;
    EXPECT_EQ(xml.find("grpSp") != std::string::npos, c.Grouped);

    TWorkbook back;
    std::istringstream in(saved);
    TXlsxReader::LoadFromStream(back, in);
    TWorksheet& sheet = *back.GetSheet(0);
    TSheetDrawing* left = Named(sheet, u"Left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GroupId > 0, c.Grouped);
    EXPECT_EQ(left->Anchor.FromRow, c.LeftFromRow);
    EXPECT_EQ(left->FillColor, c.LeftFill);
    TSheetDrawing* right = Named(sheet, u"Right");
    if (std::string_view(c.Change) == "member deleted") {
      EXPECT_EQ(right, nullptr);
    } else {
      ASSERT_NE(right, nullptr);
      EXPECT_EQ(right->GroupId, left->GroupId);
    }
  }
}
