#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"

namespace corvanite {
namespace {

std::string SaveText(const TWorkbook& B) {
  std::ostringstream out;
  TCvnIO::SaveToStream(B, out);
  return out.str();
}

void LoadText(TWorkbook& B, const std::string& AText) {
  std::istringstream in(AText);
  TCvnIO::LoadFromStream(B, in, u"objects.cvn");
}

// A workbook whose one sheet is loaded from the given sheet object members.
const TWorksheet& LoadSheet(TWorkbook& B, const std::string& AMembers) {
  LoadText(B, "{\"sheets\":[{" + AMembers + "}]}");
  return *B.GetSheet(0);
}

// --- sheet objects built in code -----------------------------------------------

void BuildSheetObjects(TWorksheet& S) {
  S.SetHyperlink(3, 2, u"https://example.test/a?b=1&c=\"2\"");
  S.SetHyperlink(1, 10, u"#Sheet1!A1");
  S.Comments().SetComment(2, 5, u"Ann", u"Line one\nline two");
  S.Comments().SetComment(1, 1, u"", u"no author");

  S.AutoFilter().Enable(TCellRange::Create(1, 1, 4, 20));
  S.AutoFilter().SetColumnValues(2, {u"x", u"", u"Ü"}, true);
  S.AutoFilter().SetColumnContains(4, u"part", false);

  auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange::Create(6, 1, 8, 12));
  table->DisplayName = u"Sales_2024";
  table->HasTotalsRow = true;
  table->ShowAutoFilter = false;
  table->ShowRowStripes = false;
  table->ShowColumnStripes = true;
  table->StyleName = u"TableStyleMedium2";
  table->SetColumnNames({u"Region", u"Amount", u"Note"});
  S.Tables().Add(std::move(table));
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
  filled.Fill = TCellFillInfo::Gradient(TColorRef::FromARGB(0x80112233u), TColorRef::FromTheme(3, 0.5), 30);
  filled.HasFontColor = true;
  filled.FontColor = TColorRef::FromARGB(0xFFFFFFFFu);  // the "not given" colour
  filled.HasBold = true;
  filled.Bold = true;
  S.ConditionalFormats().AddRule(filled);
  TConditionalFormatRule italic;
  italic.Ranges = {TCellRange::Create(4, 4, 4, 8)};
  italic.Operator_ = cfoEndsWith;
  italic.Formula1 = u"z";
  italic.HasItalic = true;
  italic.Italic = true;
  S.ConditionalFormats().AddRule(italic);

