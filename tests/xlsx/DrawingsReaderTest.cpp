#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.ChartElements.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Drawings.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.Workbook.h"
#include "XlsxPackage.h"
#include "TestSupport.h"

using corvanite::test::BytesOf;
using corvanite::test::TextOf;

using namespace corvanite;
using namespace corvanite::testing;

namespace {

const std::string kNs =
    "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string Marker(const char* AName, int ACol, int ARow, int AColOff = 0, int ARowOff = 0) {
  const std::string n = std::string("xdr:") + AName;
  return "<" + n + "><xdr:col>" + std::to_string(ACol) + "</xdr:col><xdr:colOff>" + std::to_string(AColOff) +
         "</xdr:colOff><xdr:row>" + std::to_string(ARow) + "</xdr:row><xdr:rowOff>" + std::to_string(ARowOff) +
         "</xdr:rowOff></" + n + ">";
}

std::string TwoCell(const std::string& AContent, const std::string& AAttrs = "") {
  return "<xdr:twoCellAnchor " + AAttrs + ">" + Marker("from", 1, 2, 10, 20) + Marker("to", 4, 6) + AContent +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

std::string Xfrm(int64_t AX, int64_t AY, int64_t ACx, int64_t ACy, const std::string& AAttrs = "") {
  return "<a:xfrm " + AAttrs + "><a:off x=\"" + std::to_string(AX) + "\" y=\"" + std::to_string(AY) +
         "\"/><a:ext cx=\"" + std::to_string(ACx) + "\" cy=\"" + std::to_string(ACy) + "\"/></a:xfrm>";
}

std::string Shape(const std::string& AName, const std::string& ASpPr = "") {
  return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"1\" name=\"" + AName + "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" +
         ASpPr + "</xdr:spPr></xdr:sp>";
}

std::string Picture(const std::string& AName, const std::string& AEmbed, const std::string& ASpPr = "") {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"" + AName +
         "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip/><a:blip r:embed=\"" + AEmbed +
         "\"/></xdr:blipFill><xdr:spPr>" + ASpPr + "</xdr:spPr></xdr:pic>";
}

std::string Frame(const std::string& AName, const std::string& AUri, const std::string& AData) {
  return "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"" + AName +
         "\"/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"200\"/></xdr:xfrm>"
         "<a:graphic><a:graphicData uri=\"" + AUri + "\">" + AData + "</a:graphicData></a:graphic></xdr:graphicFrame>";
}

const std::string kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

std::string ChartXml(const std::string& ATitle) {
  return "<c:chartSpace " + kNs + "><c:chart><c:title><c:tx><c:v>" + ATitle +
         "</c:v></c:tx></c:title><c:plotArea><c:pieChart><c:ser><c:val><c:numLit><c:pt idx=\"0\"><c:v>5</c:v>"
         "</c:pt></c:numLit></c:val></c:ser></c:pieChart></c:plotArea></c:chart></c:chartSpace>";
}

struct TDrawingPackage {
  std::string Anchors;
  std::string DrawingRels;  // Relationship elements; none gives no rels part
  std::vector<TZipBuilderEntry> Parts;
  std::string SheetRels = Rel("rId7", "drawing", "../drawings/drawing1.xml");
  std::string DrawingName = "xl/drawings/drawing1.xml";
};

void Load(TWorkbook& AWorkbook, const TDrawingPackage& APackage) {
  std::vector<TZipBuilderEntry> parts = APackage.Parts;
  parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", Rels(APackage.SheetRels), {}});
  parts.push_back({APackage.DrawingName, "<xdr:wsDr " + kNs + ">" + APackage.Anchors + "</xdr:wsDr>", {}});
  if (!APackage.DrawingRels.empty())
    parts.push_back({"xl/drawings/_rels/drawing1.xml.rels", Rels(APackage.DrawingRels), {}});
  TXlsxReader::LoadFromBytes(AWorkbook, Package({{"S", "<sheetData/>"}}, parts));
}

const TSheetDrawing& Item(const TWorkbook& AWorkbook, int32_t AIndex) {
  return *AWorkbook.GetSheet(0)->Drawings().GetItem(AIndex);
}


}  // namespace

