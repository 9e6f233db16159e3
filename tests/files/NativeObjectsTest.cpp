/*
 * Checks that sheet objects, pivots, connections and drawings survive the native JSON text, and
 * what the reader makes of absent or malformed members. The round-trip tests fill a workbook with
 * a Build function, save it to text, load that into a second workbook, compare the two and save
 * again to compare the texts. The reader tests feed handwritten JSON, often through LoadSheet, and
 * check defaults, conversions and skipped elements. A new member of the format needs a value in
 * the Build function and a line in the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"
#include "TestSupport.h"

using corvanite::test::SaveNativeText;

namespace corvanite {
namespace {

// The content comes from memory; objects.cvn is only the name handed to the loader.
void LoadObjectsText(TWorkbook& B, const std::string& AText) {
  std::istringstream in(AText);
  TCvnIO::LoadFromStream(B, in, u"objects.cvn");
}

// A workbook whose one sheet is loaded from the given sheet object members.
const TWorksheet& LoadSheet(TWorkbook& B, const std::string& AMembers) {
  // AMembers goes inside the sheet's own braces, so callers pass members without outer braces:
  // "tables":[{}] becomes {"sheets":[{"tables":[{}]}]}.
  LoadObjectsText(B, "{\"sheets\":[{" + AMembers + "}]}");
  // The reference belongs to B's current content. After another load into the same workbook the
  // tests fetch the sheet again instead of using an earlier reference.
  return *B.GetSheet(0);
}

// --- sheet objects built in code -----------------------------------------------

void BuildSheetObjects(TWorksheet& S) {
  // The quotes in this address and the line break in the comment below have to be escaped in JSON
  // and come back unescaped.
  S.SetHyperlink(3, 2, u"https://example.test/a?b=1&c=\"2\"");
  S.SetHyperlink(1, 10, u"#Sheet1!A1");
  S.Comments().SetComment(2, 5, u"Ann", u"Line one\nline two");
  S.Comments().SetComment(1, 1, u"", u"no author");

  // Ranges are given as start column, start row, end column, end row, so this one is A1:D20.
  S.AutoFilter().Enable(TCellRange::Create(1, 1, 4, 20));
  // One value is blank and one is outside ASCII; both have to come back as criteria of their own.
  S.AutoFilter().SetColumnValues(2, {u"x", u"", u"Ü"}, true);
  S.AutoFilter().SetColumnContains(4, u"part", false);

  auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange::Create(6, 1, 8, 12));
  // Differs from the name, so a reader that fills the display name from the name would be noticed.
  table->DisplayName = u"Sales_2024";
  table->HasTotalsRow = true;
  // The reader takes this flag and ShowRowStripes as true when they are absent, as
  // ReaderDefaultsAndSkips shows, so only false proves that they are stored.
  table->ShowAutoFilter = false;
  table->ShowRowStripes = false;
  table->ShowColumnStripes = true;
  table->StyleName = u"TableStyleMedium2";
  table->SetColumnNames({u"Region", u"Amount", u"Note"});
  S.Tables().Add(std::move(table));
  // The second table sets nothing beyond name and range, which covers the values that the
  // constructor gives.
  S.Tables().Add(std::make_unique<TSheetTable>(u"Bare", TCellRange::Create(10, 3, 10, 4)));

  TDataValidationRule list;
  list.Name = u"Choice";
  list.Ranges = {TCellRange::Create(2, 2, 2, 9), TCellRange::Create(5, 1, 5, 1)};
  list.PromptTitle = u"Pick";
  list.Prompt = u"One of the list";
  list.ShowInputMessage = true;
  list.ValidationType = dvtList;
  list.Operator_ = dvoLessEqual;
  list.Formula1 = u"\"a,b,c\"";
  list.Formula2 = u"=B1";
  // An absent allowBlank reads as true, so false has to be written out; the second rule covers
  // true.
  list.AllowBlank = false;
  list.ShowErrorMessage = true;
  list.ErrorTitle = u"Wrong";
  list.Error = u"Not in list";
  list.ErrorStyle = dvesInformation;
  S.Validations().AddRule(list);
  TDataValidationRule whole;
  whole.Ranges = {TCellRange::Create(3, 3, 3, 3)};
  whole.ValidationType = dvtWhole;
  whole.AllowBlank = true;
  S.Validations().AddRule(whole);

  TConditionalFormatRule filled;
  filled.Ranges = {TCellRange::Create(1, 1, 3, 3)};
  filled.Operator_ = cfoBetween;
  filled.Formula1 = u"1";
  filled.Formula2 = u"10";
  filled.StopIfTrue = true;
  filled.HasFill = true;
  // One end is an ARGB colour with alpha 0x80 and the other a theme colour, so a single fill takes
  // both kinds of colour through the text.
  filled.Fill = TCellFillInfo::Gradient(TColorRef::FromARGB(0x80112233u), TColorRef::FromTheme(3, 0.5), 30);
  filled.HasFontColor = true;
  filled.FontColor = TColorRef::FromARGB(0xFFFFFFFFu);  // the "not given" colour
  filled.HasBold = true;
  filled.Bold = true;
  S.ConditionalFormats().AddRule(filled);
  // This rule sets italic where the first sets bold, so exchanging the two flags would show.
  TConditionalFormatRule italic;
  italic.Ranges = {TCellRange::Create(4, 4, 4, 8)};
  italic.Operator_ = cfoEndsWith;
  italic.Formula1 = u"z";
  italic.HasItalic = true;
  italic.Italic = true;
  S.ConditionalFormats().AddRule(italic);

  TPageSetup& p = S.PageSetup();
  p.Orientation = poLandscape;
  // A paper size can bring its own measures, as the A4 case in PageSetupReading shows, so the size
  // is chosen before the custom inches.
  p.SetPaperSize(psCustom);
  p.SetPaperWidthInches(9.25);
  // In double arithmetic this sum is 0.30000000000000004, not 0.3. The comparison is exact, so the
  // writer must give enough digits, up to 17, to restore the same number.
  p.SetPaperHeightInches(0.1 + 0.2);
  p.ScalePercent = 85;
  p.FitToPage = true;
  p.FitToWidth = 2;
  p.FitToHeight = 0;
  p.FirstPageNumber = 7;
  p.BlackAndWhite = true;
  p.DraftQuality = true;
  p.MarginLeft = 1.1;
  p.MarginRight = 0.25;
  p.MarginTop = 2;
  p.MarginBottom = 0.5;
  p.MarginHeader = 0.2;
  p.MarginFooter = 0.45;
  p.CenterHorizontally = true;
  p.CenterVertically = true;
  // Header and footer leave different sections empty, the third here and the first below, so
  // sections that moved by one place would be noticed.
  p.Header = THeaderFooterSection{u"&L&\"Arial,Bold\"Left", u"&P of &N", u""};
  p.Footer = THeaderFooterSection{u"", u"&D", u"&F"};
  p.SetPrintArea(TCellRange::Create(2, 3, 9, 40));
  p.SetTitleRows(1, 2);
  p.SetTitleCols(1, 1);
  p.PrintGridlines = true;
  p.PrintHeadings = true;
  p.PageOrder = poOverThenDown;
  p.CommentsMode = pcmAtEnd;
  p.ErrorsMode = pemNA;
  p.AddRowBreak(12);
  p.AddRowBreak(30);
  p.AddColBreak(5);
}

// Doubles are compared exactly, since the text has to restore the same number. A new page setup
// member needs its own line here: comparing the saved texts cannot reveal a member that the writer
// leaves out, because it is absent from both.
void ExpectSamePageSetup(const TPageSetup& A, const TPageSetup& B) {
  EXPECT_EQ(A.Orientation, B.Orientation);
  EXPECT_EQ(A.PaperSize(), B.PaperSize());
  EXPECT_EQ(A.GetPaperWidthInches(), B.GetPaperWidthInches());
  EXPECT_EQ(A.GetPaperHeightInches(), B.GetPaperHeightInches());
  EXPECT_EQ(A.ScalePercent, B.ScalePercent);
  EXPECT_EQ(A.FitToPage, B.FitToPage);
  EXPECT_EQ(A.FitToWidth, B.FitToWidth);
  EXPECT_EQ(A.FitToHeight, B.FitToHeight);
  EXPECT_EQ(A.FirstPageNumber, B.FirstPageNumber);
  EXPECT_EQ(A.BlackAndWhite, B.BlackAndWhite);
  EXPECT_EQ(A.DraftQuality, B.DraftQuality);
  EXPECT_EQ(A.MarginLeft, B.MarginLeft);
  EXPECT_EQ(A.MarginRight, B.MarginRight);
  EXPECT_EQ(A.MarginTop, B.MarginTop);
  EXPECT_EQ(A.MarginBottom, B.MarginBottom);
  EXPECT_EQ(A.MarginHeader, B.MarginHeader);
  EXPECT_EQ(A.MarginFooter, B.MarginFooter);
  EXPECT_EQ(A.CenterHorizontally, B.CenterHorizontally);
  EXPECT_EQ(A.CenterVertically, B.CenterVertically);
  EXPECT_EQ(A.Header, B.Header);
  EXPECT_EQ(A.Footer, B.Footer);
  EXPECT_EQ(A.HasPrintArea(), B.HasPrintArea());
  EXPECT_EQ(A.PrintArea(), B.PrintArea());
  EXPECT_EQ(A.HasTitleRows(), B.HasTitleRows());
  EXPECT_EQ(A.TitleRows(), B.TitleRows());
  EXPECT_EQ(A.HasTitleCols(), B.HasTitleCols());
  EXPECT_EQ(A.TitleCols(), B.TitleCols());
  EXPECT_EQ(A.PrintGridlines, B.PrintGridlines);
  EXPECT_EQ(A.PrintHeadings, B.PrintHeadings);
  EXPECT_EQ(A.PageOrder, B.PageOrder);
  EXPECT_EQ(A.CommentsMode, B.CommentsMode);
  EXPECT_EQ(A.ErrorsMode, B.ErrorsMode);
  EXPECT_EQ(A.RowBreaks(), B.RowBreaks());
  EXPECT_EQ(A.ColBreaks(), B.ColBreaks());
}

// An ASSERT here returns from this function only: the remaining comparisons are skipped, but the
// calling test goes on with its own checks.
void ExpectSameSheetObjects(const TWorksheet& A, const TWorksheet& B) {
  EXPECT_EQ(A.Hyperlinks(), B.Hyperlinks());
  // Comparing the key lists first also finds comments that only B has; the loop below walks A's
  // keys alone.
  EXPECT_EQ(A.Comments().GetKeys(), B.Comments().GetKeys());
  for (const std::u16string& key : A.Comments().GetKeys()) {
    TCellComment ca, cb;
    ASSERT_TRUE(A.Comments().GetCommentByKey(key, ca));
    ASSERT_TRUE(B.Comments().GetCommentByKey(key, cb));
    EXPECT_EQ(ca.Author, cb.Author);
    EXPECT_EQ(ca.Text, cb.Text);
  }
  bool aa = false, ab = false;
  TCellRange ra, rb;
  std::vector<TAutoFilterColumn> ca, cb;
  A.AutoFilter().CopyState(aa, ra, ca);
  B.AutoFilter().CopyState(ab, rb, cb);
  EXPECT_EQ(aa, ab);
  EXPECT_EQ(ra, rb);
  EXPECT_EQ(ca, cb);

  // Equal counts have to be certain before the loop, which uses A's count to index both lists.
  ASSERT_EQ(A.Tables().Count(), B.Tables().Count());
  for (int32_t i = 0; i < A.Tables().Count(); ++i) {
    const TSheetTable& ta = *A.Tables().GetItem(i);
    const TSheetTable& tb = *B.Tables().GetItem(i);
    EXPECT_EQ(ta.Name, tb.Name);
    EXPECT_EQ(ta.DisplayName, tb.DisplayName);
    EXPECT_EQ(ta.Ref, tb.Ref);
    EXPECT_EQ(ta.HasHeaderRow, tb.HasHeaderRow);
    EXPECT_EQ(ta.HasTotalsRow, tb.HasTotalsRow);
    EXPECT_EQ(ta.ShowAutoFilter, tb.ShowAutoFilter);
    EXPECT_EQ(ta.ShowRowStripes, tb.ShowRowStripes);
    EXPECT_EQ(ta.ShowColumnStripes, tb.ShowColumnStripes);
    EXPECT_EQ(ta.StyleName, tb.StyleName);
    EXPECT_EQ(ta.ColumnNames(), tb.ColumnNames());
  }
  EXPECT_EQ(A.Validations().Rules(), B.Validations().Rules());
  ASSERT_EQ(A.ConditionalFormats().Count(), B.ConditionalFormats().Count());
  for (int32_t i = 0; i < A.ConditionalFormats().Count(); ++i) {
    const TConditionalFormatRule& fa = A.ConditionalFormats().Rules()[static_cast<size_t>(i)];
    const TConditionalFormatRule& fb = B.ConditionalFormats().Rules()[static_cast<size_t>(i)];
    EXPECT_EQ(fa.Ranges, fb.Ranges);
    EXPECT_EQ(fa.Operator_, fb.Operator_);
    EXPECT_EQ(fa.Formula1, fb.Formula1);
    EXPECT_EQ(fa.Formula2, fb.Formula2);
    EXPECT_EQ(fa.StopIfTrue, fb.StopIfTrue);
    EXPECT_EQ(fa.HasFill, fb.HasFill);
    EXPECT_TRUE(fa.Fill == fb.Fill);
    EXPECT_EQ(fa.HasFontColor, fb.HasFontColor);
    EXPECT_TRUE(fa.FontColor == fb.FontColor);
    EXPECT_EQ(fa.HasBold, fb.HasBold);
    EXPECT_EQ(fa.Bold, fb.Bold);
    EXPECT_EQ(fa.HasItalic, fb.HasItalic);
    EXPECT_EQ(fa.Italic, fb.Italic);
  }
  ExpectSamePageSetup(A.PageSetup(), B.PageSetup());
}

TEST(NativeSheetObjects, RoundTripKeepsEveryMember) {
  TWorkbook saved;
  BuildSheetObjects(*saved.GetSheet(0));
  const std::string text = SaveNativeText(saved);
  TWorkbook loaded;
  LoadObjectsText(loaded, text);
  ExpectSameSheetObjects(*saved.GetSheet(0), *loaded.GetSheet(0));
  // This value doubles as the mark for a colour that is not given, so the comparison alone is not
  // enough: the rule must still hold it, with HasFontColor saying that it counts.
  EXPECT_EQ(loaded.GetSheet(0)->ConditionalFormats().Rules()[0].FontColor.ARGB, 0xFFFFFFFFu);
  // A second save must repeat the first exactly, which also fixes the order of members and the
  // form of numbers.
  EXPECT_EQ(SaveNativeText(loaded), text);
  // The members come in their fixed order, the page setup last before the names.
  std::vector<size_t> at;
  // BuildSheetObjects merges no cells, yet "merges" has to be found before the others, so the key
  // is written even without merged cells.
  for (const char* key : {"\"merges\"", "\"hyperlinks\"", "\"comments\"", "\"autoFilter\"", "\"tables\"",
                          "\"validations\"", "\"conditionalFormats\"", "\"pageSetup\""})
    at.push_back(text.find(key));
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
}

TEST(NativeSheetObjects, EmptySheetWritesOnlyThePageSetup) {
  TWorkbook b;
  const std::string text = SaveNativeText(b);
  // The last three belong to the page setup: it is written for an empty sheet too, but without the
  // ranges that are not set.
  for (const char* key : {"hyperlinks", "comments", "autoFilter", "tables", "validations", "conditionalFormats",
                          "printArea", "titleRows", "titleCols"})
    EXPECT_EQ(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
  // Matching a run of members with their values also fixes their order and the starting values:
  // orientation 0, paper size 0 and a width of 8.5 inches.
  EXPECT_NE(text.find("\"pageSetup\":{\"orientation\":0,\"paperSize\":0,\"paperWidthInches\":8.5,"),
            std::string::npos);
  // An inactive filter with a range writes nothing either.
  b.GetSheet(0)->AutoFilter().Enable(TCellRange::Create(1, 1, 3, 3));
  b.GetSheet(0)->AutoFilter().Clear();
  EXPECT_EQ(SaveNativeText(b).find("autoFilter"), std::string::npos);
}

TEST(NativeSheetObjects, ReaderDefaultsAndSkips) {
  TWorkbook b;
  {
    // Only C3 survives. Column ZZZZ lies beyond the sheet, the value of B2 is not text, a0 has no
    // valid row, and the address for D4 is blank. Among the comments, A1 has no text, B1 is not an
    // object, and XFE is one past XFD, the last of 16,384 columns.
    const TWorksheet& s = LoadSheet(b, R"("hyperlinks":{"ZZZZ1":"x","B2":5,"C3":"ok","a0":"no","D4":""},)"
                                       R"("comments":{"A1":{},"B1":"text","XFE1":{"text":"t"},"C1":{"text":"t"}})");
    EXPECT_EQ(s.Hyperlinks(), (std::map<std::u16string, std::u16string>{{u"C3", u"ok"}}));
    EXPECT_EQ(s.Comments().GetKeys(), std::vector<std::u16string>{u"C1"});  // a blank text stores nothing
  }
  {
    // The 7 is skipped, so two tables remain. In the last reference the start row and end column
    // are absent and become 1, which gives columns 2 to 1 and rows 1 to 4 before the corners are
    // put in order.
    const TWorksheet& s = LoadSheet(b, R"("tables":[{},7,{"name":"T","ref":{"sc":2,"er":4}}])");
    ASSERT_EQ(s.Tables().Count(), 2);
    EXPECT_EQ(s.Tables().GetItem(0)->Name, u"Table1");
    EXPECT_EQ(s.Tables().GetItem(0)->DisplayName, u"Table1");
    EXPECT_EQ(s.Tables().GetItem(0)->Ref, TCellRange::Create(1, 1, 1, 1));
    EXPECT_TRUE(s.Tables().GetItem(0)->HasHeaderRow);
    EXPECT_TRUE(s.Tables().GetItem(0)->ShowAutoFilter);
    EXPECT_TRUE(s.Tables().GetItem(0)->ShowRowStripes);
    EXPECT_EQ(s.Tables().GetItem(1)->DisplayName, u"T");
    EXPECT_EQ(s.Tables().GetItem(1)->Ref, TCellRange::Create(1, 1, 2, 4));  // the table normalises it
    LoadSheet(b, R"("tables":[{},null,{}])");
    // A default name counts places in the array, not tables kept: null is skipped but uses up
    // number 2, so the second table is Table3.
    EXPECT_EQ(b.GetSheet(0)->Tables().GetItem(1)->Name, u"Table3");
  }
  {
    const TWorksheet& s = LoadSheet(b, R"("validations":[null,{}],)"
                                       R"("conditionalFormats":[{"hasFill":false,"fill":{"pattern":1},)"
                                       R"("hasFontColor":false,"fontColor":{"argb":255}},{"hasFill":true},3])");
    // Unlike in the tables, an element that is not an object still yields an entry. Null gives a
    // rule with AllowBlank false, while {} gets the reader's default, true; the 3 among the
    // conditional formats also counts.
    ASSERT_EQ(s.Validations().Count(), 2);
    EXPECT_TRUE(s.Validations().Rules()[0] == TDataValidationRule{});  // all-zero, no ranges
    EXPECT_FALSE(s.Validations().Rules()[0].AllowBlank);
    EXPECT_TRUE(s.Validations().Rules()[1].AllowBlank);
    ASSERT_EQ(s.ConditionalFormats().Count(), 3);
    // The flag decides: with hasFill false the given fill is ignored, and the font colour
    // likewise. With hasFill true and no fill, the next rule keeps the flag and has an empty fill.
    EXPECT_TRUE(s.ConditionalFormats().Rules()[0].Fill == TCellFillInfo::None());
    EXPECT_TRUE(s.ConditionalFormats().Rules()[0].FontColor == TColorRef{});
    EXPECT_TRUE(s.ConditionalFormats().Rules()[1].HasFill);
    EXPECT_TRUE(s.ConditionalFormats().Rules()[1].Fill == TCellFillInfo::None());
  }
}

TEST(NativeSheetObjects, InactiveFilterKeepsTheRangeAndDropsCriteria) {
  TWorkbook b;
  // Three kinds of element: a full one, a number instead of an object, and one without a column.
  const std::string columns = R"("columns":[{"col":2,"values":["a"]},5,{"contains":"x"}])";
  const TWorksheet& s =
      LoadSheet(b, R"("autoFilter":{"active":false,"range":{"sc":3,"sr":3,"ec":5,"er":9},)" + columns + "}");
  bool active = true;
  TCellRange range;
  std::vector<TAutoFilterColumn> criteria;
  s.AutoFilter().CopyState(active, range, criteria);
  EXPECT_FALSE(active);
  EXPECT_EQ(range, TCellRange::Create(1, 1, 1, 1));  // the new sheet's range
  EXPECT_TRUE(criteria.empty());

  // The same members with an active filter are now used. The criteria come back ordered by column,
  // not as written: the element without "col" takes column 1 and so precedes the one for column 2,
  // which stood first.
  LoadSheet(b, R"("autoFilter":{"active":true,"range":{"sc":3,"sr":3,"ec":5,"er":9},)" + columns + "}");
  b.GetSheet(0)->AutoFilter().CopyState(active, range, criteria);
  EXPECT_TRUE(active);
  EXPECT_EQ(range, TCellRange::Create(3, 3, 5, 9));
  ASSERT_EQ(criteria.size(), 2u);  // the non-object element is column 0 without a criterion
  EXPECT_EQ(criteria[0].Col, 1);   // "col" defaults to 1
  EXPECT_EQ(criteria[0].Contains, u"x");
  EXPECT_EQ(criteria[1].Col, 2);
  EXPECT_EQ(criteria[1].Values, std::vector<std::u16string>{u"a"});
}

TEST(NativeSheetObjects, PageSetupReading) {
  struct TCase {
    const char* Members;
    double Width, Height;
  } cases[] = {
      {R"("paperSize":8)", 8.27, 11.69},  // A4 from the model
      {R"("paperSize":15,"paperWidthInches":3.5,"paperHeightInches":"4")", 3.5, 4},
  };
  TWorkbook b;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Members);
    const TPageSetup& p = LoadSheet(b, std::string("\"pageSetup\":{") + c.Members + "}").PageSetup();
    // A4 measures 210 by 297 mm, or about 8.268 by 11.693 inches, so the two-decimal figures need
    // a tolerance. In the second case the height is given as the text "4" and is read as a number.
    EXPECT_NEAR(p.GetPaperWidthInches(), c.Width, 0.01);
    EXPECT_NEAR(p.GetPaperHeightInches(), c.Height, 0.01);
  }
  const TPageSetup& p = LoadSheet(b, R"("pageSetup":{"hasPrintArea":true,"printArea":{"sc":4,"sr":9,"ec":2,"er":3},)"
                                     R"("hasTitleRows":false,"titleRows":{"sr":2,"er":3},"hasTitleCols":true,)"
                                     R"("header":{"center":"&P"},"footer":7,"rowBreaks":[12,5,12],"colBreaks":"x"})")
                            .PageSetup();
  EXPECT_TRUE(p.HasPrintArea());
  // The corners were given the wrong way round, column 4 to 2 and row 9 to 3, and are put in
  // order.
  EXPECT_EQ(p.PrintArea(), TCellRange::Create(2, 3, 4, 9));
  // The flag wins over the range: rows 2 to 3 are given, but hasTitleRows is false.
  EXPECT_FALSE(p.HasTitleRows());
  EXPECT_TRUE(p.HasTitleCols());  // a missing range is A1:A1, so column 1
  EXPECT_EQ(p.TitleCols().StartCol, 1);
  EXPECT_EQ(p.Header, (THeaderFooterSection{u"", u"&P", u""}));
  // A footer that is a number counts as absent and leaves the three sections empty.
  EXPECT_EQ(p.Footer, THeaderFooterSection{});
  // Members that are absent keep the page setup's starting values, here 0.75 inches and 100
  // percent.
  EXPECT_EQ(p.MarginTop, 0.75);
  EXPECT_EQ(p.ScalePercent, 100);
  // The page setup keeps its breaks ascending and unique.
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{5, 12}));
  // A text where a list belongs gives no breaks and does not stop the load.
  EXPECT_TRUE(p.ColBreaks().empty());
}

// --- pivots, slicers and connections -------------------------------------------

void BuildPivots(TWorkbook& B) {
  // The ids 4 and 9 have a gap, so renumbering by position would show. The pivot table and the
  // slicer below refer to this cache by its id 4, not by its place in the list.
  auto cache = std::make_unique<TPivotCache>(4);
  cache->SourceKind = pcsMultiConsolidation;
  cache->SourceSheet = u"Data Sheet";
  cache->SourceRange = TCellRange::Create(1, 2, 5, 40);
  cache->MultiRanges = {u"Data!A1:B4", u"'Other'!C1:D9"};
  // The third name is blank and must keep its place, because fields are referred to by index.
  cache->SetFieldNames({u"Region", u"Amount", u""});
  B.PivotCaches().Add(std::move(cache));
  auto olap = std::make_unique<TPivotCache>(9);
  olap->SourceKind = pcsOlap;
  // Refers to the connection by its id, the same "Sales" that the connection below is created
  // with.
  olap->ConnectionId = u"Sales";
  B.PivotCaches().Add(std::move(olap));
  auto connection = std::make_unique<TOlapConnection>(u"Sales");
  connection->Provider = u"msolap";
  connection->ConnectionString = u"Data Source=127.0.0.1;User ID=u;Password=p;";
  connection->Catalog = u"Adventure";
  connection->Cube = u"Sales Cube";
  B.Connections().Add(std::move(connection));

  TWorksheet& s = *B.GetSheet(0);
  auto pivot = std::make_unique<TPivotTable>(u"PT1", 4, TCellAddress::Create(8, 3));
  pivot->RowGrandTotals = false;
  pivot->LayoutForm = plfTabular;
  pivot->StyleName = u"PivotStyleLight16";
  // The reader's default is 1, so 2 shows that the count is stored; RowGrandTotals is likewise set
  // against its default of true.
  pivot->HeaderRowCount = 2;
  TPivotFieldRef value = TPivotFieldRef::Create(1, pfrValue, paAverage);
  value.ShowAs = psaPercentOfRow;
  value.CustomName = u"Average of Amount";
  value.NumberFormat = u"0.0%";
  // This field gets no number format, while the value field has one; the round-trip test checks
  // that no empty format reaches the text.
  pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  pivot->AddField(value);
  s.PivotTables().Add(std::move(pivot));
  auto slicer = std::make_unique<TSheetSlicer>(u"Region", skTimeline, 4, 0, TCellAddress::Create(12, 2));
  slicer->WidthCols = 4;
  slicer->HeightRows = 10;
  slicer->TimelineLevel = stlQuarters;
  // A blank item can be selected too and has to stay in the list beside the named one.
  slicer->SetSelected({u"North", u""});
  slicer->PivotNames = {u"PT1"};
  s.Slicers().Add(std::move(slicer));
}

TEST(NativePivots, RoundTripKeepsEveryMember) {
  TWorkbook saved;
  BuildPivots(saved);
  const std::string text = SaveNativeText(saved);
  TWorkbook loaded;
  LoadObjectsText(loaded, text);

  ASSERT_EQ(loaded.PivotCaches().Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TPivotCache& a = *saved.PivotCaches().GetItem(i);
    const TPivotCache& b = *loaded.PivotCaches().GetItem(i);
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.SourceKind, b.SourceKind);
    EXPECT_EQ(a.SourceSheet, b.SourceSheet);
    EXPECT_EQ(a.SourceRange, b.SourceRange);
    EXPECT_EQ(a.ConnectionId, b.ConnectionId);
    EXPECT_EQ(a.FieldNames(), b.FieldNames());
    EXPECT_EQ(a.MultiRanges, b.MultiRanges);
  }
  // If the next free id differed after loading, a cache added later could be numbered differently
  // from one added to the original.
  EXPECT_EQ(loaded.PivotCaches().NextId(), saved.PivotCaches().NextId());
  ASSERT_EQ(loaded.Connections().Count(), 1);
  const TOlapConnection& c = *loaded.Connections().GetItem(0);
  EXPECT_EQ(c.Id, u"Sales");
  EXPECT_EQ(c.Provider, u"msolap");
  EXPECT_EQ(c.ConnectionString, u"Data Source=127.0.0.1;User ID=u;Password=p;");  // as stored
  EXPECT_EQ(c.Catalog, u"Adventure");
  EXPECT_EQ(c.Cube, u"Sales Cube");

  const TWorksheet& s = *loaded.GetSheet(0);
  ASSERT_EQ(s.PivotTables().Count(), 1);
  const TPivotTable& pa = *saved.GetSheet(0)->PivotTables().GetItem(0);
  const TPivotTable& pb = *s.PivotTables().GetItem(0);
  EXPECT_EQ(pa.Name, pb.Name);
  EXPECT_EQ(pa.CacheId, pb.CacheId);
  EXPECT_EQ(pa.Dest, pb.Dest);
  EXPECT_EQ(pa.RowGrandTotals, pb.RowGrandTotals);
  EXPECT_EQ(pa.ColGrandTotals, pb.ColGrandTotals);
  EXPECT_EQ(pa.LayoutForm, pb.LayoutForm);
  EXPECT_EQ(pa.StyleName, pb.StyleName);
  EXPECT_EQ(pa.HeaderRowCount, pb.HeaderRowCount);
  // Checked on the loaded table before the loop indexes both field lists.
  ASSERT_EQ(pb.Fields().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pa.Fields()[i].CacheFieldIndex, pb.Fields()[i].CacheFieldIndex);
    EXPECT_EQ(pa.Fields()[i].Role, pb.Fields()[i].Role);
    EXPECT_EQ(pa.Fields()[i].Agg, pb.Fields()[i].Agg);
    EXPECT_EQ(pa.Fields()[i].ShowAs, pb.Fields()[i].ShowAs);
    EXPECT_EQ(pa.Fields()[i].CustomName, pb.Fields()[i].CustomName);
    EXPECT_EQ(pa.Fields()[i].NumberFormat, pb.Fields()[i].NumberFormat);
  }
  ASSERT_EQ(s.Slicers().Count(), 1);
  const TSheetSlicer& sa = *saved.GetSheet(0)->Slicers().GetItem(0);
  const TSheetSlicer& sb = *s.Slicers().GetItem(0);
  EXPECT_EQ(sa.Name, sb.Name);
  EXPECT_EQ(sa.Kind, sb.Kind);
  EXPECT_EQ(sa.CacheId, sb.CacheId);
  EXPECT_EQ(sa.FieldIndex, sb.FieldIndex);
  EXPECT_EQ(sa.Anchor, sb.Anchor);
  EXPECT_EQ(sa.WidthCols, sb.WidthCols);
  EXPECT_EQ(sa.HeightRows, sb.HeightRows);
  EXPECT_EQ(sa.TimelineLevel, sb.TimelineLevel);
  EXPECT_EQ(sa.Selected(), sb.Selected());
  EXPECT_EQ(sa.PivotNames, sb.PivotNames);

  // Covers order and form as well as values: what was loaded must be written exactly as it was the
  // first time.
  EXPECT_EQ(SaveNativeText(loaded), text);
  // The caches and connections sit between the names and the sheets, pivot
  // tables and slicers between the tables and the validations.
  EXPECT_LT(text.find("\"namedFormulas\""), text.find("\"pivotCaches\""));
  EXPECT_LT(text.find("\"pivotCaches\""), text.find("\"connections\""));
  EXPECT_LT(text.find("\"connections\""), text.find("\"sheets\""));
  EXPECT_LT(text.find("\"pivotTables\""), text.find("\"slicers\""));
  EXPECT_LT(text.find("\"slicers\""), text.find("\"pageSetup\""));
  // An empty number format is left out.
  EXPECT_EQ(text.find("\"numberFormat\":\"\""), std::string::npos);

  TWorkbook empty;
  const std::string none = SaveNativeText(empty);
  for (const char* key : {"pivotCaches", "connections", "pivotTables", "slicers"})
    EXPECT_EQ(none.find(key), std::string::npos) << key;
}

TEST(NativePivots, ReaderDefaults) {
  TWorkbook b;
  LoadObjectsText(b, R"({"pivotCaches":[{},{},{"id":7,"multiRanges":"x"},5],"connections":[3,{}],)"
              R"("sheets":[{"pivotTables":[{},{},{"dest":"nowhere","fields":[{},2,{"field":3,"role":4}]}],)"
              R"("slicers":[{},{"selected":["a",2,null],"pivotNames":[true]}]}]})");
  // The 5 is skipped. The first two caches have no id and are numbered 1 and 2 by position, while
  // the third keeps its 7; a text for multiRanges gives an empty list.
  ASSERT_EQ(b.PivotCaches().Count(), 3);
  EXPECT_EQ(b.PivotCaches().GetItem(0)->Id, 1);
  EXPECT_EQ(b.PivotCaches().GetItem(1)->Id, 2);
  EXPECT_EQ(b.PivotCaches().GetItem(0)->SourceRange, TCellRange::Create(1, 1, 1, 1));
  EXPECT_TRUE(b.PivotCaches().GetItem(2)->MultiRanges.empty());
  // The next id is one above the highest in use, 7 + 1, not the number of caches plus one, which
  // would be 4.
  EXPECT_EQ(b.PivotCaches().NextId(), 8);
  ASSERT_EQ(b.Connections().Count(), 1);
  // The 3 before it is skipped but still counts as a place, so the first connection kept is named
  // Conn2.
  EXPECT_EQ(b.Connections().GetItem(0)->Id, u"Conn2");
  EXPECT_EQ(b.Connections().GetItem(0)->Provider, u"mock");

  const TWorksheet& s = *b.GetSheet(0);
  ASSERT_EQ(s.PivotTables().Count(), 3);
  const TPivotTable& first = *s.PivotTables().GetItem(0);
  EXPECT_EQ(first.Name, u"Pivot1");
  EXPECT_EQ(first.CacheId, 1);
  EXPECT_EQ(first.Dest, TCellAddress::Create(1, 1));
  EXPECT_EQ(first.StyleName, u"PivotStyleMedium2");
  EXPECT_EQ(first.HeaderRowCount, 1);
  EXPECT_TRUE(first.RowGrandTotals && first.ColGrandTotals);
  const TPivotTable& third = *s.PivotTables().GetItem(2);
  EXPECT_EQ(third.Name, u"Pivot3");
  // A destination that cannot be read as a cell gives an empty address, whereas an absent one, as
  // in the first pivot table, gives A1.
  EXPECT_EQ(third.Dest, TCellAddress{});
  // The number between the two objects is dropped and leaves no gap, so the field given third is
  // at index 1.
  ASSERT_EQ(third.Fields().size(), 2u);
  EXPECT_EQ(third.Fields()[1].CacheFieldIndex, 3);
  EXPECT_EQ(third.Fields()[1].Role, pfrValue);

  ASSERT_EQ(s.Slicers().Count(), 2);
  // Both slicers get the same default name; unlike tables and pivot tables they are not numbered.
  EXPECT_EQ(s.Slicers().GetItem(0)->Name, u"Slicer");
  EXPECT_EQ(s.Slicers().GetItem(1)->Name, u"Slicer");
  EXPECT_TRUE(s.Slicers().GetItem(0)->Selected().empty());
  EXPECT_TRUE(s.Slicers().GetItem(0)->PivotNames.empty());
  EXPECT_EQ(s.Slicers().GetItem(0)->WidthCols, 3);
  EXPECT_EQ(s.Slicers().GetItem(0)->HeightRows, 8);
  EXPECT_EQ(s.Slicers().GetItem(0)->TimelineLevel, stlMonths);
  // Plain values are turned into text, so 2 becomes "2" and true becomes "true", while null is
  // left out.
  EXPECT_EQ(s.Slicers().GetItem(1)->Selected(), (std::vector<std::u16string>{u"a", u"2"}));
  EXPECT_EQ(s.Slicers().GetItem(1)->PivotNames, std::vector<std::u16string>{u"true"});
}

// --- drawings, chart members and the drawing bag --------------------------------

std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> bytes;
  // 7 is odd, so i * 7 modulo 256 passes through all 256 byte values in each run of 256. The
  // length, 3 * 256 + 1 = 769, leaves one byte over after groups of three, so the base64 form
  // needs padding.
  for (int i = 0; i < 256 * 3 + 1; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

// Takes exactly the characters of the text, with no terminating zero.
std::vector<uint8_t> Bytes(std::string_view AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// The order matters to the round-trip test, which expects the chart at index 1, between the
// picture and the shape.
void BuildDrawings(TWorksheet& S) {
  auto picture = std::make_unique<TSheetDrawing>();
  picture->Kind = sdkPicture;
  picture->Name = u"Logo";
  picture->Hidden = true;
  picture->ZOrder = 3;
  picture->Anchor.Kind = dakOneCell;
  picture->Anchor.FromCol = 2;
  // Negative and beyond 32 bits, whose lowest value is -2,147,483,648, so the offset has to stay a
  // 64-bit number on the way out and back.
  picture->Anchor.FromRowOffEmu = -12345678901LL;
  picture->Anchor.ExtCxEmu = 5 * kEmuPerInch;
  // The bytes are not a real JPEG, so the content type can come back only from its own member, not
  // from looking at the image.
  picture->SetImage(AllByteValues(), u"image/jpeg");
  picture->ImageOpacity = 128;
  picture->SetInkMl(Bytes("<ink/>"));
  picture->InkTipWidthCm = 0.035;
  S.Drawings().Add(std::move(picture));

  auto chart = std::make_unique<TSheetDrawing>();
  chart->Kind = sdkChart;
  chart->ChartType = sctCombo;
  chart->Title = u"Sales";
  chart->LegendPos = clpTopRight;
  chart->ChartPalette = {0x00FF0000u, 0xFFFFFFFFu};
  chart->ChartAreaFill = TSheetChartFill::Solid(0x00123456u);
  chart->ChartAreaFill.Pattern = scfpDiagCross;
  chart->PlotAreaLine = TSheetChartStroke{cpmSolid, 0x00ABCDEFu, 1.75f};
  chart->ChartTitleFont.Assigned = true;
  chart->ChartTitleFont.Name = u"Arial";
  chart->ChartTitleFont.SizePt = 14.5f;
  // The mark for a colour that is not set must itself survive; the round-trip test checks it again
  // by name.
  chart->ChartTitleFont.Color = kChartColorUnset;
  chart->ChartTitleFont.Outline = TSheetChartStroke{cpmNone, 7, 0.25f};
  // The runs join to the title, "Sa" and "les". The first carries a full font and the second a
  // default one, so both forms are written in one list.
  chart->ChartTitleRuns = {TSheetChartTextRun{u"Sa", chart->ChartTitleFont}, TSheetChartTextRun{u"les", {}}};
  chart->ChartValueAxis.HasMin = true;
  chart->ChartValueAxis.MinVal = -2.5;
  chart->ChartValueAxis.NumFmt = u"0.0%";
  chart->ChartValueAxis.Font.Color = kChartColorUnset;
  chart->ChartValueAxis.Layout.HasX = true;
  chart->ChartValueAxis.Layout.X = 0.1 + 0.2;
  chart->ChartCatAxis.AxPos = u"b";
  chart->ChartCatAxis.MajorTickMark = ctmCross;
  chart->TitleLayout.Target = cltInner;
  chart->PlotLabels.ShowVal = true;
  TSheetChartSeries series;
  series.Title = u"North";
  series.Categories = {u"Q1", u"Q2"};
  series.Values = {1.5, -0.1};
  series.XValues = {1, 2};
  series.Sizes = {3};
  series.PointColors = {0xFFFFFFFFu, 0x0000FF00u};
  series.Labels.ShowPercent = true;
  series.PlotKind = sctLine;
  series.ValuesFormula = u"Data!$B$2:$B$3";
  series.Style.Fill = TSheetChartFill::Solid(0x00010203u);
  series.Style.Marker = cmsTriangle;
  series.Style.MarkerSizePt = 7.5f;
  // The lists for single points have their own lengths, two fills and one stroke here, and must
  // not be stretched to match each other.
  series.Style.PointFills = {TSheetChartFill::Solid(5), TSheetChartFill{}};
  series.Style.PointStrokes = {TSheetChartStroke{cpmSolid, 9, 2}};
  series.AxisGroup = 1;
  series.TrendlineType = u"linear";
  // A default series follows the filled one, so a member that leaked from one element into the
  // next would be noticed. The subplots below are built in the same way.
  chart->SetSeries({series, TSheetChartSeries{}});
  TSheetChartSubplot bars;
  bars.ChartType = sctColumn;
  bars.Series = {series};
  bars.GapWidth = 80;
  bars.Grouping = cgrpPercentStacked;
  chart->SetSubplots({bars, TSheetChartSubplot{}});
  chart->ChartStyleXml = Bytes("<cs:chartStyle/>");
  chart->ChartColorsXml = Bytes("<cs:colorStyle/>");
  // Comes after the chart's other members are set. The round-trip test takes a non-empty result as
  // the sign that this XML still matches its chart, so the chart is not changed after this call.
  // The CR LF inside has to survive as bytes.
  chart->SetChartSpaceXml(Bytes("<c:chartSpace>\r\n</c:chartSpace>"));
  S.Drawings().Add(std::move(chart));

  auto shape = std::make_unique<TSheetDrawing>();
  shape->Kind = sdkShape;
  shape->PresetGeom = u"roundRect";
  shape->FillColor = 0xFFFFFFFFu;
  // 2 to the power 40 does not fit in 32 bits; the LL suffix makes the shift itself a 64-bit one.
  shape->LineWidthEmu = 1LL << 40;
  shape->Text = u"Note\nline";
  shape->TextSize = 10.5f;
  shape->TextInsetTopEmu = 0;
  shape->GeomAdj1 = 16667;
  S.Drawings().Add(std::move(shape));

  // The bag holds whole package parts as bytes under their paths, apart from the drawings above;
  // the text and binary parts both have to return unchanged.
  TSheetDrawingBag& bag = S.Drawings().Bag();
  bag.SetSheetRelId(u"rId3");
  bag.SetDrawingPart(u"xl/drawings/drawing1.xml", Bytes("<xdr:wsDr/>"));
  bag.SetDrawingRels(u"xl/drawings/_rels/drawing1.xml.rels", Bytes("<Relationships/>"));
  bag.AddPart(u"xl/media/image1.png", AllByteValues());
  bag.AddPart(u"xl/charts/chart1.xml", Bytes("<c:chartSpace/>"));
}

TEST(NativeDrawings, RoundTripKeepsEveryMember) {
  TWorkbook saved;
  BuildDrawings(*saved.GetSheet(0));
  const std::string text = SaveNativeText(saved);
  TWorkbook loaded;
  LoadObjectsText(loaded, text);
  const TSheetDrawingList& a = saved.GetSheet(0)->Drawings();
  const TSheetDrawingList& b = loaded.GetSheet(0)->Drawings();
  ASSERT_EQ(b.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TSheetDrawing& da = *a.GetItem(i);
    const TSheetDrawing& db = *b.GetItem(i);
    EXPECT_EQ(da.Kind, db.Kind);
    EXPECT_EQ(da.Anchor, db.Anchor);
    EXPECT_EQ(da.ImageBytes(), db.ImageBytes());  // byte for byte
    EXPECT_EQ(da.ContentType(), db.ContentType());
    EXPECT_EQ(da.ImageOpacity, db.ImageOpacity);
    EXPECT_EQ(da.InkMlBytes(), db.InkMlBytes());
    EXPECT_TRUE(da.Series() == db.Series());
    EXPECT_TRUE(da.Subplots() == db.Subplots());
    EXPECT_TRUE(da.ChartValueAxis == db.ChartValueAxis);
    EXPECT_TRUE(da.ChartCatAxis == db.ChartCatAxis);
    // BuildDrawings leaves the second value axis alone, so this compares an axis with its starting
    // values.
    EXPECT_TRUE(da.ChartValueAxis2 == db.ChartValueAxis2);
    EXPECT_TRUE(da.ChartTitleFont == db.ChartTitleFont);
    EXPECT_TRUE(da.ChartTitleRuns == db.ChartTitleRuns);
    EXPECT_TRUE(da.ChartAreaFill == db.ChartAreaFill);
    EXPECT_TRUE(da.PlotAreaLine == db.PlotAreaLine);
    EXPECT_TRUE(da.TitleLayout == db.TitleLayout);
    EXPECT_TRUE(da.PlotLabels == db.PlotLabels);
    EXPECT_EQ(da.ChartPalette, db.ChartPalette);
    EXPECT_EQ(da.ChartSpaceXml(), db.ChartSpaceXml());
    EXPECT_EQ(da.ChartStyleXml, db.ChartStyleXml);
    EXPECT_EQ(da.ChartColorsXml, db.ChartColorsXml);
    EXPECT_EQ(da.FillColor, db.FillColor);
    EXPECT_EQ(da.LineWidthEmu, db.LineWidthEmu);
    EXPECT_EQ(da.Text, db.Text);
    EXPECT_EQ(da.TextSize, db.TextSize);
  }
  EXPECT_FALSE(b.GetItem(1)->ChartSpaceXml().empty());  // the kept chart part still matches its chart
  EXPECT_EQ(b.GetItem(1)->ChartTitleFont.Color, kChartColorUnset);
  EXPECT_EQ(b.Bag().SheetRelId(), u"rId3");
  EXPECT_EQ(b.Bag().DrawingPartPath(), a.Bag().DrawingPartPath());
  EXPECT_EQ(b.Bag().DrawingXml(), a.Bag().DrawingXml());
  EXPECT_EQ(b.Bag().DrawingRelsPath(), a.Bag().DrawingRelsPath());
  EXPECT_EQ(b.Bag().DrawingRelsXml(), a.Bag().DrawingRelsXml());
  EXPECT_EQ(b.Bag().Parts(), a.Bag().Parts());
  // Every member is written, so equal text means every member came back.
  EXPECT_EQ(SaveNativeText(loaded), text);

  TWorkbook empty;
  const std::string none = SaveNativeText(empty);
  EXPECT_EQ(none.find("\"drawings\""), std::string::npos);
  EXPECT_EQ(none.find("\"drawingBag\""), std::string::npos);
}

TEST(NativeDrawings, ChartMemberProbes) {
  TWorkbook b;
  const TWorksheet& s = LoadSheet(
      b, R"("drawings":[{"valueAxis":{},"catAxis":{"minVal":3},)"
         R"("chartAreaFill":{"alpha":300,"color":4294967296,"backColor":4294967295},)"
         R"("titleFont":{"color":4294967295},"legendFont":{"color":"x"},"fillColor":-5,)"
         R"("series":[{"values":[1.5,2,"abc","2,5"],"pointColors":[4294967295,4294967296,-1,"7"]}],)"
         R"("subplots":[{},true],"titleRuns":[5,{"text":"t"}],"anchor":{"fromColOffEmu":2.9,"toRow":-1}},)"
         R"({"imageBase64":"iVBORw0KGgo=","contentType":null},{"imageBase64":"","contentType":"image/gif"},7])");
  // The 7 at the end is not an object but still makes a drawing with starting values, which is
  // checked last.
  ASSERT_EQ(s.Drawings().Count(), 4);
  const TSheetDrawing& d = *s.Drawings().GetItem(0);
  TSheetChartAxisInfo zero;
  // Begins with a constructed axis and changes the three members for which the reader gives
  // something else when the axis is {}.
  zero.MajorTickMark = ctmOut;
  zero.Font.Color = zero.TitleFont.Color = 0;  // a missing font is all zero
  EXPECT_TRUE(d.ChartValueAxis == zero);  // {}: tick marks outside, all else zero
  EXPECT_EQ(d.ChartCatAxis.MinVal, 3);
  EXPECT_TRUE(d.ChartValueAxis2 == DefaultChartAxis());  // missing: as the drawing made it
  // Only the low eight bits are kept: 300 - 256 = 44.
  EXPECT_EQ(d.ChartAreaFill.Alpha, 44);
  // 4294967296 is 2 to the power 32, one more than 32 bits can hold, and becomes 0. The back
  // colour below is one less, the largest that fits, and is kept.
  EXPECT_EQ(d.ChartAreaFill.Color, 0u);
  EXPECT_EQ(d.ChartAreaFill.BackColor, 0xFFFFFFFFu);
  EXPECT_EQ(d.ChartTitleFont.Color, 0xFFFFFFFFu);
  EXPECT_EQ(d.ChartLegendFont.Color, 0u);
  // The fallback depends on the member: a bad fill colour returns to the shape's default, while a
  // bad colour in the fonts or points below becomes 0.
  EXPECT_EQ(d.FillColor, 0xFFFFFFu);  // not an unsigned number: the default
  ASSERT_EQ(d.Series().size(), 1u);
  // Text that is not a number, including one with a decimal comma, becomes 0 instead of being
  // dropped, so later values keep their places.
  EXPECT_EQ(d.Series()[0].Values, (std::vector<double>{1.5, 2, 0, 0}));
  // The value too large for 32 bits and the negative one both become 0, while the text "7" is
  // accepted as a number.
  EXPECT_EQ(d.Series()[0].PointColors, (std::vector<uint32_t>{0xFFFFFFFFu, 0, 0, 7}));
  ASSERT_EQ(d.Subplots().size(), 2u);
  EXPECT_EQ(d.Subplots()[0].GapWidth, 150);
  // An element that is not an object gives a default subplot, so the number of subplots is kept.
  EXPECT_TRUE(d.Subplots()[1] == TSheetChartSubplot{});
  ASSERT_EQ(d.ChartTitleRuns.size(), 2u);
  // The 5 becomes a run without text, which keeps the next run at index 1.
  EXPECT_TRUE(d.ChartTitleRuns[0].Text.empty());
  EXPECT_EQ(d.ChartTitleRuns[0].Font.Color, 0u);
  EXPECT_EQ(d.ChartTitleRuns[1].Text, u"t");
  // The fraction is cut off, not rounded: 2.9 gives 2.
  EXPECT_EQ(d.Anchor.FromColOffEmu, 2);
  EXPECT_EQ(d.Anchor.FromCol, 1);
  // A negative row is taken as it stands, whereas the absent column above becomes 1.
  EXPECT_EQ(d.Anchor.ToRow, -1);

  // With image bytes and a null content type the type is image/png. In the next drawing the image
  // is empty, and its given type is dropped with it.
  EXPECT_EQ(s.Drawings().GetItem(1)->ContentType(), u"image/png");
  EXPECT_EQ(s.Drawings().GetItem(1)->ImageBytes().size(), 8u);
  EXPECT_TRUE(s.Drawings().GetItem(2)->ImageBytes().empty());
  EXPECT_TRUE(s.Drawings().GetItem(2)->ContentType().empty());
  const TSheetDrawing& fresh = *s.Drawings().GetItem(3);
  EXPECT_EQ(fresh.Kind, sdkUnknown);
  EXPECT_TRUE(fresh.Anchor == TDrawingAnchor::Empty());
  EXPECT_EQ(fresh.GapWidth, 150);
}

TEST(NativeDrawings, MissingPointsAreStoredEmpty) {
  TWorkbook saved;
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Kind = sdkChart;
  TSheetChartSeries series;
  // NaN marks a point without a value. JSON has no NaN, so the writer puts null in its place.
  series.Values = {1, std::numeric_limits<double>::quiet_NaN(), 3};
  chart->SetSeries({series});
  saved.GetSheet(0)->Drawings().Add(std::move(chart));
  const std::string text = SaveNativeText(saved);
  EXPECT_NE(text.find("[1,null,3]"), std::string::npos) << text;
  TWorkbook loaded;
  LoadObjectsText(loaded, text);
  ASSERT_EQ(loaded.GetSheet(0)->Drawings().Count(), 1);
  const std::vector<double>& values = loaded.GetSheet(0)->Drawings().GetItem(0)->Series()[0].Values;
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], 1);
  // NaN never equals itself, so comparing the whole vectors would fail even after a correct load;
  // the values are checked one at a time.
  EXPECT_TRUE(std::isnan(values[1]));
  EXPECT_EQ(values[2], 3);
}

TEST(NativeDrawings, TrendlineAndErrorBarSettingsAreKept) {
  TWorkbook saved;
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Kind = sdkChart;
  TSheetChartSeries series;
  series.Values = {1, 2, 3};
  series.HasTrendline = true;
  series.TrendlineType = u"poly";
  // Order and period get different numbers, so that reading one into the other would be noticed.
  series.TrendlineOrder = 5;
  series.TrendlinePeriod = 7;
  series.HasErrorBars = true;
  series.ErrorBars.ValType = cebPercent;
  series.ErrorBars.Direction = cebdMinus;
  series.ErrorBars.Value = 12.5;
  series.ErrorBars.NoEndCap = true;
  chart->SetSeries({series});
  saved.GetSheet(0)->Drawings().Add(std::move(chart));
  TWorkbook loaded;
  LoadObjectsText(loaded, SaveNativeText(saved));
  ASSERT_EQ(loaded.GetSheet(0)->Drawings().Count(), 1);
  const TSheetChartSeries& back = loaded.GetSheet(0)->Drawings().GetItem(0)->Series()[0];
  // One comparison covers what the series' operator== looks at. It works because these values hold
  // no NaN, which would make equal series differ.
  EXPECT_EQ(back, series);
}

TEST(NativeDrawings, OfPieSplitAndSlicePullsAreKept) {
  TWorkbook saved;
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Kind = sdkChart;
  chart->ChartType = sctOfPie;
  chart->OfPieType = coptBar;
  chart->OfPieSplitType = cstPercent;
  // The flag says whether a split position is given, so both it and the number are checked after
  // loading.
  chart->HasOfPieSplitPos = true;
  chart->OfPieSplitPos = 12.5;
  chart->OfPieCustomSplit = {2, 5};
  chart->OfPieSecondSize = 60;
  TSheetChartSeries series;
  series.Values = {1, 2, 3};
  // Two entries for three values, the first negative: the list must keep its own length and its
  // sign.
  series.PointExplosions = {-1, 40};
  chart->SetSeries({series});
  saved.GetSheet(0)->Drawings().Add(std::move(chart));
  TWorkbook loaded;
  LoadObjectsText(loaded, SaveNativeText(saved));
  ASSERT_EQ(loaded.GetSheet(0)->Drawings().Count(), 1);
  const TSheetDrawing& back = *loaded.GetSheet(0)->Drawings().GetItem(0);
  EXPECT_EQ(back.OfPieType, coptBar);
  EXPECT_EQ(back.OfPieSplitType, cstPercent);
  EXPECT_TRUE(back.HasOfPieSplitPos);
  EXPECT_EQ(back.OfPieSplitPos, 12.5);
  EXPECT_EQ(back.OfPieCustomSplit, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(back.OfPieSecondSize, 60);
  EXPECT_EQ(back.Series()[0], series);
}

TEST(NativeDrawings, BagKeepsOnlySafePartNames) {
  TWorkbook b;
  // Holds its own quotes, so it can be pasted into the JSON below as a complete value.
  const std::string xml = "\"PGEvPg==\"";  // <a/>
  const TSheetDrawingBag& bag =
      LoadSheet(b, "\"drawingBag\":{\"sheetRelId\":\"rId1\",\"drawingPartPath\":\"xl/drawings/drawing1.xml\","
                   "\"drawingXmlBase64\":\"\",\"drawingRelsPath\":\"../../etc/x.rels\",\"drawingRelsXmlBase64\":" +
                       xml + ",\"parts\":{\"xl/media/a.png\":" + xml + ",\"xl/../../b\":" + xml +
                       ",\"/abs/ok.xml\":" + xml + ",\"C:/win.xml\":" + xml + ",\"xl/dir/\":" + xml +
                       ",\"\":" + xml + ",\"xl/num.bin\":5}}")
          .Drawings()
          .Bag();
  EXPECT_EQ(bag.SheetRelId(), u"rId1");
  EXPECT_FALSE(bag.HasDrawing());  // a path without bytes
  // The path climbs out of its folder with "..", so it is dropped although valid bytes came with
  // it.
  EXPECT_TRUE(bag.DrawingRelsPath().empty());
  std::vector<std::u16string> kept;
  for (const auto& [path, bytes] : bag.Parts()) {
    kept.push_back(path);
    EXPECT_EQ(bytes, Bytes("<a/>"));
  }
  // Dropped are the path with "..", the one with a drive letter, the one ending in a slash, the
  // blank one and the part whose value is a number. A leading slash is accepted and kept as
  // written. The parts come back sorted by path, not in the order of the text, so "/abs/ok.xml" is
  // first.
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"/abs/ok.xml", u"xl/media/a.png"}));
}

}  // namespace
}  // namespace corvanite
