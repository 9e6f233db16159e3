#include "Corvanite.Ink.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xml.h"

namespace corvanite {

namespace {

constexpr int64_t kMaxValue = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinValue = std::numeric_limits<int64_t>::min();

// Trace values come from the file: sums saturate instead of overflowing.
int64_t SaturatingAdd(int64_t A, int64_t B) noexcept {
  int64_t result = 0;
  if (__builtin_add_overflow(A, B, &result)) return B > 0 ? kMaxValue : kMinValue;
  return result;
}

// The direct child when there is one, else the first match deeper down.
TXmlNode FindNear(TXmlNode ANode, std::u16string_view AName) {
  const TXmlNode child = XlsxFindChild(ANode, AName);
  return child ? child : XlsxFindDescendant(ANode, AName);
}

// The first "," counts as the decimal point; "." is the separator.
bool TryReadInkNumber(std::u16string AText, double& AValue) {
  const size_t comma = AText.find(u',');
  if (comma != std::u16string::npos) AText[comma] = u'.';
  return TryTextToNumber(AText, u'.', AValue);
}

uint32_t ReadInkColor(std::u16string_view AText) {
  std::u16string_view t = TrimView(AText);
  if (!t.empty() && t.front() == u'#') t.remove_prefix(1);
  if (t.size() != 6) return 0;
  uint32_t color = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const int hi = HexDigit(t[2 * channel]);
    const int lo = HexDigit(t[2 * channel + 1]);
    const uint32_t value = (hi < 0 || lo < 0) ? 0 : static_cast<uint32_t>(hi * 16 + lo);
    color |= value << (8 * channel);  // red lands in the low byte
  }
  return color;
}

void ReadBrush(TXmlNode ABrush, TInkBrush& ABrushData) {
  for (const TXmlNode child : ABrush.Children()) {
    if (!child.IsElement() || !XlsxLocalNameIs(child, u"brushProperty")) continue;
    const std::u16string name = AsciiLowerCase(XlsxAttr(child, u"name", u""));
    const std::u16string value = XlsxAttr(child, u"value", u"");
    const std::u16string units = AsciiLowerCase(XlsxAttr(child, u"units", u""));
    if (name == u"width" || name == u"height") {
      double size = 0;
      if (!TryReadInkNumber(value, size)) continue;
      if (units == u"mm") size /= 10;
      (name == u"width" ? ABrushData.WidthCm : ABrushData.HeightCm) = size;
    } else if (name == u"color") {
      ABrushData.Color = ReadInkColor(value);
    } else if (name == u"rasterop") {
      ABrushData.Highlighter = SameTextAscii(value, u"maskPen");
    } else if (name == u"tip") {
      ABrushData.TipRectangle = SameTextAscii(value, u"rectangle");
    } else if (name == u"inkeffects") {
      ABrushData.Pencil = SameTextAscii(value, u"pencil");
    }
  }
}

void ReadResolution(TXmlNode AChannelProperties, TInkBrush& ABrushData) {
  for (const TXmlNode child : AChannelProperties.Children()) {
    if (!child.IsElement() || !XlsxLocalNameIs(child, u"channelProperty")) continue;
    if (!SameTextAscii(XlsxAttr(child, u"name", u""), u"resolution")) continue;
    if (!SameTextAscii(XlsxAttr(child, u"channel", u""), u"X")) continue;
    double value = 0;
    if (TryReadInkNumber(XlsxAttr(child, u"value", u""), value)) ABrushData.Resolution = value;
  }
}

bool IsPrefix(char16_t C) noexcept { return C == u'!' || C == u'\'' || C == u'"'; }

std::vector<TTok> TokeniseTrace(std::u16string_view AText) {
  std::vector<TTok> tokens;
  tokens.reserve(16);
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n) {
    const size_t start = i;
    TTok token;
    if (IsPrefix(AText[i])) token.Prefix = AText[i++];
    while (i < n && AText[i] <= 32) ++i;
    bool negative = false;
    if (i < n && AText[i] == u'-') {
      negative = true;
      ++i;
    }
    if (i < n && IsAsciiDigit(AText[i])) {
      int64_t value = 0;
      for (; i < n && IsAsciiDigit(AText[i]); ++i) {
        const int digit = AText[i] - u'0';
        value = value > (kMaxValue - digit) / 10 ? kMaxValue : value * 10 + digit;
      }
      token.Value = negative ? -value : value;
      tokens.push_back(token);
    } else if (i == start) {
      ++i;  // a character that starts no token
    }
  }
  return tokens;
}