TEST(XlsxDrawingsReader, SheetRelationshipsPickTheFirstDrawingThatIsNotVml) {
  {
    TDrawingPackage p;
    p.Anchors = TwoCell(Shape("Only"));
    p.SheetRels = Rel("rId1", "vmlDrawing", "../drawings/drawing1.xml");
    TWorkbook wb;
    Load(wb, p);
    EXPECT_EQ(wb.GetSheet(0)->Drawings().Count(), 0);
    EXPECT_FALSE(wb.GetSheet(0)->Drawings().Bag().HasDrawing());
  }
  {
    // Backslashes and "." in the target, another letter case in the archive.
    TDrawingPackage p;
    p.Anchors = TwoCell(Shape("First"));
    p.DrawingName = "XL/Drawings/Drawing1.XML";
    p.SheetRels = Rel("rId2", "drawing", "..\\drawings\\.\\drawing1.xml") +
                  Rel("rId3", "drawing", "../drawings/drawing2.xml");
    p.Parts = {{"xl/drawings/drawing2.xml", "<xdr:wsDr " + kNs + ">" + TwoCell(Shape("Second")) + "</xdr:wsDr>", {}}};
    TWorkbook wb;
    Load(wb, p);
    ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 1);
    EXPECT_EQ(Item(wb, 0).Name, u"First");
    EXPECT_EQ(wb.GetSheet(0)->Drawings().Bag().SheetRelId(), u"rId2");
    EXPECT_EQ(wb.GetSheet(0)->Drawings().Bag().DrawingPartPath(), u"xl/drawings/drawing1.xml");
    EXPECT_TRUE(wb.GetSheet(0)->Drawings().Bag().DrawingRelsXml().empty());
  }
}

TEST(XlsxDrawingsReader, AnchorsAndWhatTheirContentBecomes) {
  TDrawingPackage p;
  p.Anchors =
      "<xdr:twoCellAnchor>" + Marker("from", 0, 0) + Shape("NoTo") + "</xdr:twoCellAnchor>" +
      TwoCell(Picture("Grown", "rIdMissing", Xfrm(0, 0, 952500, 476250)), "editAs=\"oneCell\"") +
      TwoCell(Shape("Sized"), "editAs=\"oneCell\"") +
      "<xdr:oneCellAnchor>" + Marker("from", 3, 4, 5, 6) + "<xdr:ext cx=\"700\" cy=\"800\"/>" +
      "<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id=\"9\" name=\"Joint\" hidden=\"true\"/></xdr:nvCxnSpPr></xdr:cxnSp>"
      "</xdr:oneCellAnchor>"
      "<xdr:absoluteAnchor><xdr:pos x=\"11\" y=\"12\"/><xdr:ext cx=\"13\" cy=\"14\"/>" + Shape("Box") + Picture("Both", "r1") +
      "</xdr:absoluteAnchor>"
      "<xdr:note/>" +
      TwoCell("<xdr:contentPart r:id=\"r9\"/>");
  TWorkbook wb;
  Load(wb, p);
  ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 6);

  const TSheetDrawing& noTo = Item(wb, 0);
  EXPECT_EQ(noTo.Anchor.Kind, dakTwoCell);
  EXPECT_EQ(noTo.Anchor.FromCol, 1);
  EXPECT_EQ(noTo.Anchor.FromRow, 1);
  EXPECT_EQ(noTo.Anchor.ToCol, 1);
  EXPECT_EQ(noTo.Anchor.ToRow, 1);
  EXPECT_EQ(noTo.ZOrder, 0);

  const TSheetDrawing& grown = Item(wb, 1);  // editAs oneCell with a known extent
  EXPECT_EQ(grown.Kind, sdkPicture);
  EXPECT_TRUE(grown.ImageBytes().empty());  // the embed id has no target
  EXPECT_EQ(grown.Anchor.Kind, dakOneCell);
  EXPECT_EQ(grown.Anchor.FromCol, 2);
  EXPECT_EQ(grown.Anchor.FromRow, 3);
  EXPECT_EQ(grown.Anchor.FromColOffEmu, 10);
  EXPECT_EQ(grown.Anchor.ExtCxEmu, 952500);
  EXPECT_EQ(grown.Anchor.ExtCyEmu, 476250);
  EXPECT_EQ(Item(wb, 2).Anchor.Kind, dakTwoCell);  // no extent: stays two-cell
  EXPECT_EQ(Item(wb, 2).Anchor.ToCol, 5);

  const TSheetDrawing& joint = Item(wb, 3);
  EXPECT_EQ(joint.Anchor.Kind, dakOneCell);
  EXPECT_EQ(joint.Anchor.FromCol, 4);
  EXPECT_EQ(joint.Anchor.FromRowOffEmu, 6);
  EXPECT_EQ(joint.Anchor.ExtCxEmu, 700);
  EXPECT_TRUE(joint.Hidden);
  EXPECT_EQ(joint.PresetGeom, u"straightConnector1");
  EXPECT_FALSE(joint.HasFill);

  const TSheetDrawing& both = Item(wb, 4);  // a picture wins over a shape
  EXPECT_EQ(both.Kind, sdkPicture);
  EXPECT_EQ(both.Name, u"Box");  // the first name in the anchor
  EXPECT_EQ(both.Anchor.Kind, dakAbsolute);
  EXPECT_EQ(both.Anchor.PosXEmu, 11);
  EXPECT_EQ(both.Anchor.ExtCyEmu, 14);
  EXPECT_EQ(both.ZOrder, 4);  // the unknown child element does not count

  const TSheetDrawing& other = Item(wb, 5);
  EXPECT_EQ(other.Kind, sdkUnknown);
  EXPECT_NE(TextOf(other.RawAnchorXml).find("contentPart"), std::string::npos);
}

