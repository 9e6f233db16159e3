// Clipboard HTML to rows of pasted cells: class rules of the document's style
// sheets, tables split at their row and cell markers, and the fallback of one
// cell per line or block.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.HtmlRichText.h"

namespace corvanite {

namespace {

// The declaration blocks of the style sheets, each kept once, and for every
// class name (lower case) the blocks of the rules naming it, in document
// order. A selector list naming many classes costs one index per class, not
// one copy of the block.
struct TStyleRules {
  std::vector<std::u16string> Blocks;
  std::unordered_map<std::u16string, std::vector<uint32_t>> Classes;
  [[nodiscard]] bool empty() const noexcept { return Classes.empty(); }
};

// The class rules resolved for one tag keep at most this many characters (the
// strongest declarations, at the end). Over one call, the class rules copied
// into tags add at most this many characters per character of input beyond a
// fixed allowance; past that, tags keep only their own style.
constexpr size_t kMaxClassStyle = 16384;
constexpr size_t kGrowthPerChar = 16;
constexpr size_t kGrowthAllowance = size_t{1} << 20;

size_t GrowthBudget(size_t AInputLength) { return AInputLength * kGrowthPerChar + kGrowthAllowance; }

constexpr char16_t kBlockMarker = u'\x01';

bool IsCssBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

std::u16string LowerAscii(std::u16string_view AText) { return AsciiLowerCase(AText); }

void ParseCssRules(std::u16string_view ACss, TStyleRules& ARules) {
  const size_t n = ACss.size();
  size_t i = 0;
  while (true) {
    while (i < n && IsCssBlank(ACss[i])) ++i;
    if (i >= n) return;
    if (ACss[i] == u'@') {
      const size_t stop = ACss.find_first_of(u"{;", i);
      if (stop == std::u16string_view::npos) return;
      i = stop + 1;
      if (ACss[stop] == u'{') {
        for (int depth = 1; i < n && depth > 0; ++i) {
          if (ACss[i] == u'{') ++depth;
          if (ACss[i] == u'}') --depth;
        }
      }
      continue;
    }
    const size_t open = ACss.find(u'{', i);
    if (open == std::u16string_view::npos) return;
    const std::u16string_view selectors = TrimView(ACss.substr(i, open - i));
    const size_t close = ACss.find(u'}', open + 1);
    std::u16string block(TrimView(ACss.substr(open + 1, close == std::u16string_view::npos ? close : close - open - 1)));
    std::erase_if(block, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    if (block.empty() || block.back() != u';') block.push_back(u';');
    const auto blockIndex = static_cast<uint32_t>(ARules.Blocks.size());
    ARules.Blocks.push_back(std::move(block));
    size_t start = 0;
    while (start <= selectors.size()) {
      size_t comma = selectors.find(u',', start);
      if (comma == std::u16string_view::npos) comma = selectors.size();
      const std::u16string_view selector = TrimView(selectors.substr(start, comma - start));
      const size_t dot = selector.rfind(u'.');
      if (dot != std::u16string_view::npos) {
        std::u16string_view name = selector.substr(dot + 1);
        name = name.substr(0, name.find(u':'));
        name = name.substr(0, name.find(u'['));
        name = TrimView(name);
        if (!name.empty()) {
          auto& blocks = ARules.Classes[LowerAscii(name)];
          if (blocks.empty() || blocks.back() != blockIndex) blocks.push_back(blockIndex);
        }
      }
      start = comma + 1;
    }
    if (close == std::u16string_view::npos) return;
    i = close + 1;
  }
}

// The text without any occurrence of the marker, found left to right.
std::u16string EraseAll(std::u16string_view AText, std::u16string_view AMarker) {
  std::u16string out;
  out.reserve(AText.size());
  size_t start = 0;
  for (size_t at = AText.find(AMarker); at != std::u16string_view::npos; at = AText.find(AMarker, start)) {
    out.append(AText.substr(start, at - start));
    start = at + AMarker.size();
  }
  out.append(AText.substr(start));
  return out;
}

// Rules of every style element; ALower is the document lower-cased.
TStyleRules CollectStyleRules(std::u16string_view AHtml, std::u16string_view ALower) {
  TStyleRules rules;
  size_t from = 0;
  while (true) {
    const size_t open = ALower.find(u"<style", from);
    if (open == std::u16string_view::npos) break;
    const size_t gt = ALower.find(u'>', open);
    if (gt == std::u16string_view::npos) break;
    const size_t close = ALower.find(u"</style>", gt + 1);
    if (close == std::u16string_view::npos) break;
    ParseCssRules(EraseAll(EraseAll(AHtml.substr(gt + 1, close - gt - 1), u"<!--"), u"-->"), rules);
    from = close + 8;
  }
  return rules;
}

// The class rules of a tag, last-listed class first, then its quoted inline
// style. Each class counts once however often it is listed. The class part is
// cut to its last kMaxClassStyle characters (whole declarations) and charged
// to ABudget; when the budget cannot pay for it, only the inline style is left.
std::u16string ResolveTagStyle(std::u16string_view ATag, std::u16string_view ALowerTag, const TStyleRules& ARules,
                               size_t& ABudget) {
  bool quoted = false;
  std::u16string inlineStyle = HtmlTagAttribute(ATag, ALowerTag, u"style", &quoted);
  if (!quoted) inlineStyle.clear();
  if (ARules.empty()) return inlineStyle;
  std::u16string classes = HtmlTagAttribute(ATag, ALowerTag, u"class");
  std::erase_if(classes, [](char16_t c) { return c == u'"' || c == u'\''; });
  // Blocks from the strongest (the first-listed class's last rule) backwards,
  // only as many as the cap can hold.
  std::vector<std::u16string_view> pieces;
  std::unordered_set<std::u16string> seen;
  size_t need = kMaxClassStyle;
  bool cut = false;
  size_t i = 0;
  while (i < classes.size() && need > 0) {
    while (i < classes.size() && (classes[i] == u' ' || classes[i] == u'\t')) ++i;
    size_t end = i;
    while (end < classes.size() && classes[end] != u' ' && classes[end] != u'\t') ++end;
    if (end > i) {
      std::u16string name = LowerAscii(std::u16string_view(classes).substr(i, end - i));
      const auto rule = ARules.Classes.find(name);
      if (rule != ARules.Classes.end() && seen.insert(std::move(name)).second) {
        for (auto it = rule->second.rbegin(); it != rule->second.rend() && need > 0; ++it) {
          const std::u16string_view block = ARules.Blocks[*it];
          if (block.size() > need) {
            cut = block[block.size() - need - 1] != u';';
            pieces.push_back(block.substr(block.size() - need));
            need = 0;
          } else {
            pieces.push_back(block);
            need -= block.size();
          }
        }
      }
    }
    i = end;
  }
  const size_t length = kMaxClassStyle - need;
  if (length == 0 || length > ABudget) return inlineStyle;
  ABudget -= length;
  std::u16string style;
  style.reserve(length + inlineStyle.size());
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) style.append(*it);
  if (cut) {
    // Later declarations win, so the cut drops the weakest, whole ones first.
    const size_t boundary = style.find(u';');
    style.erase(0, boundary == std::u16string::npos ? style.size() : boundary + 1);
  }
  style.append(inlineStyle);
  return style;
}

THtmlPastedCell BuildPastedCell(std::u16string_view AContent, std::u16string_view AStyle) {
  TCellFormat format = TCellFormat::Default();
  if (!AStyle.empty()) ApplyCssToFormat(AStyle, format);
  THtmlPastedCell cell;
  cell.Style = std::u16string(AStyle);
  cell.Runs = HtmlToRichText(AContent, format.Font);
  cell.Text = RichTextToPlain(cell.Runs);
  cell.HasRichText = RichTextHasFormatting(cell.Runs, format.Font);
  if (!cell.HasRichText) cell.Runs.clear();
  return cell;
}

// Positions of the markers in AText, exactly as spelled.
template <size_t N>
bool MarkerAt(std::u16string_view AText, size_t AAt, const std::u16string_view (&AMarkers)[N]) {
  for (const auto& marker : AMarkers) {
    if (AText.compare(AAt, marker.size(), marker) == 0) return true;
  }
  return false;
}

// Calls AEach for every non-empty piece between markers (all three letters
// long), in one pass.
template <size_t N, typename F>
void SplitAtMarkers(std::u16string_view AText, const std::u16string_view (&AMarkers)[N], F&& AEach) {
  size_t start = 0;
  for (size_t i = AText.find(u'<'); i != std::u16string_view::npos; i = AText.find(u'<', i)) {
    if (MarkerAt(AText, i, AMarkers)) {
      if (i > start) AEach(start, i);
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (AText.size() > start) AEach(start, AText.size());
}

bool StartsBlockTag(std::u16string_view ALower, size_t AAt) {
  static constexpr std::u16string_view kNames[] = {u"div", u"p", u"li", u"tr", u"h1", u"h2", u"h3", u"h4"};
  for (const auto& name : kNames) {
    if (ALower.compare(AAt + 1, name.size(), name) != 0) continue;
    const size_t after = AAt + 1 + name.size();
    if (after >= ALower.size()) return true;
    const char16_t c = ALower[after];
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'/' || c == u'>') return true;
  }
  return false;
}

size_t ClosingBlockTagLength(std::u16string_view ALower, size_t AAt) {
  static constexpr std::u16string_view kTags[] = {u"</p>",  u"</div>", u"</li>", u"</h1>",
                                                   u"</h2>", u"</h3>",  u"</h4>", u"</tr>"};
  for (const auto& tag : kTags) {
    if (ALower.compare(AAt, tag.size(), tag) == 0) return tag.size();
  }
  return 0;
}

}  // namespace

std::u16string InlineClassStyles(std::u16string_view AHtml) {
  const std::u16string lower = LowerAscii(AHtml);
  const TStyleRules rules = CollectStyleRules(AHtml, lower);
  if (rules.empty()) return std::u16string(AHtml);
  const std::u16string_view lowerView = lower;
  size_t budget = GrowthBudget(AHtml.size());
  std::u16string out;
  out.reserve(AHtml.size() + AHtml.size() / 2);
  const size_t n = AHtml.size();
  size_t i = 0;
  while (i < n) {
    const size_t lt = AHtml.find(u'<', i);
    if (lt == std::u16string_view::npos) {
      out.append(AHtml.substr(i));
      break;
    }
    out.append(AHtml.substr(i, lt - i));
    const size_t gt = AHtml.find(u'>', lt + 1);
    if (gt == std::u16string_view::npos) {
      out.append(AHtml.substr(lt));
      break;
    }
    i = gt + 1;
    const std::u16string_view whole = AHtml.substr(lt, gt - lt + 1);
    const std::u16string_view inner = AHtml.substr(lt + 1, gt - lt - 1);
    const std::u16string_view lowerInner = lowerView.substr(lt + 1, gt - lt - 1);
    if (inner.empty() || inner[0] == u'/' || inner[0] == u'!' || budget <= 10 ||
        lowerInner.find(u"class=") == std::u16string_view::npos) {
      out.append(whole);
      continue;
    }
    // The rewritten attribute adds the class rules (charged by ResolveTagStyle)
    // and ten characters around them.
    budget -= 10;
    std::u16string style = ResolveTagStyle(inner, lowerInner, rules, budget);
    if (style.empty()) {
      out.append(whole);
      continue;
    }
    // Double quotes inside would end the attribute early.
    std::replace(style.begin(), style.end(), u'"', u'\'');
    // The cleaned text is a slice of the inner text, so its lower-case form is
    // the same slice of the lower-cased one.
    std::u16string_view view = TrimView(inner);
    const bool selfClosing = !view.empty() && view.back() == u'/';
    if (selfClosing) view = TrimView(view.substr(0, view.size() - 1));
    const size_t offset = static_cast<size_t>(view.data() - inner.data());
    std::u16string cleaned(view);
    const size_t at = lowerInner.substr(offset, view.size()).find(u"style=");
    if (at != std::u16string::npos && at + 6 < cleaned.size() && (cleaned[at + 6] == u'"' || cleaned[at + 6] == u'\'')) {
      const size_t close = cleaned.find(cleaned[at + 6], at + 7);
      if (close != std::u16string::npos) {
        cleaned.erase(at, close - at + 1);
        cleaned = Trim(cleaned);
      }
    }
    out.append(u"<").append(cleaned).append(u" style=\"").append(style).append(u"\"");
    out.append(selfClosing ? u" />" : u">");
  }
  return out;
}

bool TryParseHtmlTable(std::u16string_view AHtml, THtmlPastedRows& ARows) {
  ARows.clear();
  const std::u16string lowerHtml = LowerAscii(AHtml);
  if (lowerHtml.find(u"<td") == std::u16string::npos && lowerHtml.find(u"<th") == std::u16string::npos) return false;
  const TStyleRules rules = CollectStyleRules(AHtml, lowerHtml);
  size_t budget = GrowthBudget(AHtml.size());
  // Line breaks go first (CR LF pairs, then lone LFs); lone CRs stay.
  std::u16string doc;
  doc.reserve(AHtml.size());
  for (size_t i = 0; i < AHtml.size(); ++i) {
    if (AHtml[i] == u'\n') continue;
    if (AHtml[i] == u'\r' && i + 1 < AHtml.size() && AHtml[i + 1] == u'\n') {
      ++i;
      continue;
    }
    doc.push_back(AHtml[i]);
  }
  const std::u16string lower = LowerAscii(doc);
  const std::u16string_view docView = doc;
  const std::u16string_view lowerView = lower;
  static constexpr std::u16string_view kRowMarkers[] = {u"<tr", u"<TR"};
  static constexpr std::u16string_view kCellMarkers[] = {u"<td", u"<TD", u"<th", u"<TH"};
  SplitAtMarkers(docView, kRowMarkers, [&](size_t ARowStart, size_t ARowEnd) {
    const std::u16string_view rowText = docView.substr(ARowStart, ARowEnd - ARowStart);
    const std::u16string_view rowLower = lowerView.substr(ARowStart, ARowEnd - ARowStart);
    if (rowLower.find(u"<td") == std::u16string_view::npos && rowLower.find(u"<th") == std::u16string_view::npos) return;
    THtmlPastedRow row;
    SplitAtMarkers(rowText, kCellMarkers, [&](size_t ACellStart, size_t ACellEnd) {
      const std::u16string_view piece = rowText.substr(ACellStart, ACellEnd - ACellStart);
      const std::u16string_view pieceLower = rowLower.substr(ACellStart, ACellEnd - ACellStart);
      const size_t gt = piece.find(u'>');
      if (gt == std::u16string_view::npos) return;
      size_t close = pieceLower.find(u"</td>", gt + 1);
      if (close == std::u16string_view::npos) close = pieceLower.find(u"</th>", gt + 1);
      if (close == std::u16string_view::npos) return;
      const std::u16string style = ResolveTagStyle(piece.substr(0, gt), pieceLower.substr(0, gt), rules, budget);
      row.push_back(BuildPastedCell(piece.substr(gt + 1, close - gt - 1), style));
    });
    if (!row.empty()) ARows.push_back(std::move(row));
  });
  return !ARows.empty();
}

bool TryParseHtmlBlocks(std::u16string_view AHtml, THtmlPastedRows& ARows) {
  ARows.clear();
  if (TrimView(AHtml).empty()) return false;
  const std::u16string lower = LowerAscii(AHtml);
  const std::u16string_view lowerView = lower;
  std::u16string marked;
  marked.reserve(AHtml.size() + 16);
  const size_t n = AHtml.size();
  size_t i = 0;
  while (i < n) {
    if (AHtml[i] != u'<') {
      marked.push_back(AHtml[i++]);
      continue;
    }
    if (lowerView.compare(i, 3, u"<br") == 0) {
      marked.push_back(kBlockMarker);
      const size_t gt = AHtml.find(u'>', i);
      i = gt == std::u16string_view::npos ? n : gt + 1;
      continue;
    }
    if (const size_t length = ClosingBlockTagLength(lowerView, i); length > 0) {
      marked.push_back(kBlockMarker);
      i += length;
      continue;
    }
    if (!marked.empty() && StartsBlockTag(lowerView, i)) marked.push_back(kBlockMarker);
    marked.push_back(AHtml[i++]);
  }
  const std::u16string_view markedView = marked;
  size_t start = 0;
  while (start <= markedView.size()) {
    size_t end = markedView.find(kBlockMarker, start);
    if (end == std::u16string_view::npos) end = markedView.size();
    THtmlPastedCell cell = BuildPastedCell(markedView.substr(start, end - start), {});
    std::u16string text = Trim(cell.Text);
    if (!text.empty()) {
      cell.Text = std::move(text);
      ARows.push_back(THtmlPastedRow{std::move(cell)});
    }
    start = end + 1;
  }
  return !ARows.empty();
}

bool TryParseHtmlClipboard(std::u16string_view AHtml, THtmlPastedRows& ARows) {
  const std::u16string inlined = InlineClassStyles(AHtml);
  if (TryParseHtmlTable(inlined, ARows)) return true;
  ARows.clear();
  return TryParseHtmlBlocks(inlined, ARows);
}

}  // namespace corvanite
