#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.IO.Ods.Styles.h"

namespace corvanite {
namespace {

std::vector<uint8_t> Part(const std::string& AStyles, const std::string& AAutomatic = {}) {
  const std::string xml =
      "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"o\" xmlns:style=\"s\" xmlns:fo=\"f\" "
      "xmlns:number=\"n\" xmlns:text=\"t\" xmlns:draw=\"d\" xmlns:svg=\"g\"><office:styles>" +
      AStyles + "</office:styles><office:automatic-styles>" + AAutomatic +
      "</office:automatic-styles></office:document-styles>";
  return std::vector<uint8_t>(xml.begin(), xml.end());
}

std::string CellStyle(const std::string& AName, const std::string& AInner, const std::string& AAttrs = {}) {
  return "<style:style style:name=\"" + AName + "\" style:family=\"table-cell\" " + AAttrs + ">" + AInner +
         "</style:style>";
}

TEST(OdsStyles, DataStylesBecomeFormatCodes) {
  TOdsStyleRegistry r;
  r.LoadFromBytes(
      Part("<number:number-style style:name=\"G2\"><number:number number:decimal-places=\"2\" "
           "number:grouping=\"true\"/></number:number-style>"
           "<number:number-style style:name=\"G1\"><number:number number:min-decimal-places=\"1\" "
           "number:grouping=\"true\"/></number:number-style>"
           "<number:percentage-style style:name=\"P\"><number:number number:decimal-places=\"2\"/>"
           "</number:percentage-style>"
           "<number:percentage-style style:name=\"P2\"><number:number/><number:text>%</number:text>"
           "</number:percentage-style>"
           "<number:currency-style style:name=\"N5P0\"><number:number number:decimal-places=\"2\" "
           "number:grouping=\"true\"/><number:text> </number:text><number:currency-symbol>\xE2\x82\xAC"
           "</number:currency-symbol></number:currency-style>"
           "<number:currency-style style:name=\"N5\"><number:text>-</number:text><number:number "
           "number:decimal-places=\"2\" number:grouping=\"true\"/><number:text> </number:text>"
           "<number:currency-symbol>\xE2\x82\xAC</number:currency-symbol>"
           "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"N5P0\"/></number:currency-style>"
           "<number:date-style style:name=\"D\"><number:day number:style=\"long\"/><number:text>.</number:text>"
           "<number:month number:style=\"long\"/><number:text>.</number:text><number:year number:style=\"long\"/>"
           "</number:date-style><number:date-style style:name=\"E\"/>"
           "<number:time-style style:name=\"T\" number:truncate-on-overflow=\"false\"><number:hours/>"
           "<number:text>:</number:text><number:minutes number:style=\"long\"/></number:time-style>"
           "<number:text-style style:name=\"X\"><number:text-content/></number:text-style>"),
      false);
  struct TCase {
    const char16_t* Name;
    std::u16string_view Code;
  };
  for (const TCase& c : {TCase{u"G2", u"#,##0.00"}, TCase{u"G1", u"#,##0.0"}, TCase{u"P", u"0.00%"},
                         TCase{u"P2", u"0%"}, TCase{u"N5", u"#,##0.00 \u20ac;-#,##0.00 \u20ac"},
                         TCase{u"D", u"dd.mm.yyyy"}, TCase{u"E", u"m/d/yyyy"}, TCase{u"T", u"[h]:mm"},
                         TCase{u"X", u"@"}}) {
    EXPECT_EQ(r.GetNumberFormat(c.Name), c.Code);
  }
  // A later part does not combine the maps of styles read before.
  r.LoadFromBytes(Part({}, "<number:number-style style:name=\"Z\"><number:number/></number:number-style>"), true);
  EXPECT_EQ(r.GetNumberFormat(u"N5"), u"#,##0.00 \u20ac;-#,##0.00 \u20ac");
}

TEST(OdsStyles, CellStylesInheritInDependencyOrder) {
  TOdsStyleRegistry r;
  r.LoadFromBytes(
      Part(CellStyle("Default", "<style:table-cell-properties fo:wrap-option=\"wrap\"/>"),
           // the child comes before its parent; two styles name each other
           CellStyle("child",
                     "<style:table-cell-properties fo:border=\"0.74pt solid #000000\" "
                     "fo:border-left=\"2.49pt solid\" fo:border-top=\"0.1cm double #ff0000\" "
                     "fo:border-bottom=\"#ff0000\" fo:background-color=\"#00ff00\" style:vertical-align=\"middle\"/>",
                     "style:parent-style-name=\"parent\"") +
               CellStyle("parent",
                         "<style:text-properties fo:font-weight=\"bold\" fo:font-size=\"14pt\" "
                         "fo:color=\"#0000ff\" style:text-underline-style=\"solid\"/>"
                         "<style:paragraph-properties fo:text-align=\"end\"/>"
                         "<style:table-cell-properties fo:wrap-option=\"no-wrap\"/>",
                         "style:parent-style-name=\"Default\"") +
               CellStyle("a", "<style:text-properties fo:font-style=\"italic\"/>", "style:parent-style-name=\"b\"") +
               CellStyle("b", "<style:text-properties fo:font-weight=\"bold\"/>", "style:parent-style-name=\"a\"") +
               "<style:style style:name=\"g\" style:family=\"graphic\"><style:graphic-properties draw:stroke=\"none\" "
               "svg:stroke-width=\"0.1cm\"/></style:style>"),
      false);
  const TCellFormat child = r.GetCellFormat(u"child");
  EXPECT_TRUE(child.Font.Bold);
  EXPECT_EQ(child.Font.Size, 14);
  EXPECT_EQ(child.Font.Color.ARGB, 0xFF0000FFu);
  EXPECT_EQ(child.Font.Underline, usSingle);
  EXPECT_EQ(child.Alignment.Horizontal, haRight);
  EXPECT_EQ(child.Alignment.Vertical, vaCenter);
  EXPECT_FALSE(child.Alignment.WrapText);  // explicit no-wrap inherited from the parent
  EXPECT_EQ(child.Fill.ForegroundColor.ARGB, 0xFF00FF00u);
  EXPECT_EQ(child.Border.Right.Style, blsThin);
  EXPECT_EQ(child.Border.Left.Style, blsMedium);
  EXPECT_EQ(child.Border.Top.Style, blsDouble);
  EXPECT_EQ(child.Border.Top.Color.ARGB, 0xFFFF0000u);
  EXPECT_EQ(child.Border.Bottom.Style, blsThin);
  EXPECT_EQ(child.Border.Bottom.Color.ARGB, 0xFFFF0000u);
  EXPECT_TRUE(r.GetCellFormat(u"a").Font.Italic || r.GetCellFormat(u"a").Font.Bold);
  EXPECT_TRUE(r.GetCellFormat(u"unknown").Alignment.WrapText);  // the Default style's wrapping
  TOdsGraphicStyle graphic;
  ASSERT_TRUE(r.TryGetGraphicStyle(u"g", graphic));
  EXPECT_TRUE(graphic.HasLine);
  EXPECT_TRUE(graphic.HasFill);
  EXPECT_FALSE(r.TryGetGraphicStyle(u"", graphic));
}

TEST(OdsStyles, RegisteredFormatsWriteBackTheSameFormat) {
  TOdsStyleRegistry w;
  TCellFormat bold;
  bold.Font.Bold = true;
  bold.Alignment.Horizontal = haCenter;
  bold.Border.Bottom.Style = blsThick;
  bold.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF112233));
  TCellFormat money = TCellFormat::Default();
  money.NumberFormat = u"#,##0.00 \u20ac";
  EXPECT_EQ(w.RegisterCellFormat(TCellFormat::Default()), u"ce1");
  EXPECT_EQ(w.RegisterCellFormat(bold), u"ce2");
  EXPECT_EQ(w.RegisterCellFormat(money), u"ce3");
  EXPECT_EQ(w.RegisterCellFormat(bold), u"ce2");  // equal formats share a style
  const std::string part = w.BuildStylesPart();
  EXPECT_NE(part.find("<style:style style:name=\"Default\" style:family=\"table-cell\">"), std::string::npos);
  EXPECT_NE(part.find("style:font-name=\"Calibri\""), std::string::npos);
  EXPECT_NE(part.find("fo:font-size=\"11.0pt\""), std::string::npos);

  TOdsStyleRegistry r;
  r.LoadFromBytes(std::vector<uint8_t>(part.begin(), part.end()), false);
  const TCellFormat back = r.GetCellFormat(u"ce2");
  EXPECT_TRUE(back.Font.Bold);
  EXPECT_EQ(back.Alignment.Horizontal, haCenter);
  EXPECT_EQ(back.Border.Bottom.Style, blsThick);
  EXPECT_EQ(back.Fill.ForegroundColor.ARGB, 0xFF112233u);
  EXPECT_EQ(r.GetCellFormat(u"ce3").NumberFormat, u"#,##0.00 \u20ac");

  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"m/d/yyyy"), ovkDate);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"[h]:mm:ss"), ovkTime);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"mm:ss"), ovkTime);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"mmm yy"), ovkDate);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"m"), ovkDate);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"0.0%"), ovkPercentage);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"[$\u20ac-407] #,##0"), ovkCurrency);
  EXPECT_EQ(TOdsStyleRegistry::ValueKindOfFormat(u"\"d\"0"), ovkFloat);
}

}  // namespace
}  // namespace corvanite