  TPageSetup& p = S.PageSetup();
  p.Orientation = poLandscape;
  p.SetPaperSize(psCustom);
  p.SetPaperWidthInches(9.25);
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

void ExpectSameSheetObjects(const TWorksheet& A, const TWorksheet& B) {
  EXPECT_EQ(A.Hyperlinks(), B.Hyperlinks());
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
  const std::string text = SaveText(saved);
  TWorkbook loaded;
  LoadText(loaded, text);
  ExpectSameSheetObjects(*saved.GetSheet(0), *loaded.GetSheet(0));
  EXPECT_EQ(loaded.GetSheet(0)->ConditionalFormats().Rules()[0].FontColor.ARGB, 0xFFFFFFFFu);
  EXPECT_EQ(SaveText(loaded), text);
  // The members come in their fixed order, the page setup last before the names.
  std::vector<size_t> at;
  for (const char* key : {"\"merges\"", "\"hyperlinks\"", "\"comments\"", "\"autoFilter\"", "\"tables\"",
                          "\"validations\"", "\"conditionalFormats\"", "\"pageSetup\""})
    at.push_back(text.find(key));
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
}

TEST(NativeSheetObjects, EmptySheetWritesOnlyThePageSetup) {
  TWorkbook b;
  const std::string text = SaveText(b);
  for (const char* key : {"hyperlinks", "comments", "autoFilter", "tables", "validations", "conditionalFormats",
                          "printArea", "titleRows", "titleCols"})
    EXPECT_EQ(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
  EXPECT_NE(text.find("\"pageSetup\":{\"orientation\":0,\"paperSize\":0,\"paperWidthInches\":8.5,"),
            std::string::npos);
  // An inactive filter with a range writes nothing either.
  b.GetSheet(0)->AutoFilter().Enable(TCellRange::Create(1, 1, 3, 3));
  b.GetSheet(0)->AutoFilter().Clear();
  EXPECT_EQ(SaveText(b).find("autoFilter"), std::string::npos);
}

TEST(NativeSheetObjects, ReaderDefaultsAndSkips) {
  TWorkbook b;
  {
    const TWorksheet& s = LoadSheet(b, R"("hyperlinks":{"ZZZZ1":"x","B2":5,"C3":"ok","a0":"no","D4":""},)"
                                       R"("comments":{"A1":{},"B1":"text","XFE1":{"text":"t"},"C1":{"text":"t"}})");
    EXPECT_EQ(s.Hyperlinks(), (std::map<std::u16string, std::u16string>{{u"C3", u"ok"}}));
    EXPECT_EQ(s.Comments().GetKeys(), std::vector<std::u16string>{u"C1"});  // a blank text stores nothing
  }
  {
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
    EXPECT_EQ(b.GetSheet(0)->Tables().GetItem(1)->Name, u"Table3");
  }
  {
    const TWorksheet& s = LoadSheet(b, R"("validations":[null,{}],)"
                                       R"("conditionalFormats":[{"hasFill":false,"fill":{"pattern":1},)"
                                       R"("hasFontColor":false,"fontColor":{"argb":255}},{"hasFill":true},3])");
    ASSERT_EQ(s.Validations().Count(), 2);
    EXPECT_TRUE(s.Validations().Rules()[0] == TDataValidationRule{});  // all-zero, no ranges
    EXPECT_FALSE(s.Validations().Rules()[0].AllowBlank);
    EXPECT_TRUE(s.Validations().Rules()[1].AllowBlank);
    ASSERT_EQ(s.ConditionalFormats().Count(), 3);
    EXPECT_TRUE(s.ConditionalFormats().Rules()[0].Fill == TCellFillInfo::None());
    EXPECT_TRUE(s.ConditionalFormats().Rules()[0].FontColor == TColorRef{});
    EXPECT_TRUE(s.ConditionalFormats().Rules()[1].HasFill);
    EXPECT_TRUE(s.ConditionalFormats().Rules()[1].Fill == TCellFillInfo::None());
  }
}

TEST(NativeSheetObjects, InactiveFilterKeepsTheRangeAndDropsCriteria) {
  TWorkbook b;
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
    EXPECT_NEAR(p.GetPaperWidthInches(), c.Width, 0.01);
    EXPECT_NEAR(p.GetPaperHeightInches(), c.Height, 0.01);
  }
  const TPageSetup& p = LoadSheet(b, R"("pageSetup":{"hasPrintArea":true,"printArea":{"sc":4,"sr":9,"ec":2,"er":3},)"
                                     R"("hasTitleRows":false,"titleRows":{"sr":2,"er":3},"hasTitleCols":true,)"
                                     R"("header":{"center":"&P"},"footer":7,"rowBreaks":[12,5,12],"colBreaks":"x"})")
                            .PageSetup();
  EXPECT_TRUE(p.HasPrintArea());
  EXPECT_EQ(p.PrintArea(), TCellRange::Create(2, 3, 4, 9));
  EXPECT_FALSE(p.HasTitleRows());
  EXPECT_TRUE(p.HasTitleCols());  // a missing range is A1:A1, so column 1
  EXPECT_EQ(p.TitleCols().StartCol, 1);
  EXPECT_EQ(p.Header, (THeaderFooterSection{u"", u"&P", u""}));
  EXPECT_EQ(p.Footer, THeaderFooterSection{});
  EXPECT_EQ(p.MarginTop, 0.75);
  EXPECT_EQ(p.ScalePercent, 100);
  // The page setup keeps its breaks ascending and unique.
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{5, 12}));
  EXPECT_TRUE(p.ColBreaks().empty());
}

}  // namespace
}  // namespace corvanite
