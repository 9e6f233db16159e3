// The pieces the XLSX writer is built from: the streaming ZIP writer, XML
// escaping, number text, formula texts for the file and the styles part.

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <sstream>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Deflate.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.IO.Xlsx.StylesWriter.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.IO.ZipWriter.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Worksheet.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

TEST(XlsxZipWriter, StreamedWholeAndStoredEntriesReadBack) {
  std::ostringstream out(std::ios::binary);
  std::string big;
  for (int i = 0; i < 300000; ++i) big += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
  {
    TZipWriter zip(out);
    zip.BeginEntry("xl/worksheets/sheet1.xml");
    for (size_t pos = 0; pos < big.size(); pos += 70000) zip.Write(std::string_view(big).substr(pos, 70000));
    zip.EndEntry();
    zip.AddEntry("mimetype", std::string_view("application/x-test"), zmStored);
    zip.AddEntry("empty.xml", std::string_view());
    zip.AddEntry("docs/naïve.txt", std::string_view("umlaut name"));
    EXPECT_THROW(zip.AddEntry("mimetype", std::string_view("again")), Exception);
    zip.Close();
  }
  const std::string bytes = out.str();
  EXPECT_LT(bytes.size(), big.size() / 4);  // really deflated
  // The stored entry's data stands uncompressed right after its local header.
  EXPECT_NE(bytes.find("mimetypeapplication/x-test"), std::string::npos);
  auto zip = OpenPackage(bytes);
  EXPECT_EQ(PartText(*zip, "xl/worksheets/sheet1.xml"), big);
  EXPECT_EQ(PartText(*zip, "mimetype"), "application/x-test");
  EXPECT_TRUE(zip->Contains("empty.xml"));
  EXPECT_EQ(PartText(*zip, "empty.xml"), "");
  EXPECT_EQ(PartText(*zip, "docs/naïve.txt"), "umlaut name");
}