TEST(XlsxDrawingsReader, PicturesTakeTheirImageAndInk) {
  const std::string inkMl =
      "<ink xmlns=\"http://www.w3.org/2003/InkML\"><definitions><brush xml:id=\"b\">"
      "<brushProperty name=\"width\" value=\"0.2\" units=\"cm\"/><brushProperty name=\"height\" value=\"0.1\" "
      "units=\"cm\"/><brushProperty name=\"transparency\" value=\"128\"/>"
      "<brushProperty name=\"rasterOp\" value=\"maskPen\"/></brush></definitions>"
      "<trace brushRef=\"#b\">0 0, 10 10, 20 5</trace></ink>";
  TDrawingPackage p;
  p.Anchors = TwoCell(Picture("Photo", "rImg")) + TwoCell(Picture("Gone", "rGone")) +
              TwoCell("<mc:AlternateContent><mc:Choice Requires=\"a14\"><xdr:contentPart r:id=\"rInk\"/></mc:Choice>"
                      "<mc:Fallback>" + Picture("Ink 1", "rImg") + "</mc:Fallback></mc:AlternateContent>");
  p.DrawingRels = Rel("rImg", "image", "../media/photo.JPG") + Rel("rGone", "image", "../media/none.png") +
                  Rel("rInk", "customXml", "../ink/ink1.xml");
  p.Parts = {{"xl/media/photo.JPG", "jpeg bytes", {}}, {"xl/ink/ink1.xml", inkMl, {}}};
  TWorkbook wb;
  Load(wb, p);
  ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 3);
  EXPECT_EQ(TextOf(Item(wb, 0).ImageBytes()), "jpeg bytes");
  EXPECT_EQ(Item(wb, 0).ContentType(), u"image/jpeg");
  EXPECT_TRUE(Item(wb, 0).InkMlBytes().empty());
  const TSheetDrawingBag& bag = wb.GetSheet(0)->Drawings().Bag();
  // A missing image still gets its (empty) entry.
  ASSERT_EQ(bag.Parts().count(u"xl/media/none.png"), 1u);
  EXPECT_TRUE(bag.Parts().at(u"xl/media/none.png").empty());
  EXPECT_EQ(bag.Parts().count(u"xl/ink/ink1.xml"), 1u);

  const TSheetDrawing& ink = Item(wb, 2);
  EXPECT_EQ(ink.Kind, sdkPicture);
  EXPECT_EQ(ink.Name, u"Ink 1");
  EXPECT_EQ(TextOf(ink.ImageBytes()), "jpeg bytes");
  EXPECT_EQ(TextOf(ink.InkMlBytes()), inkMl);
  EXPECT_EQ(ink.ImageOpacity, 128);  // a highlighter
  EXPECT_NEAR(ink.InkTipWidthCm, 0.2, 1e-9);
  EXPECT_NEAR(ink.InkTipHeightCm, 0.1, 1e-9);
}

