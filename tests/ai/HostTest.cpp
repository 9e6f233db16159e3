#include "Corvanite.AI.Host.h"

#include "Corvanite.Formula.Evaluator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::MessageOf;

TEST(AIHostSortKeys, ReadsKeysWithDefaults) {
  std::vector<TCorvaniteAISortKey> keys;
  std::u16string error;
  ASSERT_TRUE(CorvaniteAIReadSortKeys(u"[{\"col\":2},{\"col\":1,\"ascending\":false}]", keys, error));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Col, 2);
  EXPECT_TRUE(keys[0].Ascending);
  EXPECT_EQ(keys[1].Col, 1);
  EXPECT_FALSE(keys[1].Ascending);
  EXPECT_TRUE(error.empty());

  ASSERT_TRUE(CorvaniteAIReadSortKeys(u"[{}]", keys, error));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Col, 1);
  EXPECT_TRUE(keys[0].Ascending);
}

TEST(AIHostSortKeys, RefusalsAndRaises) {
  struct Case {
    const char16_t* Json;
    const char16_t* Error;  // the refusal, or null when it raises
  };
  const Case cases[] = {
      {u"not json", u"Error: keys must be a JSON array of {col, ascending}"},
      {u"", u"Error: keys must be a JSON array of {col, ascending}"},
      {u"[5]", u"Error: invalid sort key"},
      {u"[{\"col\":1},\"x\"]", u"Error: invalid sort key"},
      {u"{\"col\":1}", nullptr},
      {u"[{\"col\":\"2\"}]", nullptr},
      {u"[{\"col\":1.5}]", nullptr},
      {u"[{\"col\":99999999999}]", nullptr},
      {u"[{\"ascending\":1}]", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<TCorvaniteAISortKey> keys{TCorvaniteAISortKey{}};
    std::u16string error;
    if (c.Error != nullptr) {
      EXPECT_FALSE(CorvaniteAIReadSortKeys(c.Json, keys, error)) << U8(c.Json);
      EXPECT_EQ(error, c.Error) << U8(c.Json);
      EXPECT_TRUE(keys.empty()) << U8(c.Json);  // nothing is sorted
    } else {
      EXPECT_THROW((void)CorvaniteAIReadSortKeys(c.Json, keys, error), Exception) << U8(c.Json);
    }
  }
}

TEST(AIHostWords, PasteModes) {
  struct Case {
    const char16_t* Mode;
    TCorvaniteAIPasteKind Kind;
    const char16_t* Text;
  };
  const Case cases[] = {
      {u"  Values ", apkValues, u"Pasted (values)"}, {u"", apkAll, u"Pasted (all)"},
      {u"xyz", apkAll, u"Pasted (xyz)"},           {u"FORMAT", apkFormats, u"Pasted (format)"},
      {u"formats", apkFormats, u"Pasted (formats)"}, {u"Formulas", apkFormulas, u"Pasted (formulas)"},
      {u"  ", apkAll, u"Pasted (all)"},
  };
  for (const Case& c : cases) {
    const TCorvaniteAIPasteMode mode = CorvaniteAIReadPasteMode(c.Mode);
    EXPECT_EQ(mode.Kind, c.Kind) << U8(c.Mode);
    EXPECT_EQ(mode.ResultText(), c.Text) << U8(c.Mode);
  }
}

TEST(AIHostWords, PictureSources) {
  EXPECT_EQ(CorvaniteAIReadPictureSource(u"HTTP"), apsUrl);
  EXPECT_EQ(CorvaniteAIReadPictureSource(u" url "), apsUrl);
  EXPECT_EQ(CorvaniteAIReadPictureSource(u"Data"), apsBase64);
  EXPECT_EQ(CorvaniteAIReadPictureSource(u"base64"), apsBase64);
  EXPECT_EQ(CorvaniteAIReadPictureSource(u""), apsFile);
  EXPECT_EQ(CorvaniteAIReadPictureSource(u"https"), apsFile);
}

TEST(AIHostWords, FixedTexts) {
  EXPECT_EQ(CorvaniteAIZoomText(150), u"Zoom set to 150%");
  EXPECT_EQ(CorvaniteAISheetRtlText(true), u"Sheet RTL=True");
  EXPECT_EQ(CorvaniteAIViewFlagsText(true, false, false, true),
            u"View flags grid=True headers=False formulas=False zeros=True");
  EXPECT_EQ(CorvaniteAIDeletedSheetText(2, u"Data"), u"Deleted sheet [2] \"Data\"");
  EXPECT_EQ(CorvaniteAICopiedText(u"A1:B2"), u"Copied A1:B2");
  EXPECT_EQ(CorvaniteAICutText(u"C3"), u"Cut C3");
  EXPECT_EQ(CorvaniteAIDeletedNamedRangeText(u"Rates"), u"Deleted named range Rates");
  EXPECT_EQ(CorvaniteAINamedRangeNotFoundText(u"Nope"), u"Error: named range not found: Nope");
}

TEST(AIHostEvaluate, EvaluatesWithoutWriting) {
  TWorkbook book;
  TWorksheet* sheet = book.GetSheet(0);
  test::PutCell(*sheet, 1, 1, TCellValue::FromNumber(40));
  TFormulaEvaluator evaluator(&book);
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(&evaluator, 0, u" SUM(1,2) "), u"Evaluated =SUM(1,2) => 3");
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(&evaluator, 0, u"=A1+2"), u"Evaluated =A1+2 => 42");
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(&evaluator, 0, u"1/0"), u"Evaluated =1/0 => #DIV/0!");
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(&evaluator, 0, u"   "), u"Error: formula required");
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(nullptr, 0, u"1+1"), u"Error: evaluator unavailable");
  EXPECT_EQ(CorvaniteAIEvaluateFormulaText(nullptr, 0, u""), u"Error: formula required");
  EXPECT_EQ(sheet->Cells().Count(), 1u);
}

}  // namespace
}  // namespace corvanite
