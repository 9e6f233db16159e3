#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.DateSerial.h"

using namespace corvanite;

namespace {

TDataValidationRule Rule(TDataValidationType AType, TDataValidationOperator AOperator, std::u16string AF1,
                         std::u16string AF2 = u"", const TCellRange& ARange = TCellRange::FromA1(u"A1:A10")) {
  TDataValidationRule r;
  r.Ranges = {ARange};
  r.ValidationType = AType;
  r.Operator_ = AOperator;
  r.Formula1 = std::move(AF1);
  r.Formula2 = std::move(AF2);
  return r;
}

bool Passes(const TDataValidationList& AList, std::u16string_view AText,
            const std::vector<std::u16string>& AItems = {}) {
  std::u16string title;
  std::u16string message;
  TDataValidationErrorStyle style = dvesInformation;
  return AList.ValidateValue(1, 1, AText, AItems, title, message, style);
}

bool PassesRule(const TDataValidationRule& ARule, std::u16string_view AText) {
  TDataValidationList list;
  list.AddRule(ARule);
  return Passes(list, AText);
}

class TLocaleScope {
 public:
  explicit TLocaleScope(const TLocaleSettings& ASettings) { SetLocaleSettings(ASettings); }
  ~TLocaleScope() { SetLocaleSettings(TLocaleSettings::EnUS()); }
};

TLocaleSettings GermanSettings() {
  TLocaleSettings s = TLocaleSettings::EnUS();
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  s.DateSeparator = u'.';
  s.ShortDateFormat = u"dd.mm.yyyy";
  return s;
}

}  // namespace

TEST(DataValidation, NoRuleOrTypeNoneAcceptsAnything) {
  TDataValidationList list;
  EXPECT_TRUE(Passes(list, u"anything"));
  list.AddRule(Rule(dvtNone, dvoBetween, u"1", u"2"));
  EXPECT_TRUE(Passes(list, u"anything"));
  std::u16string title = u"x";
  std::u16string message = u"y";
  TDataValidationErrorStyle style = dvesWarning;
  EXPECT_TRUE(list.ValidateValue(5, 50, u"z", {}, title, message, style));
  EXPECT_TRUE(title.empty());
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(style, dvesStop);
}

TEST(DataValidation, WholeNumberBetween) {
  TDataValidationRule r = Rule(dvtWhole, dvoBetween, u"1", u"10");
  struct {
    std::u16string Text;
    bool AllowBlank;
    bool Expected;
  } const cases[] = {
      {u"5", false, true},   {u" 7 ", false, true}, {u"5.5", false, false}, {u"abc", false, false},
      {u"", true, true},     {u"", false, false},   {u"11", false, false},  {u"1", false, true},
      {u"1e1", false, true}, {u"0", false, false},
  };
  for (const auto& c : cases) {
    r.AllowBlank = c.AllowBlank;
    EXPECT_EQ(PassesRule(r, c.Text), c.Expected) << U8(c.Text);
  }
  // Reversed bounds.
  EXPECT_TRUE(PassesRule(Rule(dvtWhole, dvoBetween, u"10", u"1"), u"5"));
  EXPECT_FALSE(PassesRule(Rule(dvtWhole, dvoNotBetween, u"10", u"1"), u"5"));
  EXPECT_TRUE(PassesRule(Rule(dvtWhole, dvoNotBetween, u"10", u"1"), u"11"));
}