TEST(XlsxDrawingsReader, FramesThatAreNotChartsKeepTheirRawXml) {
  TDrawingPackage p;
  p.Anchors = TwoCell(Frame("Table 1", "http://schemas.openxmlformats.org/drawingml/2006/table",
                            "<a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>cell</a:t></a:r></a:p></a:txBody></a:tc>"
                            "</a:tr></a:tbl>")) +
              TwoCell(Frame("Diagram 1", "http://schemas.openxmlformats.org/drawingml/2006/diagram",
                            "<dgm:relIds xmlns:dgm=\"d\" r:dm=\"rD\"/>")) +
              TwoCell(Frame("Chart 3", kChartUri, "<c:chart r:id=\"rC\"/>"));
  p.DrawingRels = Rel("rC", "chart", "../charts/chart1.xml");
  p.Parts = {{"xl/charts/chart1.xml", ChartXml("Pie"), {}}};
  TWorkbook wb;
  Load(wb, p);
  ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 3);
  for (int32_t i : {0, 1}) {
    SCOPED_TRACE(i);
    const TSheetDrawing& raw = Item(wb, i);
    EXPECT_EQ(raw.Kind, sdkUnknown);
    EXPECT_EQ(raw.ChartType, sctUnknown);
    EXPECT_TRUE(raw.Series().empty());
    // The kept anchor stands on its own: its prefixes are declared in it.
    const TXmlDocumentPtr doc = LoadXmlDocument(raw.RawAnchorXml);
    const TXmlNode anchor = doc->DocumentElement();
    EXPECT_TRUE(XlsxLocalNameIs(anchor, u"twoCellAnchor"));
    EXPECT_FALSE(XlsxAttr(anchor, u"xmlns:a", u"").empty());
  }
  EXPECT_EQ(Item(wb, 0).Name, u"Table 1");
  EXPECT_NE(TextOf(Item(wb, 0).RawAnchorXml).find("<a:t>cell</a:t>"), std::string::npos);
  const TSheetDrawing& chart = Item(wb, 2);
  EXPECT_EQ(chart.Kind, sdkChart);
  EXPECT_EQ(chart.ChartType, sctPie);
  EXPECT_EQ(chart.Title, u"Pie");
  EXPECT_TRUE(chart.RawAnchorXml.empty());
  EXPECT_EQ(chart.Anchor.ExtCyEmu, 200);
}

