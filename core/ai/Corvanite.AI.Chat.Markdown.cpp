#include "Corvanite.AI.Chat.Markdown.h"

namespace corvanite {

namespace {

// Lines as a line list reads a text: CR LF, LF and a lone CR end a line, and
// a break at the very end opens no new one.
std::vector<std::u16string_view> SplitMarkdownLines(std::u16string_view AText) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.push_back(AText.substr(start, i - start));
    i += (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ? 2 : 1;
    start = i;
  }
  if (start < AText.size()) lines.push_back(AText.substr(start));
  return lines;
}

TCorvaniteMDLine ParseMarkdownLine(std::u16string_view ALine) {
  TCorvaniteMDLine line;
  if (ALine.starts_with(u"- ") || ALine.starts_with(u"* ")) {
    line.IsBullet = true;
    ALine.remove_prefix(2);
  } else if (ALine.starts_with(u"## ")) {
    line.IsHeading = true;
    ALine.remove_prefix(3);
  } else if (ALine.starts_with(u"# ")) {
    line.IsHeading = true;
    ALine.remove_prefix(2);
  }
  bool bold = false, italic = false, code = false;
  std::u16string pending;
  const auto emit = [&] {
    if (pending.empty()) return;
    const TCorvaniteMDStyle style = code             ? mdsCode
                                    : line.IsHeading ? mdsHeading
                                    : bold           ? mdsBold
                                    : italic         ? mdsItalic
                                                     : mdsNormal;
    line.Runs.push_back({std::move(pending), style});
    pending.clear();
  };
  size_t i = 0;
  while (i < ALine.size()) {
    const char16_t c = ALine[i];
    if (c == u'*' && i + 1 < ALine.size() && ALine[i + 1] == u'*') {
      // Double asterisks flip bold even inside code, and vanish.
      emit();
      bold = !bold;
      i += 2;
      continue;
    }
    if (c == u'`') {
      emit();
      code = !code;
    } else if (c == u'*' && !code) {
      emit();
      italic = !italic;
    } else {
      pending += c;
    }
    ++i;
  }
  emit();
  return line;
}

}  // namespace

std::vector<TCorvaniteMDLine> CorvaniteAIParseMarkdown(std::u16string_view AText) {
  const std::vector<std::u16string_view> lines = SplitMarkdownLines(AText);
  std::vector<TCorvaniteMDLine> result;
  result.reserve(lines.size() * 2);
  for (const std::u16string_view text : lines) {
    result.push_back(ParseMarkdownLine(text));
    // Every line is followed by an empty one, which a view draws as a small gap.
    result.emplace_back();
  }
  return result;
}

}  // namespace corvanite