TEST(DataValidation, OperatorsAndTolerance) {
  struct {
    TDataValidationOperator Op;
    std::u16string Text;
    bool Expected;
  } const cases[] = {
      {dvoEqual, u"0.30000000000000004", true}, {dvoEqual, u"0.3001", false},
      {dvoNotEqual, u"0.3", false},             {dvoNotEqual, u"0.4", true},
      {dvoGreaterThan, u"0.3", false},          {dvoGreaterThan, u"0.31", true},
      {dvoLessThan, u"0.29", true},             {dvoGreaterEqual, u"0.3", true},
      {dvoLessEqual, u"0.3", true},             {dvoLessEqual, u"0.31", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PassesRule(Rule(dvtDecimal, c.Op, u"0.3"), c.Text), c.Expected) << int(c.Op) << " " << U8(c.Text);
}

TEST(DataValidation, TextLengthCountsTrimmedText) {
  const TDataValidationRule r = Rule(dvtTextLength, dvoLessEqual, u"3");
  EXPECT_TRUE(PassesRule(r, u"abc"));
  EXPECT_FALSE(PassesRule(r, u"abcd"));
  EXPECT_TRUE(PassesRule(r, u"  ab  "));
}

TEST(DataValidation, DatesInLocaleOrderIsoOrSerials) {
  double d1 = 0;
  double d31 = 0;
  ASSERT_TRUE(EncodeDateSerial(2024, 1, 1, d1));
  ASSERT_TRUE(EncodeDateSerial(2024, 1, 31, d31));
  const TDataValidationRule r = Rule(dvtDate, dvoBetween, U16(std::to_string(int(d1))), U16(std::to_string(int(d31))));
  EXPECT_TRUE(PassesRule(r, u"1/15/2024"));
  EXPECT_TRUE(PassesRule(r, u"2024-01-31"));
  EXPECT_FALSE(PassesRule(r, u"2/1/2024"));
  EXPECT_TRUE(PassesRule(r, U16(std::to_string(int(d1) + 3))));
  EXPECT_FALSE(PassesRule(r, u"15/1/2024"));  // no month 15 in m/d/yyyy
  EXPECT_FALSE(PassesRule(r, u"2/30/2024"));
  EXPECT_FALSE(PassesRule(r, u"soon"));
  // Bounds written as dates read too.
  EXPECT_TRUE(PassesRule(Rule(dvtDate, dvoGreaterEqual, u"2024-01-15"), u"1/15/24"));
  EXPECT_FALSE(PassesRule(Rule(dvtDate, dvoGreaterEqual, u"2024-01-15"), u"1/14/2024"));

  double serial = 0;
  EXPECT_TRUE(TryTextToDateSerial(u"3/1/1900", serial));
  EXPECT_EQ(serial, 61);
  EXPECT_TRUE(TryTextToDateSerial(u"1/1/30", serial));
  double y1930 = 0;
  ASSERT_TRUE(EncodeDateSerial(1930, 1, 1, y1930));
  EXPECT_EQ(serial, y1930);

  const TLocaleScope german(GermanSettings());
  EXPECT_TRUE(PassesRule(r, u"15.01.2024"));
  EXPECT_FALSE(PassesRule(r, u"1/15/2024"));
}

// Operands are formula text ("." decimals); typed entries follow the locale.
TEST(DataValidation, OperandsUseDotEntriesUseLocale) {
  const TLocaleScope german(GermanSettings());
  const TDataValidationRule r = Rule(dvtDecimal, dvoBetween, u"1.5", u"2.5");
  EXPECT_TRUE(PassesRule(r, u"2,0"));
  EXPECT_FALSE(PassesRule(r, u"3,0"));
  EXPECT_FALSE(PassesRule(r, u"2.0"));
  // An operand typed in the locale's form still reads.
  EXPECT_TRUE(PassesRule(Rule(dvtDecimal, dvoLessThan, u"1,5"), u"1,25"));
  EXPECT_FALSE(PassesRule(Rule(dvtDecimal, dvoLessThan, u"1,5"), u"1,75"));
}

TEST(DataValidation, UnreadableBoundDoesNotReject) {
  EXPECT_TRUE(PassesRule(Rule(dvtWhole, dvoGreaterThan, u"=B1"), u"5"));
  EXPECT_TRUE(PassesRule(Rule(dvtWhole, dvoBetween, u"1", u"=MAX(B:B)"), u"500"));
  EXPECT_TRUE(PassesRule(Rule(dvtDecimal, dvoEqual, u""), u"3"));
  // The entry itself must still read.
  EXPECT_FALSE(PassesRule(Rule(dvtWhole, dvoGreaterThan, u"=B1"), u"five"));
}

TEST(DataValidation, LiteralListsIgnoreCase) {
  TDataValidationRule r = Rule(dvtList, dvoBetween, u"\"Yes,No\"");
  EXPECT_TRUE(PassesRule(r, u"yes"));
  EXPECT_TRUE(PassesRule(r, u"NO"));
  EXPECT_FALSE(PassesRule(r, u"Maybe"));
  r.Formula1 = u"\"Äpfel,Birnen\"";
  EXPECT_TRUE(PassesRule(r, u"äPFEL"));
  // Items passed by the caller take precedence.
  TDataValidationList list;
  list.AddRule(Rule(dvtList, dvoBetween, u"=$A$1:$A$5"));
  EXPECT_TRUE(Passes(list, u"pear", {u"Apple", u"Pear"}));
  EXPECT_FALSE(Passes(list, u"plum", {u"Apple", u"Pear"}));
}

// A range or formula source that the caller could not resolve to any item
// leaves the entry unchecked instead of refusing everything.
TEST(DataValidation, UnresolvedListSourceDoesNotReject) {
  for (const std::u16string source : {u"=$A$1:$A$5", u"=Choices", u"Sheet2!$B$1:$B$9", u"=INDIRECT(\"x\")"}) {
    EXPECT_TRUE(PassesRule(Rule(dvtList, dvoBetween, source), u"anything")) << U8(source);
  }
  // An empty literal list is resolved, and refuses.
  EXPECT_FALSE(PassesRule(Rule(dvtList, dvoBetween, u"\",;\""), u"anything"));
}

TEST(DataValidation, FailureTextsAndStyle) {
  TDataValidationRule r = Rule(dvtWhole, dvoLessThan, u"3");
  r.ErrorStyle = dvesWarning;
  r.ErrorTitle = u"Too big";
  r.Error = u"Keep it small";
  TDataValidationList list;
  list.AddRule(r);
  std::u16string title;
  std::u16string message;
  TDataValidationErrorStyle style = dvesStop;
  // Without ShowErrorMessage the defaults stand in for the rule's texts.
  EXPECT_FALSE(list.ValidateValue(1, 1, u"5", {}, title, message, style));
  EXPECT_EQ(title, u"Data Validation");
  EXPECT_EQ(message, u"This value doesn't match the data validation restrictions for this cell.");
  EXPECT_EQ(style, dvesWarning);

  r.ShowErrorMessage = true;
  list.Clear();
  list.AddRule(r);
  EXPECT_FALSE(list.ValidateValue(1, 1, u"5", {}, title, message, style));
  EXPECT_EQ(title, u"Too big");
  EXPECT_EQ(message, u"Keep it small");

  r.ErrorTitle.clear();
  r.Error.clear();
  list.Clear();
  list.AddRule(r);
  EXPECT_FALSE(list.ValidateValue(1, 1, u"5", {}, title, message, style));
  EXPECT_EQ(title, u"Data Validation");
  EXPECT_EQ(message, u"This value doesn't match the data validation restrictions for this cell.");
  // A passing text resets the outputs.
  EXPECT_TRUE(list.ValidateValue(1, 1, u"2", {}, title, message, style));
  EXPECT_TRUE(title.empty());
  EXPECT_EQ(style, dvesStop);
}

TEST(DataValidation, CustomAlwaysPasses) { EXPECT_TRUE(PassesRule(Rule(dvtCustom, dvoBetween, u"=FALSE"), u"x")); }

TEST(DataValidation, ListSourceReading) {
  for (const std::u16string s : {u"A1:A5", u"=Sheet2!$B$1:$B$9", u"'My Sheet'!C3", u" =$A$1 ", u"$A:$A", u"Data!3:3"})
    EXPECT_TRUE(TDataValidationList::IsListRangeFormula(s)) << U8(s);
  for (const std::u16string s : {u"\"A1:A5\"", u"Yes,No", u"", u"   ", u"=Choices", u"A:1", u"0:3"})
    EXPECT_FALSE(TDataValidationList::IsListRangeFormula(s)) << U8(s);

  using V = std::vector<std::u16string>;
  EXPECT_EQ(TDataValidationList::ParseListItems(u"a,b;c"), (V{u"a", u"b", u"c"}));
  EXPECT_EQ(TDataValidationList::ParseListItems(u"\"a,b;c\""), (V{u"a", u"b", u"c"}));
  EXPECT_EQ(TDataValidationList::ParseListItems(u" x , ,;; y "), (V{u"x", u"y"}));
  EXPECT_EQ(TDataValidationList::ParseListItems(u"a\"b,c"), (V{u"a\"b", u"c"}));
  EXPECT_EQ(TDataValidationList::ParseListItems(u"\"A1:A5\""), (V{u"A1:A5"}));
  EXPECT_TRUE(TDataValidationList::ParseListItems(u"A1:A5").empty());
  EXPECT_TRUE(TDataValidationList::ParseListItems(u"$B:$B").empty());
  std::u16string sheet;
  TCellRange range;
  EXPECT_TRUE(TryParseListRange(u"='It''s'!$C:$B", sheet, range));
  EXPECT_EQ(sheet, u"It's");
  EXPECT_EQ(range, TCellRange::Create(2, 1, 3, kMaxRows));
  EXPECT_TRUE(TDataValidationList::ParseListItems(u"=Choices").empty());
  EXPECT_TRUE(TDataValidationList::ParseListItems(u"").empty());
}

TEST(DataValidation, LookupByCellAndName) {
  TDataValidationList list;
  TDataValidationRule first = Rule(dvtWhole, dvoEqual, u"1", u"", TCellRange::FromA1(u"B2:C3"));
  first.Prompt = u"first";
  first.ShowInputMessage = true;
  TDataValidationRule second = Rule(dvtWhole, dvoEqual, u"2", u"", TCellRange::Create(4, 4, 1, 1));  // unnormalised
  second.Prompt = u"second";
  list.AddRule(first);
  list.AddRule(second);

  TDataValidationRule found;
  EXPECT_TRUE(list.FindRuleAt(2, 2, found));
  EXPECT_EQ(found.Formula1, u"1");
  EXPECT_TRUE(list.FindRuleAt(1, 4, found));
  EXPECT_EQ(found.Formula1, u"2");
  EXPECT_FALSE(list.FindRuleAt(5, 5, found));
  EXPECT_EQ(found, TDataValidationRule{});

  std::u16string title;
  std::u16string prompt;
  EXPECT_TRUE(list.FindPromptAt(3, 3, title, prompt));
  EXPECT_EQ(prompt, u"first");
  EXPECT_FALSE(list.FindPromptAt(1, 1, title, prompt));  // ShowInputMessage off
  EXPECT_TRUE(prompt.empty());

  // Named prompts and ranges joined by name, ignoring case.
  list.AddNamedPrompt(u"xlsx0", u"Pick one", u"Title", true);
  list.BindNameToRange(u"XLSX0", TCellRange::FromA1(u"H1"));
  list.BindNameToRange(u"other", TCellRange::FromA1(u"H2"));
  ASSERT_EQ(list.Count(), 4);
  const TDataValidationRule named = list.GetRule(2);
  EXPECT_EQ(named.ValidationType, dvtNone);
  EXPECT_TRUE(named.AllowBlank);
  EXPECT_EQ(named.Ranges, (std::vector<TCellRange>{TCellRange::FromA1(u"H1")}));
  EXPECT_TRUE(list.FindPromptAt(8, 1, title, prompt));
  EXPECT_EQ(title, u"Title");
  const TDataValidationRule other = list.GetRule(3);
  EXPECT_TRUE(other.ShowInputMessage);
  EXPECT_TRUE(other.Prompt.empty());
  list.AddNamedPrompt(u"OTHER", u"Now with text", u"", true);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.FindPromptAt(8, 2, title, prompt));
  EXPECT_EQ(prompt, u"Now with text");

  EXPECT_THROW((void)list.GetRule(4), Exception);
  // Copies do not write back.
  TDataValidationRule copy = list.GetRule(0);
  copy.Formula1 = u"changed";
  EXPECT_EQ(list.GetRule(0).Formula1, u"1");
}