TEST(XlsxDrawingsReader, GroupMembersArePlacedByTheGroupAndKeepItsXml) {
  // The group sits at (1000, 2000) and draws its child space 2000 x 1000 at half size.
  const std::string group =
      "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"5\" name=\"Group 1\"/></xdr:nvGrpSpPr><xdr:grpSpPr>"
      "<a:xfrm><a:off x=\"1000\" y=\"2000\"/><a:ext cx=\"1000\" cy=\"500\"/><a:chOff x=\"0\" y=\"0\"/>"
      "<a:chExt cx=\"2000\" cy=\"1000\"/></a:xfrm></xdr:grpSpPr>" +
      Shape("A", Xfrm(0, 0, 400, 200)) + Picture("", "rImg", Xfrm(1000, 400, 200, 200)) +
      "<xdr:grpSp><xdr:grpSpPr><a:xfrm><a:off x=\"1000\" y=\"0\"/><a:ext cx=\"1000\" cy=\"1000\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"100\" cy=\"100\"/></a:xfrm></xdr:grpSpPr>" +
      Shape("Inner", Xfrm(10, 20, 30, 40)) + "</xdr:grpSp></xdr:grpSp>";
  TDrawingPackage p;
  p.Anchors = TwoCell(group, "editAs=\"oneCell\"") + TwoCell(Shape("After"));
  p.DrawingRels = Rel("rImg", "image", "../media/image1.png");
  p.Parts = {{"xl/media/image1.png", "png", {}}};
  TWorkbook wb;
  Load(wb, p);
  ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 4);
  const struct {
    std::u16string Name;
    TSheetDrawingKind Kind;
    int64_t ColOff, RowOff, Cx, Cy;
  } members[] = {{u"A", sdkShape, 10 + 0, 20 + 0, 200, 100},
                 {u"Picture", sdkPicture, 10 + 500, 20 + 200, 100, 100},
                 {u"Inner", sdkShape, 10 + 500 + 50, 20 + 100, 150, 200}};
  const int32_t groupId = Item(wb, 0).GroupId;
  EXPECT_GT(groupId, 0);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TSheetDrawing& d = Item(wb, i);
    EXPECT_EQ(d.Name, members[i].Name);
    EXPECT_EQ(d.Kind, members[i].Kind);
    EXPECT_EQ(d.ZOrder, i);
    EXPECT_EQ(d.GroupId, groupId);
    EXPECT_EQ(d.Anchor.Kind, dakOneCell);
    EXPECT_EQ(d.Anchor.FromCol, 2);
    EXPECT_EQ(d.Anchor.FromRow, 3);
    EXPECT_EQ(d.Anchor.FromColOffEmu, members[i].ColOff);
    EXPECT_EQ(d.Anchor.FromRowOffEmu, members[i].RowOff);
    EXPECT_EQ(d.Anchor.ExtCxEmu, members[i].Cx);
    EXPECT_EQ(d.Anchor.ExtCyEmu, members[i].Cy);
    EXPECT_NE(TextOf(d.RawAnchorXml).find("name=\"Group 1\""), std::string::npos);
  }
  EXPECT_EQ(TextOf(Item(wb, 1).ImageBytes()), "png");  // a grouped picture stays a picture
  const TSheetDrawing& after = Item(wb, 3);
  EXPECT_EQ(after.ZOrder, 1);
  EXPECT_EQ(after.GroupId, 0);
  EXPECT_TRUE(after.RawAnchorXml.empty());
}

TEST(XlsxDrawingsReader, AChartKeepsItsOwnRelationshipsAndStyleParts) {
  TDrawingPackage p;
  p.Anchors = TwoCell(Frame("Chart 1", kChartUri, "<c:chart r:id=\"rC\"/>"));
  p.DrawingRels = Rel("rC", "chart", "../charts/chart1.xml");
  const std::string chartRels =
      Rels(Rel("r1", "chartColorStyle", "colors1.xml") + Rel("r2", "chartStyle", "style1.xml") +
           Rel("r3", "chartUserShapes", "../drawings/drawing2.xml") +
           Rel("r4", "oleObject", "file:///C:/data/book.xlsx", "TargetMode=\"External\""));
  const std::string colors = "<cs:colorStyle xmlns:cs=\"cs\" xmlns:a=\"a\"><a:srgbClr val=\"112233\"/></cs:colorStyle>";
  const std::string style = "<cs:chartStyle xmlns:cs=\"cs\"/>";
  p.Parts = {{"xl/charts/chart1.xml", ChartXml("Kept"), {}},
             {"xl/charts/_rels/chart1.xml.rels", chartRels, {}},
             {"xl/charts/colors1.xml", colors, {}},
             {"xl/charts/style1.xml", style, {}},
             {"xl/drawings/drawing2.xml", "<c:userShapes xmlns:c=\"c\"/>", {}},
             {"xl/drawings/_rels/drawing2.xml.rels", Rels(Rel("r1", "image", "../media/image2.png")), {}},
             {"xl/media/image2.png", "shape image", {}}};
  TWorkbook wb;
  Load(wb, p);
  const TSheetDrawing& chart = Item(wb, 0);
  EXPECT_EQ(TextOf(chart.ChartColorsXml), colors);
  EXPECT_EQ(TextOf(chart.ChartStyleXml), style);
  EXPECT_EQ(chart.ChartPalette, (std::vector<uint32_t>{0x332211}));
  EXPECT_EQ(TextOf(chart.ChartSpaceXml()), ChartXml("Kept"));  // kept after the model was filled
  const TSheetDrawingBag& bag = wb.GetSheet(0)->Drawings().Bag();
  for (const TZipBuilderEntry& part : p.Parts) {
    SCOPED_TRACE(part.Name);
    ASSERT_EQ(bag.Parts().count(U16(part.Name)), 1u);
    EXPECT_EQ(TextOf(bag.Parts().at(U16(part.Name))), part.Data);
  }
  EXPECT_EQ(bag.Parts().size(), p.Parts.size());  // the external target is not a part
}