// A streamed entry within the piece threshold holds the writer's deflate of
// the whole content, followed by its data descriptor, and one long enough to
// be deflated on a thread of its own when every entry is one stream holds
// zlib's. A stream that fails meanwhile fails the entry with the error of a
// failing write, whichever thread writes.
TEST(XlsxZipWriter, LongStreamedEntryHoldsTheWholeDeflate) {
  std::string big;
  for (uint32_t i = 0; big.size() < (size_t{11} << 20); ++i)
    big += "<c r=\"B" + std::to_string(i) + "\" t=\"s\"><v>" + std::to_string(i * 7919u % 100003u) + "</v></c>";
  const std::span bigBytes(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  // With threads, the writer's whole-buffer deflate; without, zlib's stream.
  const std::vector<uint8_t> whole = DeflateRawForWriter(bigBytes, -1);
  const std::vector<uint8_t> zlibWhole = DeflateBuffer(bigBytes, dwRaw, -1);

  const std::string name = "xl/worksheets/sheet1.xml";
  struct TSetting {
    uint64_t Threshold;
    unsigned Threads;
  };
  for (const TSetting setting : {TSetting{big.size(), 3}, TSetting{0, 0}}) {
    SCOPED_TRACE(setting.Threads);
    std::ostringstream out(std::ios::binary);
    {
      TZipWriter zip(out);
      zip.SetPieceDeflate(setting.Threshold, setting.Threads);
      zip.BeginEntry(name);
      // Uneven pieces, one of them empty, one larger than the rest.
      for (size_t pos = 0, piece = 1; pos < big.size(); pos += piece, piece = piece < 3000000 ? piece * 3 + 1 : 65536)
        zip.Write(std::string_view(big).substr(pos, piece));
      zip.Write(std::string_view());
      zip.EndEntry();
      zip.AddEntry("after.xml", std::string_view("<after/>"));
      zip.Close();
    }
    const std::string bytes = out.str();
    const std::vector<uint8_t>& expected = setting.Threads > 0 ? whole : zlibWhole;
    const std::string packed(expected.begin(), expected.end());
    const size_t data = 30 + name.size();
    ASSERT_GT(bytes.size(), data + packed.size() + 4);
    EXPECT_TRUE(bytes.compare(data, packed.size(), packed) == 0);
    EXPECT_EQ(bytes.compare(data + packed.size(), 4, "PK\x07\x08"), 0);
    auto zip = OpenPackage(bytes);
    EXPECT_EQ(PartText(*zip, name), big);
    EXPECT_EQ(PartText(*zip, "after.xml"), "<after/>");
  }

  // A stream that stops taking bytes partway: past the part deflated on the
  // caller's thread, or while the pieces' threads write them out.
  struct TFailingBuffer : std::streambuf {
    size_t Room = 1 << 20;
    int_type overflow(int_type AChar) override {
      if (Room == 0 || traits_type::eq_int_type(AChar, traits_type::eof())) return traits_type::eof();
      --Room;
      return AChar;
    }
    std::streamsize xsputn(const char*, std::streamsize ACount) override {
      const std::streamsize taken = std::min<std::streamsize>(ACount, static_cast<std::streamsize>(Room));
      Room -= static_cast<size_t>(taken);
      return taken;
    }
  };
  for (const unsigned threads : {0u, 3u}) {
    SCOPED_TRACE(threads);
    TFailingBuffer failing;
    failing.Room = whole.size() / 2;
    std::ostream broken(&failing);
    TZipWriter writer(broken);
    writer.SetPieceDeflate(uint64_t{1} << 20, threads);
    writer.BeginEntry(name);
    try {
      for (size_t pos = 0; pos < big.size(); pos += 65536) writer.Write(std::string_view(big).substr(pos, 65536));
      writer.EndEntry();
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Could not write the ZIP archive");
    }
  }
}

TEST(XlsxZipWriter, OtherArchiversAcceptThePackage) {
  if (!HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  TTempDir dir;
  {
    std::ofstream file(dir.File("a.zip"), std::ios::binary);
    TZipWriter zip(file, 1);
    zip.BeginEntry("a.txt");
    for (int i = 0; i < 1000; ++i) zip.Write("line of text\n");
    zip.EndEntry();
    zip.AddEntry("b/c.txt", std::string_view("whole"));
    zip.Close();
  }
  int status = 0;
  const std::string listing = RunCommand("unzip -t " + dir.File("a.zip") + " 2>&1", status);
  EXPECT_EQ(status, 0) << listing;
  EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;
}

std::string Escaped(std::u16string_view AText, bool AAttribute = false) {
  std::string out;
  AppendXmlEscaped(out, AText, AAttribute);
  return out;
}

TEST(XlsxXmlText, EscapesWhatXmlCannotCarryTheOoxmlWay) {
  struct TCase {
    std::u16string Text;
    std::string Element;
    std::string Attribute;
  };
  const TCase cases[] = {
      {u"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'", "a&amp;b&lt;c&gt;&quot;d'"},
      {u"bell\x07!", "bell_x0007_!", "bell_x0007_!"},
      {std::u16string(u"nul\0.", 5), "nul_x0000_.", "nul_x0000_."},
      {u"tab\tlf\ncr\r", "tab\tlf\ncr&#13;", "tab&#9;lf&#10;cr&#13;"},
      {u"\uFFFE\uFFFF", "_xFFFE__xFFFF_", "_xFFFE__xFFFF_"},
      {u"lone \xD800 and \xDC01", "lone _xD800_ and _xDC01_", "lone _xD800_ and _xDC01_"},
      {u"pair \xD83D\xDE00", "pair \xF0\x9F\x98\x80", "pair \xF0\x9F\x98\x80"},
      {u"_x0041_ and _X00e9_", "_x005F_x0041_ and _x005F_X00e9_", "_x005F_x0041_ and _x005F_X00e9_"},
      {u"my_xylophone _x12_", "my_xylophone _x12_", "my_xylophone _x12_"},
      {u"é€", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Escaped(c.Text), c.Element) << U8(c.Text);
    EXPECT_EQ(Escaped(c.Text, true), c.Attribute) << U8(c.Text);
    // The reader's decoding gives the text back, except that an unpaired
    // surrogate reads as U+FFFD.
    const std::string xml = "<r a=\"" + c.Attribute + "\">" + c.Element + "</r>";
    const auto doc = LoadXmlDocument(std::vector<uint8_t>(xml.begin(), xml.end()));
    std::u16string expected = c.Text;
    for (char16_t& ch : expected)
      if (ch >= 0xD800 && ch <= 0xDFFF && c.Text.find(u"pair") == std::u16string::npos) ch = 0xFFFD;
    const std::u16string read = XlsxNodeText(doc->DocumentElement());
    std::u16string cleaned = read;
    for (char16_t& ch : cleaned)
      if (ch >= 0xD800 && ch <= 0xDFFF && c.Text.find(u"pair") == std::u16string::npos) ch = 0xFFFD;
    EXPECT_EQ(cleaned, expected) << xml;
  }
  EXPECT_EQ(XlsxEscapeXml(u"A&B"), u"A&amp;B");
  EXPECT_EQ(XlsxSpacePreserveAttr(u" lead"), u" xml:space=\"preserve\"");
  EXPECT_EQ(XlsxSpacePreserveAttr(u"two\nlines"), u" xml:space=\"preserve\"");
  EXPECT_EQ(XlsxSpacePreserveAttr(u"plain"), u"");
  EXPECT_EQ(XlsxSpacePreserveAttr(u""), u"");
}

TEST(XlsxXmlText, NumbersInShortestRoundTripForm) {
  const std::pair<double, const char16_t*> cases[] = {
      {0.0, u"0"},           {-0.0, u"0"},          {1.0, u"1"},           {-2.5, u"-2.5"},
      {0.1, u"0.1"},         {0.1 + 0.2, u"0.30000000000000004"},        {1e20, u"1E20"},
      {1.5e20, u"1.5E20"},   {1e-5, u"1E-5"},       {1.25e-7, u"1.25E-7"}, {123456789012345678.0, u"123456789012345680"},
      {9007199254740993.0, u"9007199254740992"},    {1.0 / 3.0, u"0.3333333333333333"},
      {NAN, u"0"},           {INFINITY, u"0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(XlsxFloatText(value), text);
    if (std::isfinite(value)) {
      double back = 0;
      ASSERT_TRUE(TryTextToNumber(XlsxFloatText(value), u'.', back)) << U8(text);
      EXPECT_EQ(back, value == 0 ? 0.0 : value);
    }
  }
  // Whatever the locale, the decimal separator is a point.
  TLocaleSettings comma = TLocaleSettings::EnUS();
  comma.DecimalSeparator = u',';
  SetLocaleSettings(comma);
  EXPECT_EQ(XlsxFloatText(10.5), u"10.5");
  SetLocaleSettings(TLocaleSettings::EnUS());
}

TEST(XlsxFormulaText, PrefixesNewerFunctionsAndParameters) {
  const std::pair<const char16_t*, const char16_t*> plain[] = {
      {u"=SUM(A1:A3)", u"SUM(A1:A3)"},
      {u"=XLOOKUP(A1,B:B,C:C)", u"_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {u"=iferror(xlookup(1,A1:A2,B1:B2),concat(\"a\",\"b\"))", u"iferror(_xlfn.xlookup(1,A1:A2,B1:B2),_xlfn.concat(\"a\",\"b\"))"},
      {u"=_xlfn.XLOOKUP(1,A:A,B:B)", u"_xlfn.XLOOKUP(1,A:A,B:B)"},
      {u"=\"XLOOKUP(\"&A1", u"\"XLOOKUP(\"&A1"},
      {u"=STDEV.S(A1:A9)+STDEV(A1:A9)", u"_xlfn.STDEV.S(A1:A9)+STDEV(A1:A9)"},
      {u"=LET(x,1,y,x+1,x*y)", u"_xlfn.LET(_xlpm.x,1,_xlpm.y,_xlpm.x+1,_xlpm.x*_xlpm.y)"},
      {u"=LAMBDA(a,b,a+b)(1,2)", u"_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b)(1,2)"},
      {u"=LET(f,LAMBDA(n,n*2),f(3))", u"_xlfn.LET(_xlpm.f,_xlfn.LAMBDA(_xlpm.n,_xlpm.n*2),_xlpm.f(3))"},
      {u"=MyName+1", u"MyName+1"},
      {u"=@A1:A3", u"A1:A3"},
      {u"=@FILTER(A1:A9,B1:B9>0)", u"_xlfn._xlws.FILTER(A1:A9,B1:B9>0)"},
      // REDUCE and SCAN go with the initial value first, empty when absent.
      {u"=REDUCE(A1:A3,LAMBDA(a,b,a+b),0)", u"_xlfn.REDUCE(0,A1:A3,_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b))"},
      {u"=scan(A1:A3, SUM)", u"_xlfn.scan(,A1:A3, _xleta.SUM)"},
      {u"=REDUCE(SCAN({1,2},SUM,1),MAX)+1", u"_xlfn.REDUCE(,_xlfn.SCAN(1,{1,2},_xleta.SUM),_xleta.MAX)+1"},
      {u"=\"REDUCE(a,b,c)\"&REDUCE(A1)", u"\"REDUCE(a,b,c)\"&_xlfn.REDUCE(A1)"},
  };
  for (const auto& [stored, file] : plain) EXPECT_EQ(XlsxFormulaFileText(stored, false), file) << U8(stored);
  const std::pair<const char16_t*, const char16_t*> dynamic[] = {
      {u"=SORT(UNIQUE(A1:A9))", u"_xlfn._xlws.SORT(_xlfn.UNIQUE(A1:A9))"},
      {u"=+SEQUENCE(3)", u"_xlfn.SEQUENCE(3)"},
      {u"=SUM(@A1:A3)+@B1:B3", u"SUM(_xlfn.SINGLE(A1:A3))+_xlfn.SINGLE(B1:B3)"},
      {u"=2*@INDEX(A1:B2,1,0)", u"2*_xlfn.SINGLE(INDEX(A1:B2,1,0))"},
  };
  for (const auto& [stored, file] : dynamic) EXPECT_EQ(XlsxFormulaFileText(stored, true), file) << U8(stored);
}

TEST(XlsxFormulaText, TellsDynamicArrayFormulasFromLegacyOnes) {
  EXPECT_TRUE(XlsxFormulaIsDynamicArray(u"=FILTER(A1:A9,B1:B9>0)", false));
  EXPECT_TRUE(XlsxFormulaIsDynamicArray(u"=A2:A16", false));
  EXPECT_TRUE(XlsxFormulaIsDynamicArray(u"={1,2,3}", false));
  EXPECT_TRUE(XlsxFormulaIsDynamicArray(u"=A1+1", true));  // spills now
  EXPECT_FALSE(XlsxFormulaIsDynamicArray(u"=A1+1", false));
  EXPECT_FALSE(XlsxFormulaIsDynamicArray(u"=@A2:A16", true));  // kept with implicit intersection
  EXPECT_FALSE(XlsxFormulaIsDynamicArray(u"=@FILTER(A1:A9,B1:B9>0)", false));
  EXPECT_FALSE(XlsxFormulaIsDynamicArray(u"=SUM(A1)", false));
  EXPECT_FALSE(XlsxFormulaIsDynamicArray(u"=SUM(A1:A3)", false));
  EXPECT_TRUE(XlsxFormulaIsDynamicArray(u"=SUM(A1:A3*2)", false));
  // Every function of the spill list that the file format's programs know
  // carries a prefix, so that it is not read as an unknown name.
  for (const char16_t* name : {u"FILTER", u"SEQUENCE", u"UNIQUE", u"SORT", u"SORTBY", u"HSTACK", u"VSTACK", u"TOROW",
                               u"TOCOL", u"TAKE", u"DROP", u"EXPAND", u"CHOOSEROWS", u"CHOOSECOLS", u"RANDARRAY",
                               u"WRAPROWS", u"WRAPCOLS", u"GROUPBY", u"PIVOTBY", u"STOCKHISTORY", u"FILTERXML"})
    EXPECT_FALSE(XlsxFunctionPrefix(name).empty()) << U8(name);
  EXPECT_TRUE(XlsxFunctionPrefix(u"TRANSPOSE").empty());  // in the base format
  EXPECT_EQ(XlsxFunctionPrefix(u"FILTER"), u"_xlfn._xlws.");
}

// The texts made once per formula shape are, cell for cell, the texts each
// cell's own formula gives: formulas filled down a column (relative,
// absolute and mixed references, rewrites that move or wrap references, a
// text looking like a reference), some near the sheet's last row and column.
TEST(XlsxFormulaText, TextsMadeOncePerShapeAreEachCellsOwn) {
  const char* const templates[] = {
      "=A{r}*2+B{r}",
      "=SUM($A$1:A{r})",
      "=SUM(A{r}:A{r2}*2)",
      "=REDUCE(A{r}:B{r},LAMBDA(a,b,a+b),C{r})",
      "=LET(x,A{r},y,$B$1,x*y+XLOOKUP(x,C1:C{r},D$1:D{r}))",
      "=@A{r}:A{r2}",
      "=SUM(@A{r}:A{r2})",
      "=A{r}#",
      "=\"A{r}\"&A{r}&\"B1\"",
      "='My Sheet'!A{r}+Other!$B{r}",
      "=SUM(A:A)+ROWS(1:{r})",
      "=IFERROR(A{r}/B{r},0)+$A$1",
      "=SUM($A$1:$A$3)",
      "=XFD{r}+A1048576",
  };
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  const int32_t rows[] = {1, 2, 3, 500, 1048570, 1048574};
  for (size_t t = 0; t < std::size(templates); ++t)
    for (const int32_t row : rows) {
      std::string text = templates[t];
      const auto put = [&](const std::string& AKey, int32_t AValue) {
        for (size_t at; (at = text.find(AKey)) != std::string::npos;) text.replace(at, AKey.size(), std::to_string(AValue));
      };
      put("{r2}", row + 2);
      put("{r}", row);
      TCell cell;
      cell.Value = TCellValue::FromFormula(U16(text));
      sheet.SetCell(TCellAddress{static_cast<int32_t>(t) + 3, row}, cell);
    }
  TXlsxFormulaFileTexts texts;
  int checked = 0;
  sheet.Cells().ForEachInRect(1, kMaxRows, 1, kMaxCols, [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    bool dynamic = false;
    const std::u16string expected = XlsxCellFormulaFileText(AView.Formula(), false, dynamic);
    std::u16string made;
    bool madeDynamic = !dynamic;
    texts.CellText(AView, made, madeDynamic);
    EXPECT_EQ(made, expected) << ACol << "," << ARow;
    EXPECT_EQ(madeDynamic, dynamic) << U8(expected);
    EXPECT_EQ(texts.IsDynamicArray(AView), dynamic) << U8(expected);
    ++checked;
    return true;
  });
  EXPECT_EQ(checked, static_cast<int>(std::size(templates) * std::size(rows)));
}

std::string StylesOf(const TCorvaniteStyleSheet& ASheet, const std::vector<TCellFormat>* AXfs = nullptr) {
  return TXlsxStylesWriter(ASheet, AXfs).SaveToString();
}

TXmlNode Section(const TXmlDocumentPtr& ADoc, std::u16string_view AName) {
  return XlsxFindChild(ADoc->DocumentElement(), AName);
}

int ChildCount(TXmlNode ANode) {
  int n = 0;
  for (TXmlNode c : ANode.Children())
    if (c.IsElement()) ++n;
  return n;
}

TXmlNode NthChild(TXmlNode ANode, int AIndex) {
  for (TXmlNode c : ANode.Children())
    if (c.IsElement() && AIndex-- == 0) return c;
  return {};
}

TXmlDocumentPtr ParseText(const std::string& AText) {
  return LoadXmlDocument(std::vector<uint8_t>(AText.begin(), AText.end()));
}

TEST(XlsxStylesWriter, DefaultStyleSheetHasTheSeeds) {
  TCorvaniteStyleSheet sheet;
  const auto doc = ParseText(StylesOf(sheet));
  EXPECT_FALSE(Section(doc, u"numFmts"));
  EXPECT_EQ(ChildCount(Section(doc, u"fonts")), 1);
  EXPECT_EQ(ChildCount(Section(doc, u"fills")), 2);
  EXPECT_EQ(XlsxAttr(XlsxFindChild(NthChild(Section(doc, u"fills"), 1), u"patternFill"), u"patternType", u""),
            u"gray125");
  EXPECT_EQ(ChildCount(Section(doc, u"borders")), 1);
  const TXmlNode xf = NthChild(Section(doc, u"cellXfs"), 0);
  EXPECT_EQ(ChildCount(Section(doc, u"cellXfs")), 1);
  for (const char16_t* a : {u"numFmtId", u"fontId", u"fillId", u"borderId", u"xfId"}) EXPECT_EQ(XlsxAttr(xf, a, u"?"), u"0");
  EXPECT_EQ(XlsxAttr(xf, u"applyNumberFormat", u"none"), u"none");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(xf, u"alignment"), u"vertical", u""), u"bottom");
  EXPECT_FALSE(XlsxFindChild(xf, u"protection"));
}

TEST(XlsxStylesWriter, KeepsEveryFieldDistinctAndSharesEqualParts) {
  TCorvaniteStyleSheet sheet;
  auto add = [&](auto AChange) {
    TCellFormat f = TCellFormat::Default();
    AChange(f);
    sheet.AddCellXf(f);
  };
  add([](TCellFormat& f) { f.Border.Left = {blsThin, TColorRef::FromARGB(0xFFFF0000)}; });
  add([](TCellFormat& f) { f.Border.Left = {blsThin, TColorRef::FromARGB(0xFF0000FF)}; });  // only the colour differs
  add([](TCellFormat& f) {
    f.Fill = TCellFillInfo::Solid(TColorRef::FromTheme(4, 0));
    f.Fill.BackgroundColor = TColorRef::FromTheme(1, -0.25);
  });
  add([](TCellFormat& f) {
    f.Fill = TCellFillInfo::Solid(TColorRef::FromTheme(4, 0));
    f.Fill.BackgroundColor = TColorRef::FromTheme(1, 0.5);  // only the background tint differs
  });
  add([](TCellFormat& f) { f.Font.Script = spSuperscript; });
  add([](TCellFormat& f) { f.Font.Script = spSubscript; });
  add([](TCellFormat& f) {
    f.Locked = false;
    f.Hidden = true;
  });
  add([](TCellFormat& f) { f.NumberFormat = u"0.00%"; });
  add([](TCellFormat& f) { f.NumberFormat = u"0.000"; });
  add([](TCellFormat& f) { f.NumberFormat = u"0.000"; });
  add([](TCellFormat& f) { f.NumberFormat = u"GENERAL"; });
  add([](TCellFormat& f) { f.Font.Size = 10.5f; });
  const auto doc = ParseText(StylesOf(sheet));
  const TXmlNode borders = Section(doc, u"borders");
  ASSERT_EQ(ChildCount(borders), 3);
  EXPECT_EQ(XlsxAttr(XlsxFindChild(XlsxFindChild(NthChild(borders, 1), u"left"), u"color"), u"rgb", u""), u"FFFF0000");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(XlsxFindChild(NthChild(borders, 2), u"left"), u"color"), u"rgb", u""), u"FF0000FF");
  const TXmlNode fills = Section(doc, u"fills");
  ASSERT_EQ(ChildCount(fills), 4);
  EXPECT_EQ(XlsxAttr(XlsxFindChild(XlsxFindChild(NthChild(fills, 2), u"patternFill"), u"bgColor"), u"tint", u""), u"-0.25");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(XlsxFindChild(NthChild(fills, 3), u"patternFill"), u"bgColor"), u"tint", u""), u"0.5");
  const TXmlNode fonts = Section(doc, u"fonts");
  ASSERT_EQ(ChildCount(fonts), 4);
  EXPECT_EQ(XlsxAttr(XlsxFindChild(NthChild(fonts, 1), u"vertAlign"), u"val", u""), u"superscript");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(NthChild(fonts, 2), u"vertAlign"), u"val", u""), u"subscript");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(NthChild(fonts, 3), u"sz"), u"val", u""), u"10.5");
  const TXmlNode xfs = Section(doc, u"cellXfs");
  ASSERT_EQ(ChildCount(xfs), 13);
  const TXmlNode prot = NthChild(xfs, 7);
  EXPECT_EQ(XlsxAttr(prot, u"applyProtection", u""), u"1");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(prot, u"protection"), u"locked", u""), u"0");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(prot, u"protection"), u"hidden", u""), u"1");
  EXPECT_EQ(XlsxAttr(NthChild(xfs, 8), u"numFmtId", u""), u"10");
  EXPECT_EQ(XlsxAttr(NthChild(xfs, 9), u"numFmtId", u""), u"164");
  EXPECT_EQ(XlsxAttr(NthChild(xfs, 10), u"numFmtId", u""), u"164");
  EXPECT_EQ(XlsxAttr(NthChild(xfs, 11), u"numFmtId", u""), u"0");
  EXPECT_EQ(XlsxAttr(NthChild(xfs, 11), u"applyNumberFormat", u"none"), u"none");
  const TXmlNode numFmts = Section(doc, u"numFmts");
  ASSERT_EQ(ChildCount(numFmts), 1);
  EXPECT_EQ(XlsxAttr(NthChild(numFmts, 0), u"formatCode", u""), u"0.000");
}

TEST(XlsxStylesWriter, CellFormatTableGivesOneEntryPerDistinctFormat) {
  TCorvaniteStyleSheet sheet;
  TCellFormat bold = TCellFormat::Default();
  bold.Font.Bold = true;
  sheet.AddCellXf(bold);
  TXlsxCellXfTable table(sheet);
  EXPECT_EQ(table.IndexOf(TCellFormat::Default()), 0);
  EXPECT_EQ(table.IndexOf(bold), 1);
  TCellFormat red = bold;
  red.Font.Color = TColorRef::FromARGB(0xFFFF0000);
  EXPECT_EQ(table.IndexOf(red), 2);
  EXPECT_EQ(table.IndexOf(red), 2);
  TCellFormat margin = red;
  margin.Alignment.MarginLeftCm = 0.2;  // a field the part does not carry still counts
  EXPECT_EQ(table.IndexOf(margin), 3);
  EXPECT_EQ(table.Formats().size(), 4u);
}

}  // namespace
}  // namespace corvanite