TEST(DataValidation, ShiftsDropRangesAndUnnamedRules) {
  TDataValidationList list;
  list.AddRule(Rule(dvtWhole, dvoEqual, u"1", u"", TCellRange::FromA1(u"A5:B7")));
  TDataValidationRule named = Rule(dvtWhole, dvoEqual, u"2", u"", TCellRange::FromA1(u"C5:C7"));
  named.Name = u"keep";
  list.AddRule(named);
  list.AddRule(Rule(dvtWhole, dvoEqual, u"3", u"", TCellRange::FromA1(u"D3:D10")));

  list.ShiftRows(5, -3);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetRule(0).Name, u"keep");
  EXPECT_TRUE(list.GetRule(0).Ranges.empty());
  EXPECT_EQ(list.GetRule(1).Ranges, (std::vector<TCellRange>{TCellRange::FromA1(u"D3:D7")}));
  // The name index follows the renumbering.
  list.BindNameToRange(u"KEEP", TCellRange::FromA1(u"Z1"));
  EXPECT_EQ(list.Count(), 2);
  TDataValidationRule found;
  EXPECT_TRUE(list.FindRuleAt(26, 1, found));
  EXPECT_EQ(found.Name, u"keep");

  list.ShiftColumns(1, 2);
  EXPECT_TRUE(list.FindRuleAt(6, 4, found));
  EXPECT_EQ(found.Formula1, u"3");
  EXPECT_FALSE(list.FindRuleAt(4, 4, found));

  list.MoveRows(3, 2, 10);  // rows 3-4 end up at 10-11, 5-11 close up to 3-9
  EXPECT_EQ(list.GetRule(1).Ranges, (std::vector<TCellRange>{TCellRange::FromA1(u"F5:F10")}));
  list.MoveColumns(6, 1, 1);
  EXPECT_TRUE(list.FindRuleAt(1, 5, found));
  EXPECT_EQ(found.Formula1, u"3");
}

TEST(DataValidation, FormulasFollowStructureOfTheirSheet) {
  TDataValidationList list;
  list.AddRule(Rule(dvtList, dvoBetween, u"=$A$2:$A$5"));
  list.AddRule(Rule(dvtWhole, dvoBetween, u"=Data!B3", u"\"1,2\""));
  list.AdjustFormulas(u"Sheet1", true, true, 1, 2);
  EXPECT_EQ(list.GetRule(0).Formula1, u"=$A$4:$A$7");
  EXPECT_EQ(list.GetRule(1).Formula1, u"=Data!B3");
  EXPECT_EQ(list.GetRule(1).Formula2, u"\"1,2\"");
  list.AdjustFormulasForMove(u"Data", false, true, 3, 1, 1);
  EXPECT_EQ(list.GetRule(1).Formula1, u"=Data!B1");
  EXPECT_EQ(list.GetRule(0).Formula1, u"=$A$4:$A$7");
}