TEST(XlsxDrawingsReader, DeepNestingAndHugeOffsetsStayBounded) {
  std::string nested = Shape("Top");
  for (int i = 0; i < 3000; ++i) nested = "<xdr:grpSp>" + nested;
  for (int i = 0; i < 3000; ++i) nested += "</xdr:grpSp>";
  std::string deepName;
  for (int i = 0; i < 3000; ++i) deepName += "<a:x>";
  deepName += "<xdr:cNvPr name=\"deep\"/>";
  for (int i = 0; i < 3000; ++i) deepName += "</a:x>";
  TDrawingPackage p;
  const std::string huge =
      "<xdr:grpSp><xdr:grpSpPr><a:xfrm><a:off x=\"9000000000000000000\" y=\"0\"/><a:ext cx=\"9000000000000000000\" "
      "cy=\"1\"/><a:chOff x=\"-9000000000000000000\" y=\"0\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></xdr:grpSpPr>" +
      Shape("Far", Xfrm(9000000000000000000, 0, 9000000000000000000, 1)) + "</xdr:grpSp>";
  p.Anchors = TwoCell("<xdr:grpSp>" + Shape("Outer") + nested + "</xdr:grpSp>") + TwoCell(deepName) + TwoCell(huge);
  TWorkbook wb;
  Load(wb, p);
  ASSERT_EQ(wb.GetSheet(0)->Drawings().Count(), 3);
  EXPECT_EQ(Item(wb, 0).Name, u"Outer");
  EXPECT_EQ(Item(wb, 1).Kind, sdkUnknown);
  EXPECT_TRUE(Item(wb, 1).Name.empty());
  EXPECT_EQ(Item(wb, 2).Name, u"Far");
  EXPECT_GT(Item(wb, 2).Anchor.FromColOffEmu, 0);  // saturated, not wrapped
}

TEST(XlsxDrawingsReader, MalformedDrawingFailsTheLoadAndLeavesTheWorkbook) {
  TWorkbook wb;
  wb.GetSheet(0)->Name = u"Before";
  const std::vector<TZipBuilderEntry> parts = {
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "drawing", "../drawings/drawing1.xml")), {}},
      {"xl/drawings/drawing1.xml", "<xdr:wsDr><unclosed></xdr:wsDr>", {}}};
  EXPECT_THROW(TXlsxReader::LoadFromBytes(wb, Package({{"S", "<sheetData/>"}}, parts)), Exception);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Before");
}

