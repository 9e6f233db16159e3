#include "Corvanite.Grid.TextLines.h"

#include <cmath>
#include <numbers>

namespace corvanite {

namespace {

bool IsHighSurrogate(char16_t AChar) noexcept { return AChar >= 0xD800 && AChar <= 0xDBFF; }
bool IsLowSurrogate(char16_t AChar) noexcept { return AChar >= 0xDC00 && AChar <= 0xDFFF; }

// The length of the character that starts at AIndex: a surrogate pair stays whole.
size_t CharLength(std::u16string_view AText, size_t AIndex) noexcept {
  return AIndex + 1 < AText.size() && IsHighSurrogate(AText[AIndex]) && IsLowSurrogate(AText[AIndex + 1]) ? 2 : 1;
}

void WrapParagraph(std::u16string_view AParagraph, float AWidth, TTextMeasureRef AMeasure,
                   std::vector<std::u16string>& ALines) {
  const size_t first = ALines.size();
  std::u16string line;
  std::u16string trial;
  size_t start = 0;
  while (start <= AParagraph.size()) {
    size_t end = start;
    while (end < AParagraph.size() && AParagraph[end] != u' ' && AParagraph[end] != u'\t') ++end;
    std::u16string_view rest = AParagraph.substr(start, end - start);
    while (!rest.empty()) {
      if (!line.empty()) {
        trial.assign(line).append(1, u' ').append(rest);
        if (AMeasure(trial) > AWidth) {
          ALines.push_back(std::move(line));
          line.clear();
        } else {
          line.swap(trial);
          rest = {};
        }
      } else if (AMeasure(rest) > AWidth) {
        // As many characters as fit, at least one.
        size_t take = CharLength(rest, 0);
        while (take < rest.size()) {
          const size_t next = take + CharLength(rest, take);
          if (AMeasure(rest.substr(0, next)) > AWidth) break;
          take = next;
        }
        ALines.emplace_back(rest.substr(0, take));
        rest.remove_prefix(take);
      } else {
        line.assign(rest);
        rest = {};
      }
    }
    start = end + 1;
  }
  // The last line, unless the paragraph ended on a piece of a broken word
  // (which leaves no empty line behind); a paragraph of blanks is one empty line.
  if (!line.empty() || ALines.size() == first) ALines.push_back(std::move(line));
}

}  // namespace

void SplitTextParagraphs(std::u16string_view AText, std::vector<std::u16string_view>& AParts) {
  AParts.clear();
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != u'\r' && AText[i] != u'\n') continue;
    AParts.push_back(AText.substr(start, i - start));
    if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  AParts.push_back(AText.substr(start));
}

void BreakTextLines(std::u16string_view AText, bool AWrap, float AWidth, TTextMeasureRef AMeasure,
                    std::vector<std::u16string>& ALines) {
  ALines.clear();
  std::vector<std::u16string_view> paragraphs;
  SplitTextParagraphs(AText, paragraphs);
  if (!(AWidth >= 1)) AWidth = 1;
  for (const std::u16string_view paragraph : paragraphs) {
    if (!AWrap || paragraph.empty())
      ALines.emplace_back(paragraph);
    else
      WrapParagraph(paragraph, AWidth, AMeasure, ALines);
  }
}

TRotatedTextBox RotatedTextBox(float ATextWidth, float ALineHeight, int32_t ARotation) noexcept {
  TRotatedTextBox box{ATextWidth, ALineHeight};
  if (ARotation < 1 || ARotation > 180) return box;
  // Codes above 90 turn the other way by the code minus 90; the box of a
  // line turned by a is the same either way.
  const double a = (ARotation <= 90 ? ARotation : ARotation - 90) * std::numbers::pi / 180.0;
  const double c = std::cos(a);
  const double s = std::sin(a);
  box.Width = static_cast<float>(std::fabs(ATextWidth * c) + std::fabs(ALineHeight * s));
  box.Height = static_cast<float>(std::fabs(ATextWidth * s) + std::fabs(ALineHeight * c));
  if (box.Width < 1) box.Width = ATextWidth;
  if (box.Height < 1) box.Height = ALineHeight;
  return box;
}

double RotationDegreesClockwise(int32_t ARotation) noexcept {
  if (ARotation >= 1 && ARotation <= 90) return -static_cast<double>(ARotation);
  if (ARotation >= 91 && ARotation <= 180) return static_cast<double>(ARotation - 90);
  return 0;
}

}  // namespace corvanite
