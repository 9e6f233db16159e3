/*
 * Checks how ParseInkMl turns ink XML into strokes of points and a brush. Ink wraps a body and
 * optional definitions in a root element, Bytes turns the text into the parser's input, and
 * FirstStroke parses it and returns the first stroke's points. The bodies mix prefixed and plain
 * element names, and both must be understood. A result object may be reused between parses, so
 * each call has to replace what the last one left.
 */
#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Ink.h"

using namespace corvanite;

namespace {

std::vector<uint8_t> Bytes(std::string_view AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// The definitions element is written before the body, and left out altogether when no definitions
// are given.
std::string Ink(std::string_view ABody, std::string_view ADefinitions = "") {
  std::string text = "<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\">";
  if (!ADefinitions.empty()) text += "<inkml:definitions>" + std::string(ADefinitions) + "</inkml:definitions>";
  text += ABody;
  text += "</inkml:ink>";
  return text;
}

// A failed parse and a parse without strokes both give an empty list, so either shows up as a
// mismatch against the expected points.
std::vector<TInkPoint> FirstStroke(const std::string& AXml) {
  TInkData data;
  if (!ParseInkMl(Bytes(AXml), data) || data.Strokes.empty()) return {};
  return data.Strokes[0].Points;
}

}  // namespace

TEST(Ink, TraceDifferences) {
  // An apostrophe marks a difference from the previous point: 10+1 and 20+2 give 11 22. The mode
  // holds for later values without a prefix, so the plain 1 2 is added too and gives 12 24.
  EXPECT_EQ(FirstStroke(Ink("<inkml:trace>10 20, '1 '2, 1 2</inkml:trace>")),
            (std::vector<TInkPoint>{{10, 20}, {11, 22}, {12, 24}}));
  // A double quote marks a change of the last difference. The step was 5, so 1 makes it 6, and 5+6
  // gives 11.
  EXPECT_EQ(FirstStroke(Ink("<trace>0 0,'5 '5,\"1 \"1</trace>")),
            (std::vector<TInkPoint>{{0, 0}, {5, 5}, {11, 11}}));
  // "!" returns to explicit values; a minus sign negates; blanks after a prefix are skipped.
  EXPECT_EQ(FirstStroke(Ink("<trace>5 5 '1 -2 ! 7 !-7</trace>")),
            (std::vector<TInkPoint>{{5, 5}, {6, -2}, {7, -7}}));
  // Points separate tokens: 12.5 reads as 12 and 5.
  EXPECT_EQ(FirstStroke(Ink("<trace>12.5 3.25</trace>")), (std::vector<TInkPoint>{{12, 5}, {3, 25}}));
}

TEST(Ink, ChannelCountFromTheTraceFormat) {
  const std::string defs =
      "<inkml:context><inkml:inkSource><inkml:traceFormat><inkml:channel name=\"X\"/><inkml:channel name=\"Y\"/>"
      "<inkml:channel name=\"F\"/></inkml:traceFormat></inkml:inkSource></inkml:context>";
  // Three channels group the values as 1 2 3 and 4 5 6. The first two of each group make the
  // point, and the lone 7 is dropped as incomplete.
  EXPECT_EQ(FirstStroke(Ink("<trace>1 2 3 4 5 6 7</trace>", defs)), (std::vector<TInkPoint>{{1, 2}, {4, 5}}));
  // Fewer than two channels still reads two.
  EXPECT_EQ(FirstStroke(Ink("<trace>1 2 3 4</trace>", "<traceFormat><channel/></traceFormat>")),
            (std::vector<TInkPoint>{{1, 2}, {3, 4}}));
}

TEST(Ink, SinglePointTracesAndNestedTracesAreNotStrokes) {
  TInkData data;
  // With two channels, 3 4 5 holds one whole point and a leftover value, so neither trace reaches
  // the two points a stroke needs.
  EXPECT_FALSE(ParseInkMl(Bytes(Ink("<trace>1 2</trace><trace>3 4 5</trace>")), data));
  EXPECT_TRUE(data.Strokes.empty());
  EXPECT_FALSE(ParseInkMl(Bytes(Ink("<traceGroup><trace>1 2, 3 4</trace></traceGroup>")), data));
  // The first trace is dropped and the other two count. Two equal points, as in 9 9 9 9, still
  // make a stroke.
  EXPECT_TRUE(ParseInkMl(Bytes(Ink("<trace>1 2</trace><trace>1 2, 3 4</trace><trace>9 9 9 9</trace>")), data));
  EXPECT_EQ(data.Strokes.size(), 2u);
}

TEST(Ink, BrushAndResolution) {
  const std::string defs =
      "<inkml:brush><inkml:brushProperty name=\"width\" value=\"0,5\" units=\"MM\"/>"
      "<inkml:brushProperty name=\"height\" value=\"0.25\" units=\"cm\"/>"
      "<inkml:brushProperty name=\"color\" value=\"#FF0000\"/>"
      "<inkml:brushProperty name=\"Color\" value=\" 0080ZZ \"/>"
      "<inkml:brushProperty name=\"rasterOp\" value=\"MASKPEN\"/>"
      "<inkml:brushProperty name=\"tip\" value=\"rectangle\"/>"
      "<inkml:brushProperty name=\"inkEffects\" value=\"Pencil\"/>"
      "<inkml:brushProperty name=\"width\" value=\"wide\"/></inkml:brush>"
      "<inkml:context><inkml:inkSource><inkml:channelProperties>"
      "<inkml:channelProperty channel=\"Y\" name=\"resolution\" value=\"5\"/>"
      "<inkml:channelProperty channel=\"x\" name=\"Resolution\" value=\"1,5\" units=\"1/cm\"/>"
      "</inkml:channelProperties></inkml:inkSource></inkml:context>";
  TInkData data;
  ASSERT_TRUE(ParseInkMl(Bytes(Ink("<trace>1 2, 3 4</trace>", defs)), data));
  // The width 0,5 is in millimetres with a decimal comma, hence 0.05 cm. The later width "wide"
  // cannot be read and leaves that value alone.
  EXPECT_DOUBLE_EQ(data.Brush.WidthCm, 0.05);
  EXPECT_DOUBLE_EQ(data.Brush.HeightCm, 0.25);
  // The later colour wins: 00, 80 and a broken pair read as 0.
  EXPECT_EQ(data.Brush.Color, 0x00008000u);
  EXPECT_TRUE(data.Brush.Highlighter);
  EXPECT_TRUE(data.Brush.TipRectangle);
  EXPECT_TRUE(data.Brush.Pencil);
  EXPECT_DOUBLE_EQ(data.Brush.Resolution, 1.5);

  ASSERT_TRUE(ParseInkMl(
      Bytes(Ink("<trace>1 2, 3 4</trace>", "<brush><brushProperty name=\"color\" value=\"#FF0000\"/></brush>")),
      data));
  // Red sits in the lowest byte of the stored colour, so FF0000 in the text becomes 0x000000FF.
  EXPECT_EQ(data.Brush.Color, 0x000000FFu);
  // This parse reuses an object that holds a red brush. With no brush in the input the defaults
  // must return.
  ASSERT_TRUE(ParseInkMl(Bytes(Ink("<trace>1 2, 3 4</trace>")), data));
  EXPECT_DOUBLE_EQ(data.Brush.WidthCm, 0.053);
  EXPECT_DOUBLE_EQ(data.Brush.HeightCm, 0.001);
  EXPECT_DOUBLE_EQ(data.Brush.Resolution, 1000.0);
  EXPECT_EQ(data.Brush.Color, 0u);
}

TEST(Ink, HostileAndMalformedInputGivesFalse) {
  const std::string huge(400, '9');
  // Some of these hold enough points for a stroke, such as the unclosed root and the entity that
  // stands for two points, and must still be refused.
  const char* malformed[] = {
      "",
      "<ink>",
      "<ink><trace>1 2, 3 4</trace>",
      "\xFF\xFE<",
      "<!DOCTYPE ink [<!ENTITY a \"1 2, 3 4\">]><ink><trace>&a;</trace></ink>",
      "<a><b></a></b>",
      "garbage",
  };
  for (const char* text : malformed) {
    TInkData data;
    // Stale strokes are put in first, so the empty list afterwards proves that a failed parse
    // clears the result.
    data.Strokes.resize(3);
    EXPECT_FALSE(ParseInkMl(Bytes(text), data)) << text;
    EXPECT_TRUE(data.Strokes.empty()) << text;
  }
  // Values and sums beyond 64 bits saturate instead of overflowing.
  const std::vector<TInkPoint> points = FirstStroke(
      Ink("<trace>" + huge + " -" + huge + ", \"" + huge + " \"-" + huge + ", \"" + huge + " \"-" + huge +
          ", '1 '-1</trace>"));
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].X, 9223372036854775807.0);
  EXPECT_EQ(points[3].Y, -9223372036854775808.0);
  // Prefixes and signs without digits make no token.
  EXPECT_EQ(FirstStroke(Ink("<trace>! ' \" - 1 x 2 !- 3 '4</trace>")), (std::vector<TInkPoint>{{1, 2}, {3, 6}}));
}