struct TChannelState {
  TChanMode Mode = cmExplicit;
  int64_t Value = 0;
  int64_t Velocity = 0;
  int64_t Acceleration = 0;
};

TInkStroke DecodeTrace(std::u16string_view AText, size_t AChannels) {
  TInkStroke stroke;
  const std::vector<TTok> tokens = TokeniseTrace(AText);
  if (tokens.size() < AChannels) return stroke;
  std::vector<TChannelState> channels(AChannels);
  const size_t groups = tokens.size() / AChannels;
  stroke.Points.reserve(std::max<size_t>(groups, 32));
  for (size_t g = 0; g < groups; ++g) {
    for (size_t c = 0; c < AChannels; ++c) {
      const TTok& token = tokens[g * AChannels + c];
      TChannelState& state = channels[c];
      if (token.Prefix == u'!') state.Mode = cmExplicit;
      else if (token.Prefix == u'\'') state.Mode = cmDiff1;
      else if (token.Prefix == u'"') state.Mode = cmDiff2;
      switch (state.Mode) {
        case cmExplicit:
          state.Value = token.Value;
          state.Velocity = 0;
          state.Acceleration = 0;
          break;
        case cmDiff1:
          state.Velocity = token.Value;
          state.Value = SaturatingAdd(state.Value, state.Velocity);
          break;
        case cmDiff2:
          state.Acceleration = token.Value;
          state.Velocity = SaturatingAdd(state.Velocity, state.Acceleration);
          state.Value = SaturatingAdd(state.Value, state.Velocity);
          break;
      }
    }
    stroke.Points.push_back(
        TInkPoint{static_cast<double>(channels[0].Value), static_cast<double>(channels[1].Value)});
  }
  stroke.Points.shrink_to_fit();
  return stroke;
}

}  // namespace

bool TInkData::HasStrokes() const noexcept {
  return std::any_of(Strokes.begin(), Strokes.end(), [](const TInkStroke& s) { return s.Points.size() >= 2; });
}

bool ParseInkMl(const std::vector<uint8_t>& ABytes, TInkData& AData) {
  AData = TInkData{};
  if (ABytes.empty()) return false;
  TXmlDocumentPtr document;
  try {
    document = LoadXmlDocument(ABytes);
  } catch (const Exception&) {
    // Painting parses ink: a broken document simply has no strokes.
    return false;
  }
  const TXmlNode root = document->DocumentElement();
  if (!root) return false;

  size_t channelCount = 2;
  const TXmlNode definitions = XlsxFindChild(root, u"definitions");
  if (definitions) {
    if (const TXmlNode brush = XlsxFindChild(definitions, u"brush")) ReadBrush(brush, AData.Brush);
    if (const TXmlNode properties = FindNear(definitions, u"channelProperties")) {
      ReadResolution(properties, AData.Brush);
    }
    if (const TXmlNode format = FindNear(definitions, u"traceFormat")) {
      size_t count = 0;
      for (const TXmlNode child : format.Children()) {
        if (child.IsElement() && XlsxLocalNameIs(child, u"channel")) ++count;
      }
      channelCount = std::max<size_t>(count, 2);
    }
  }

  AData.Strokes.reserve(4);
  for (const TXmlNode child : root.Children()) {
    if (!child.IsElement() || !XlsxLocalNameIs(child, u"trace")) continue;
    TInkStroke stroke = DecodeTrace(XlsxNodeText(child), channelCount);
    if (stroke.Points.size() >= 2) AData.Strokes.push_back(std::move(stroke));
  }
  AData.Strokes.shrink_to_fit();
  return AData.HasStrokes();
}

}  // namespace corvanite