TEST(XlsxDrawingsReader, ShapeProperties) {
  const auto read = [](const std::string& AShape) {
    const TXmlDocumentPtr doc = LoadXmlDocument(BytesOf("<r " + kNs + ">" + AShape + "</r>"));
    TSheetDrawing d;
    ReadShapeProps(doc->DocumentElement().FirstChild(), d, TChartStyleCtx{});
    return d;
  };
  const std::string yellow = "<a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill>";
  const std::string navy = "<a:solidFill><a:srgbClr val=\"000080\"/></a:solidFill>";
  const std::string text = "<xdr:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></xdr:txBody>";
  const std::string style = [](const std::string& ALn, const std::string& AFont) {
    return "<xdr:style><a:lnRef idx=\"" + ALn + "\"><a:srgbClr val=\"00FF00\"/></a:lnRef>" + AFont + "</xdr:style>";
  }("2", "<a:fontRef idx=\"minor\"><a:srgbClr val=\"0000FF\"/></a:fontRef>");

  const struct {
    std::string Xml;
    uint32_t TextColor;
  } colours[] = {
      {"<xdr:sp><xdr:spPr>" + yellow + "</xdr:spPr>" + text + "</xdr:sp>", 0},
      {"<xdr:sp><xdr:spPr>" + navy + "</xdr:spPr>" + text + "</xdr:sp>", 0xFFFFFF},
      {"<xdr:sp><xdr:spPr>" + navy + "</xdr:spPr>" + style + text + "</xdr:sp>", 0xFF0000},
      {"<xdr:sp><xdr:spPr>" + navy + "</xdr:spPr>" + style +
           "<xdr:txBody><a:p><a:r><a:rPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr><a:t>x</a:t>"
           "</a:r></a:p></xdr:txBody></xdr:sp>",
       0x0000FF},
      {"<xdr:sp><xdr:spPr>" + navy + "</xdr:spPr></xdr:sp>", 0},  // no text body: stays black
  };
  for (const auto& c : colours) EXPECT_EQ(read(c.Xml).TextColor, c.TextColor) << c.Xml;

  const TSheetDrawing noOutline = read("<xdr:sp><xdr:style><a:lnRef idx=\"0\"/></xdr:style></xdr:sp>");
  EXPECT_FALSE(noOutline.HasLine);
  const TSheetDrawing styled = read("<xdr:sp>" + style + "</xdr:sp>");
  EXPECT_TRUE(styled.HasLine);
  EXPECT_EQ(styled.LineWidthEmu, 19050);
  EXPECT_EQ(styled.LineColor, 0x00FF00u);
  const TSheetDrawing explicitLine = read("<xdr:sp><xdr:spPr><a:ln w=\"3175\"/></xdr:spPr>" + style + "</xdr:sp>");
  EXPECT_EQ(explicitLine.LineWidthEmu, 3175);
  EXPECT_EQ(explicitLine.LineColor, 0u);

  const std::pair<const char*, int32_t> rotations[] = {{"5400000", 90}, {"-2700000", -45}, {"45", 45}};
  for (const auto& [rot, degrees] : rotations) {
    const TSheetDrawing d = read("<xdr:sp><xdr:spPr><a:xfrm rot=\"" + std::string(rot) +
                                 "\" flipH=\"1\"><a:ext cx=\"0\" cy=\"5\"/></a:xfrm></xdr:spPr></xdr:sp>");
    EXPECT_EQ(d.Rotation, degrees) << rot;
    EXPECT_TRUE(d.FlipH);
    EXPECT_EQ(d.Anchor.ExtCyEmu, TDrawingAnchor::Empty().ExtCyEmu);  // cx 0 leaves the extent
  }

  const TSheetDrawing elbow = read("<xdr:cxnSp><xdr:spPr><a:prstGeom prst=\"bentConnector3\"/></xdr:spPr></xdr:cxnSp>");
  EXPECT_EQ(elbow.PresetGeom, u"bentconnector3");
  EXPECT_FALSE(elbow.HasFill);

  const TSheetDrawing body = read(
      "<xdr:sp><xdr:nvSpPr><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"roundRect\"><a:avLst>"
      "<a:gd name=\"adj\" fmla=\"val 16667\"/></a:avLst></a:prstGeom></xdr:spPr><xdr:txBody>"
      "<a:bodyPr anchor=\"b\" lIns=\"1\" wrap=\"none\"/><a:p><a:pPr algn=\"r\"/><a:r><a:rPr b=\"1\"/><a:t>Line 1</a:t>"
      "</a:r></a:p><a:p><a:r><a:t> </a:t></a:r></a:p><a:p><a:r><a:t>Line 2</a:t></a:r></a:p></xdr:txBody></xdr:sp>");
  EXPECT_TRUE(body.IsTextBox);
  EXPECT_EQ(body.PresetGeom, u"roundrect");
  EXPECT_EQ(body.GeomAdj1, 16667);
  EXPECT_EQ(body.Text, u"Line 1\r\nLine 2");
  EXPECT_EQ(body.TextVAlign, 2);
  EXPECT_EQ(body.TextHAlign, 2);
  EXPECT_FALSE(body.TextWrap);
  EXPECT_EQ(body.TextInsetLeftEmu, 1);
  EXPECT_EQ(body.TextInsetTopEmu, 45720);
  EXPECT_TRUE(body.TextBold);
  EXPECT_EQ(body.TextSize, 22.0f);  // an rPr without sz
  EXPECT_EQ(read("<xdr:sp><xdr:txBody><a:p><a:r><a:rPr sz=\"0\"/></a:r></a:p></xdr:txBody></xdr:sp>").TextSize, 11.0f);
}
