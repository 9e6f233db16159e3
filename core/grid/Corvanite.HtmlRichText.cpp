/*
 * Converts between a small part of HTML and runs of text that each carry a font, and moves HTML
 * through the clipboard. Reading sends markup through a one-pass scanner that keeps a stack of
 * fonts, changes the copied font by tag, attribute and inline CSS, and merges neighbouring text of
 * equal font into one run. Writing goes the other way: each run is escaped and wrapped in elements
 * for whatever differs from plain black 11-point Calibri. Clipboard payloads carry a text header
 * whose offsets count UTF-8 bytes, so fragments are cut from bytes before decoding, with marker
 * comments and the whole text as other ways in.
 */
#include "Corvanite.HtmlRichText.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Serves both as the alpha bits that Rgb adds and as the colour returned for text that
// CssColorToARGB cannot read.
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Optional sign and decimal digits, nothing else; saturates instead of
// overflowing.
bool TryReadInteger(std::u16string_view AText, int64_t& AValue) {
  AValue = 0;
  size_t i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) negative = AText[i++] == u'-';
  // Empty text and a lone sign are not numbers.
  if (i == AText.size()) return false;
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; i < AText.size(); ++i) {
    if (!IsAsciiDigit(AText[i])) return false;
    const int digit = AText[i] - u'0';
    // The test runs before the multiplication, so nothing overflows. With 922337203685477580 read
    // so far, a 7 gives exactly the maximum, while an 8 lowers the limit to 922337203685477579 and
    // saturates. Once saturated, the value stays at the maximum for all further digits.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  // The magnitude never exceeds the int64_t maximum, so its negation always fits.
  AValue = negative ? -value : value;
  return true;
}

// Text with anything after the digits counts as unreadable: "12px" gives the default, not 12. A
// saturated number is still returned.
int64_t IntegerOr(std::u16string_view AText, int64_t ADefault) {
  int64_t value = 0;
  return TryReadInteger(AText, value) ? value : ADefault;
}

// A two-digit hex group; 0 when either digit is not one.
uint32_t HexPair(char16_t AHigh, char16_t ALow) {
  const int h = HexDigit(AHigh);
  const int l = HexDigit(ALow);
  return (h < 0 || l < 0) ? 0u : static_cast<uint32_t>(h * 16 + l);
}

uint32_t ClampByte(int64_t AValue) {
  return static_cast<uint32_t>(AValue < 0 ? 0 : (AValue > 255 ? 255 : AValue));
}

uint32_t Rgb(uint32_t R, uint32_t G, uint32_t B) { return kOpaqueBlack | (R << 16) | (G << 8) | B; }

bool Contains(std::u16string_view AText, std::u16string_view APart) {
  return AText.find(APart) != std::u16string_view::npos;
}

void EraseFirst(std::u16string& AText, std::u16string_view APart) {
  const size_t at = AText.find(APart);
  if (at != std::u16string::npos) AText.erase(at, APart.size());
}

// Calls AApply(trimmed property, trimmed value) for each "name: value" piece
// of a declaration list, in order; properties compare ignoring ASCII case.
template <typename F>
void ForEachDeclaration(std::u16string_view ACss, F&& AApply) {
  size_t start = 0;
  // The comparison includes the end position, so text ending in ";" gets one more, empty piece,
  // which has no colon and is passed over. The step past the end then stops the loop.
  while (start <= ACss.size()) {
    size_t end = ACss.find(u';', start);
    if (end == std::u16string_view::npos) end = ACss.size();
    const std::u16string_view piece = ACss.substr(start, end - start);
    // Only the first colon separates, so "a:b:c" gives the property "a" and the value "b:c".
    // Pieces without a colon are ignored.
    const size_t colon = piece.find(u':');
    if (colon != std::u16string_view::npos) {
      AApply(TrimView(piece.substr(0, colon)), TrimView(piece.substr(colon + 1)));
    }
    start = end + 1;
  }
}

// Writes one UTF-16 unit, or a surrogate pair from 0x10000 up: 0x1F600 leaves 0xF600 after the
// subtraction, which becomes 0xD83D and 0xDE00. The caller must pass a code no higher than
// 0x10FFFF; DecodeReference sees to that.
void AppendCodePoint(std::u16string& AOut, uint32_t ACode) {
  if (ACode >= 0x10000) {
    ACode -= 0x10000;
    AOut.push_back(static_cast<char16_t>(0xD800 + (ACode >> 10)));
    AOut.push_back(static_cast<char16_t>(0xDC00 + (ACode & 0x3FF)));
  } else {
    AOut.push_back(static_cast<char16_t>(ACode));
  }
}

// The text of one reference name ("amp", "#x41"); empty when it is none.
std::u16string DecodeReference(std::u16string_view AName) {
  static constexpr struct {
    std::u16string_view Name;
    std::u16string_view Text;
  } kNamed[] = {{u"amp", u"&"}, {u"lt", u"<"},   {u"gt", u">"},
                {u"quot", u"\""}, {u"apos", u"'"}, {u"nbsp", u" "}};
  for (const auto& named : kNamed) {
    if (SameTextAscii(AName, named.Name)) return std::u16string(named.Text);
  }
  if (AName.size() < 2 || AName[0] != u'#') return {};
  // Tells "#x41" from "#65"; both name the letter A.
  const bool hex = AName[1] == u'x' || AName[1] == u'X';
  const std::u16string_view digits = AName.substr(hex ? 2 : 1);
  if (digits.empty()) return {};
  // At most nine digits fit in a name, so 64 bits never overflow.
  uint64_t code = 0;
  for (const char16_t c : digits) {
    const int d = hex ? HexDigit(c) : (IsAsciiDigit(c) ? c - u'0' : -1);
    // One bad digit rejects the whole name, and the empty result makes HtmlUnescape keep the "&"
    // as ordinary text.
    if (d < 0) return {};
    code = code * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  // Zero, surrogate halves and codes past the Unicode range become the replacement character. The
  // result is therefore not empty, and the reference is consumed rather than shown as typed.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
  std::u16string out;
  AppendCodePoint(out, static_cast<uint32_t>(code));
  return out;
}

// ---- The markup scanner ----

bool IsSkippedElement(std::u16string_view AName) {
  // Compares exactly, so the name must already be lower case, as the scanner passes it. The same
  // holds for the next two tests.
  return AName == u"script" || AName == u"style" || AName == u"head" || AName == u"title" ||
         AName == u"noscript";
}

// These elements have no closing tag. Pushing them on the font stack would leave an entry that
// nothing of their own removes.
bool IsVoidElement(std::u16string_view AName) {
  return AName == u"br" || AName == u"hr" || AName == u"img" || AName == u"input" || AName == u"meta" ||
         AName == u"link" || AName == u"col";
}

bool IsBlockElement(std::u16string_view AName) {
  return AName == u"p" || AName == u"div" || AName == u"li" || AName == u"tr" || AName == u"h1" ||
         AName == u"h2" || AName == u"h3" || AName == u"h4" || AName == u"blockquote" || AName == u"pre";
}

float HtmlFontSizeToPoints(std::u16string_view AValue) {
  // The default covers size 3, text that is not a number, and numbers outside 1 to 7, all as 12
  // points.
  switch (IntegerOr(AValue, 3)) {
    case 1: return 8;
    case 2: return 10;
    case 4: return 14;
    case 5: return 18;
    case 6: return 24;
    case 7: return 36;
    default: return 12;
  }
}

// AFont arrives as a copy of the enclosing element's font, so whatever the tag does not mention
// stays inherited. Names must be lower case, and ALowerTag must match ATag position by position
// because attributes are located in one and read from the other.
void ApplyTagToFont(std::u16string_view AName, std::u16string_view ATag, std::u16string_view ALowerTag,
                    TCellFontInfo& AFont) {
  if (AName == u"b" || AName == u"strong") {
    AFont.Bold = true;
  } else if (AName == u"i" || AName == u"em") {
    AFont.Italic = true;
  } else if (AName == u"u") {
    AFont.Underline = usSingle;
  } else if (AName == u"s" || AName == u"strike" || AName == u"del") {
    AFont.Strikethrough = true;
  } else if (AName == u"sub") {
    AFont.Script = spSubscript;
  } else if (AName == u"sup") {
    AFont.Script = spSuperscript;
  } else if (AName == u"h1" || AName == u"h2" || AName == u"h3") {
    AFont.Bold = true;
    AFont.Size = AName == u"h1" ? 24.0f : (AName == u"h2" ? 18.0f : 14.0f);
  } else if (AName == u"font") {
    const std::u16string color = HtmlTagAttribute(ATag, ALowerTag, u"color");
    // A colour that cannot be read still replaces the inherited one, with opaque black; only a
    // missing or empty attribute leaves it alone.
    if (!color.empty()) AFont.Color = TColorRef::FromARGB(CssColorToARGB(color));
    const std::u16string face = HtmlTagAttribute(ATag, ALowerTag, u"face");
    if (!face.empty()) {
      // Takes the first family of a comma-separated list. Without a comma, find returns npos and
      // the whole text is used.
      std::u16string name = Trim(std::u16string_view(face).substr(0, face.find(u',')));
      std::erase(name, u'"');
      if (!name.empty()) AFont.Name = std::move(name);
    }
    const std::u16string size = HtmlTagAttribute(ATag, ALowerTag, u"size");
    // A signed size is relative in HTML and leaves the inherited size. Without this test "+1"
    // would parse as 1 and become 8 points.
    if (!size.empty() && size[0] != u'+' && size[0] != u'-') AFont.Size = HtmlFontSizeToPoints(size);
  }
  // Applied last, so inline CSS wins over what the tag name or the font attributes have just set.
  const std::u16string style = HtmlTagAttribute(ATag, ALowerTag, u"style");
  if (!style.empty()) ApplyCssToFont(style, AFont);
}

void AppendRun(TRichTextRuns& ARuns, std::u16string_view AText, const TCellFontInfo& AFont) {
  if (AText.empty()) return;
  // Extending the last run keeps neighbouring runs different in font: "a<b></b>c" yields the
  // single run "ac". RichTextHasFormatting relies on this when it takes two runs as a sign of
  // formatting.
  if (!ARuns.empty() && SameRunFont(ARuns.back().Font, AFont)) {
    ARuns.back().Text.append(AText);
  } else {
    ARuns.push_back(TRichTextRun{std::u16string(AText), AFont});
  }
}

// Scans markup once from left to right. The top of FStack is the font for the text being read;
// opening tags push a changed copy and closing tags pop back to the enclosing one. It holds only a
// view of the markup, which must outlive it.
class TMarkupScanner {
 public:
  TMarkupScanner(std::u16string_view AHtml, const TCellFontInfo& ABaseFont) : FHtml(AHtml) {
    // The base font sits at the bottom with an empty tag and is never popped, so Font() always has
    // an entry to return.
    FStack.push_back(TStackItem{ABaseFont, {}});
  }

  // Each turn consumes a stretch of text, a comment or a tag, so the position always moves
  // forward. The runs are moved out at the end, which makes a scanner good for one call only.
  TRichTextRuns Run() {
    const size_t n = FHtml.size();
    size_t i = 0;
    while (i < n) {
      if (FHtml[i] != u'<') {
        size_t end = FHtml.find(u'<', i);
        if (end == std::u16string_view::npos) end = n;
        // Text is unescaped only after the split at "<", so an escaped "&lt;" becomes a character
        // and cannot start a tag.
        if (FSkip == 0) AppendRun(FRuns, HtmlUnescape(FHtml.substr(i, end - i)), Font());
        i = end;
        continue;
      }
      if (i + 1 >= n) break;  // a lone "<" at the very end is dropped
      if (FHtml.compare(i, 4, u"<!--") == 0) {
        const size_t close = FHtml.find(u"-->", i + 4);
        // An unterminated comment ends the scan, as does a tag without ">" below; the runs
        // gathered so far are still returned.
        if (close == std::u16string_view::npos) break;
        i = close + 3;
        continue;
      }
      const size_t gt = FHtml.find(u'>', i + 1);
      if (gt == std::u16string_view::npos) break;
      Tag(FHtml.substr(i + 1, gt - i - 1));
      i = gt + 1;
    }
    return std::move(FRuns);
  }

 private:
  struct TStackItem {
    TCellFontInfo Font;
    std::u16string Tag;
  };

  [[nodiscard]] const TCellFontInfo& Font() const { return FStack.back().Font; }

  // Does nothing before the first run, so a leading "<p>" or "<br>" adds no empty line at the top.
  // Later breaks are all kept: "a<br><br>b" gives two newlines.
  void LineBreak() {
    if (!FRuns.empty()) AppendRun(FRuns, u"\n", Font());
  }

  // ATag is everything between "<" and ">"; attributes are read from all of
  // it, the name from its cleaned form.
  void Tag(std::u16string_view ATag) {
    std::u16string_view inner = TrimView(ATag);
    bool closing = false;
    if (!inner.empty() && inner.front() == u'/') {
      closing = true;
      inner.remove_prefix(1);
    }
    // Drops the slash of a self-closing form such as "<br/>", which would otherwise become part of
    // the name.
    if (!inner.empty() && inner.back() == u'/') inner.remove_suffix(1);
    inner = TrimView(inner);
    // Lower-cased once; the name and every attribute are read from this copy.
    FLower.assign(ATag);
    for (char16_t& c : FLower) c = AsciiLower(c);
    // inner is a view into ATag, so the pointer difference is its offset there. The same offset
    // fits FLower because lower-casing replaces characters one for one and keeps the length.
    std::u16string_view name = std::u16string_view(FLower).substr(static_cast<size_t>(inner.data() - ATag.data()), inner.size());
    name = name.substr(0, name.find(u' '));
    name = name.substr(0, name.find(u'\t'));
    if (closing) {
      // Closing tags are handled even while skipping, since they are what ends a skipped element.
      Close(name);
    } else if (FSkip == 0) {
      Open(name, ATag);
    }
  }

  // Handles overlapping elements by unwinding: in "<b><i>x</b>" the closing tag pops both the
  // italic and the bold entry. Inside a skipped element other closing tags are ignored, and the
  // base entry stays put whatever the markup says.
  void Close(std::u16string_view AName) {
    if (IsSkippedElement(AName) && FSkip >= 1) {
      --FSkip;
      return;
    }
    if (FSkip != 0 || FStack.size() <= 1) return;
    // Counting the names on the stack keeps unmatched closing tags constant
    // time; a match pops what lies above it, paid for by the pushes.
    const auto it = AName.empty() ? FOnStack.end() : FOnStack.find(std::u16string(AName));
    // Pop leaves entries behind with a count of zero, so a found name may still not be open. A
    // name that is not open, or an empty one as in "</>", closes just the innermost element.
    if (it == FOnStack.end() || it->second == 0) {
      Pop();
      return;
    }
    while (FStack.size() > 1) {
      const bool match = FStack.back().Tag == AName;
      Pop();
      if (match) break;
    }
  }

  // Must not be called when only the base entry is left. The count is lowered first because it
  // needs the tag of the entry about to go.
  void Pop() {
    --FOnStack[FStack.back().Tag];
    FStack.pop_back();
  }

  // Reached only while nothing is being skipped. FLower must still hold the lower-cased form of
  // ATag, as Tag has just prepared it.
  void Open(std::u16string_view AName, std::u16string_view ATag) {
    if (IsSkippedElement(AName)) {
      FSkip = 1;
      return;
    }
    if (AName == u"br") {
      LineBreak();
      return;
    }
    if (IsVoidElement(AName)) return;
    // Comes before the push, so the newline takes the font of the enclosing text, not that of the
    // new block.
    if (IsBlockElement(AName)) LineBreak();
    TStackItem item{Font(), std::u16string(AName)};
    ApplyTagToFont(AName, ATag, FLower, item.Font);
    // Must come before the push, which moves the tag out of item. Every increment here is matched
    // by the decrement in Pop.
    ++FOnStack[item.Tag];
    FStack.push_back(std::move(item));
  }

  std::u16string_view FHtml;
  TRichTextRuns FRuns;
  std::vector<TStackItem> FStack;
  // How many entries of FStack above the base carry each tag name; it changes only together with
  // the stack.
  std::unordered_map<std::u16string, int> FOnStack;
  // Kept as a member so its storage is reused from tag to tag. Names passed to Open and Close are
  // views into it, valid until the next tag is read.
  std::u16string FLower;
  // Either 0 or 1, because Open sets it and is not called again until it is back at 0. While it is
  // 1, text and opening tags are dropped.
  int FSkip = 0;
};

// ---- Writing ----

constexpr std::u16string_view kStartFragment = u"<!--StartFragment-->";
constexpr std::u16string_view kEndFragment = u"<!--EndFragment-->";

// A family name that cannot leave a CSS declaration or the attribute around it.
std::u16string SafeFontFamily(std::u16string_view AName) {
  std::u16string out;
  out.reserve(AName.size());
  for (const char16_t c : AName) {
    if (c < 32 || (c >= 127 && c < 160)) continue;
    // Removing ";" keeps the name inside one declaration: "Arial;x" is written as "Arialx".
    if (Contains(u"\"'\\<>{};", std::u16string_view(&c, 1))) continue;
    out.push_back(c);
  }
  return Trim(out);
}

void Wrap(std::u16string& AText, std::u16string_view AElement) {
  std::u16string out;
  // The extra 5 counts the characters of "<", ">", "</" and ">" around the two copies of the name.
  out.reserve(AText.size() + 2 * AElement.size() + 5);
  out.append(u"<").append(AElement).append(u">").append(AText).append(u"</").append(AElement).append(u">");
  AText = std::move(out);
}

// Builds from the inside out: escaped text, then a span for family, size and colour, then one
// element per effect, with bold outermost. A bold italic run becomes "<b><i>x</i></b>".
std::u16string RunToHtml(const TRichTextRun& ARun, const TCorvaniteTheme* ATheme) {
  std::u16string html = HtmlEscape(ARun.Text);
  const TCellFontInfo& font = ARun.Font;
  std::u16string style;
  const std::u16string family = SafeFontFamily(font.Name);
  if (!family.empty() && !SameTextAscii(family, u"Calibri")) style.append(u"font-family:").append(family).append(u";");
  // Sizes within 0.01 of 11 count as the default and are left out, as are zero and negative sizes.
  // Others are written in whole points.
  if (font.Size > 0 && std::fabs(static_cast<double>(font.Size) - 11.0) >= 0.01) {
    // The largest float prints as 39 digits, which together with the property name, unit and
    // terminator takes 53 of the 64 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "font-size:%.0fpt;", RoundHalfEven(static_cast<double>(font.Size)));
    style.append(U16(buffer));
  }
  // Compares the resolved colour without its alpha, so a theme colour that resolves to black is
  // left out too.
  if ((ResolveColor(font.Color, ATheme) & 0xFFFFFF) != 0) {
    style.append(u"color:").append(ColorRefToCssHex(font.Color, ATheme)).append(u";");
  }
  if (!style.empty()) {
    std::u16string span;
    span.reserve(html.size() + style.size() + 24);
    span.append(u"<span style=\"").append(HtmlEscape(style)).append(u"\">").append(html).append(u"</span>");
    html = std::move(span);
  }
  if (font.Script == spSubscript) Wrap(html, u"sub");
  if (font.Script == spSuperscript) Wrap(html, u"sup");
  if (font.Strikethrough) Wrap(html, u"s");
  if (font.Underline != usNone) Wrap(html, u"u");
  if (font.Italic) Wrap(html, u"i");
  if (font.Bold) Wrap(html, u"b");
  return html;
}

// The decimal digits after the first occurrence of a key; -1 without key or
// digits. Saturates, so a foreign 30-digit offset is merely beyond the data.
int64_t ReadHeaderNumber(std::string_view AHeader, std::string_view AKey) {
  // Looks only at the first occurrence, and a digit must follow the key directly:
  // "StartHTML:0000000105" gives 105, while "StartHTML:-1" gives -1 because the sign is no digit.
  const size_t at = AHeader.find(AKey);
  if (at == std::string_view::npos) return -1;
  size_t i = at + AKey.size();
  if (i >= AHeader.size() || AHeader[i] < '0' || AHeader[i] > '9') return -1;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < AHeader.size() && AHeader[i] >= '0' && AHeader[i] <= '9'; ++i) {
    const int digit = AHeader[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// Byte range [AStart, AEnd) of the data when the offsets are usable.
bool UsableRange(int64_t AStart, int64_t AEnd, size_t ASize) {
  // Rejects the -1 of a missing offset, empty or reversed ranges, and saturated values. The
  // unsigned cast is sound because the earlier tests have already made AEnd positive.
  return AStart >= 0 && AEnd > AStart && static_cast<uint64_t>(AEnd) <= ASize;
}

// Call only with a range that UsableRange accepted; the casts to size_t depend on it.
std::u16string DecodeSlice(std::string_view ABytes, int64_t AStart, int64_t AEnd) {
  return Utf8ToUtf16(ABytes.substr(static_cast<size_t>(AStart), static_cast<size_t>(AEnd - AStart)));
}

// The header's fragment offsets, then its document offsets, read anywhere in
// the bytes; they count bytes, so the slice is cut before decoding.
bool SliceByHeaderOffsets(std::string_view ABytes, std::u16string& AOut) {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"StartFragment:", "EndFragment:"}, {"StartHTML:", "EndHTML:"}};
  for (const auto& [startKey, endKey] : kKeys) {
    const int64_t start = ReadHeaderNumber(ABytes, startKey);
    const int64_t end = ReadHeaderNumber(ABytes, endKey);
    // Both offsets of a pair must be usable together; otherwise the next pair is tried, never a
    // mix of the two.
    if (UsableRange(start, end, ABytes.size())) {
      AOut = DecodeSlice(ABytes, start, end);
      return true;
    }
  }
  return false;
}

// AFound separates an empty fragment between markers from text without a start marker, since both
// return an empty view. Without an end marker, everything after the start marker is returned.
template <typename TView>
TView BetweenFragmentMarkers(TView AText, TView AStart, TView AEnd, bool& AFound) {
  const size_t at = AText.find(AStart);
  AFound = at != TView::npos;
  if (!AFound) return {};
  TView rest = AText.substr(at + AStart.size());
  return rest.substr(0, rest.find(AEnd));
}

// Tries the marker comments first, then the header offsets, and finally decodes all the bytes, so
// it yields something for any payload that has text.
std::u16string ExtractHtmlFragmentBytes(std::string_view ABytes) {
  bool found = false;
  const std::string_view piece =
      BetweenFragmentMarkers(ABytes, std::string_view("<!--StartFragment-->"), std::string_view("<!--EndFragment-->"), found);
  if (found) return Utf8ToUtf16(piece);
  std::u16string out;
  if (SliceByHeaderOffsets(ABytes, out)) return out;
  return Utf8ToUtf16(ABytes);
}

}  // namespace

// ---- Reading ----

uint32_t CssColorToARGB(std::u16string_view AValue) {
  const std::u16string value = AsciiLowerCase(TrimView(AValue));
  static constexpr struct {
    std::u16string_view Name;
    uint32_t ARGB;
  } kNamed[] = {
      {u"black", 0xFF000000},   {u"windowtext", 0xFF000000}, {u"white", 0xFFFFFFFF}, {u"red", 0xFFFF0000},
      {u"green", 0xFF008000},   {u"blue", 0xFF0000FF},       {u"yellow", 0xFFFFFF00}, {u"cyan", 0xFF00FFFF},
      {u"aqua", 0xFF00FFFF},    {u"magenta", 0xFFFF00FF},    {u"fuchsia", 0xFFFF00FF}, {u"gray", 0xFF808080},
      {u"grey", 0xFF808080},    {u"silver", 0xFFC0C0C0},     {u"maroon", 0xFF800000}, {u"navy", 0xFF000080},
      {u"olive", 0xFF808000},   {u"purple", 0xFF800080},     {u"teal", 0xFF008080},   {u"lime", 0xFF00FF00},
      {u"orange", 0xFFFFA500},
  };
  for (const auto& named : kNamed) {
    if (value == named.Name) return named.ARGB;
  }
  if (value.size() == 4 && value[0] == u'#') {
    // Each short digit is doubled: in "#f80" the 8 becomes 8 * 16 + 8 = 136, so the colour equals
    // "#ff8800".
    return Rgb(HexPair(value[1], value[1]), HexPair(value[2], value[2]), HexPair(value[3], value[3]));
  }
  // Characters after the sixth digit are ignored, so "#ff000080" is plain opaque red.
  if (value.size() >= 7 && value[0] == u'#') {
    return Rgb(HexPair(value[1], value[2]), HexPair(value[3], value[4]), HexPair(value[5], value[6]));
  }
  if (value.starts_with(u"rgb(")) {
    std::u16string_view inner = std::u16string_view(value).substr(4);
    if (!inner.empty() && inner.back() == u')') inner.remove_suffix(1);
    int64_t parts[3] = {0, 0, 0};
    size_t count = 0;
    size_t start = 0;
    while (true) {
      const size_t comma = inner.find(u',', start);
      // Without another comma the length computed from npos is huge, and substr cuts it to what is
      // left. A part that is not a whole number counts as 0, and parts after the third are only
      // counted.
      if (count < 3) parts[count] = IntegerOr(TrimView(inner.substr(start, comma - start)), 0);
      ++count;
      if (comma == std::u16string_view::npos) break;
      start = comma + 1;
    }
    // ClampByte pulls each part into range: "rgb(300, -5, 0)" becomes 255, 0, 0. With fewer than
    // three parts the colour falls through to black.
    if (count >= 3) return Rgb(ClampByte(parts[0]), ClampByte(parts[1]), ClampByte(parts[2]));
  }
  return kOpaqueBlack;
}

// Changes only the fields whose properties occur, so the rest of AFont keeps its inherited values.
// Declarations apply in order and a later one overrides an earlier one.
void ApplyCssToFont(std::u16string_view ACss, TCellFontInfo& AFont) {
  ForEachDeclaration(ACss, [&AFont](std::u16string_view AName, std::u16string_view AValue) {
    if (SameTextAscii(AName, u"font-weight")) {
      // "700" is bold and "500" is not. Words other than "bold" read as 0, so "normal" also
      // switches off inherited bold.
      AFont.Bold = SameTextAscii(AValue, u"bold") || IntegerOr(AValue, 0) >= 600;
    } else if (SameTextAscii(AName, u"font-style")) {
      AFont.Italic = SameTextAscii(AValue, u"italic") || SameTextAscii(AValue, u"oblique");
    } else if (SameTextAscii(AName, u"font-family")) {
      std::u16string family(AValue);
      // Quotes go before the list is cut, so "'Times New Roman', serif" yields Times New Roman.
      std::erase_if(family, [](char16_t c) { return c == u'"' || c == u'\''; });
      const size_t comma = family.find(u',');
      if (comma != std::u16string::npos) family = Trim(std::u16string_view(family).substr(0, comma));
      if (!family.empty()) AFont.Name = std::move(family);
    } else if (SameTextAscii(AName, u"font-size")) {
      std::u16string size = AsciiLowerCase(AValue);
      EraseFirst(size, u"pt");
      EraseFirst(size, u"px");
      EraseFirst(size, u"em");
      double points = 0;
      // Converting a double beyond the float range is undefined behaviour, so such a value leaves
      // the size unchanged. A NaN fails the comparison as well.
      if (TryTextToNumber(TrimView(size), u'.', points) && std::fabs(points) <= FLT_MAX) {
        AFont.Size = static_cast<float>(points);
      }
    } else if (SameTextAscii(AName, u"color")) {
      AFont.Color = TColorRef::FromARGB(CssColorToARGB(AValue));
    } else if (SameTextAscii(AName, u"text-decoration")) {
      const std::u16string value = AsciiLowerCase(AValue);
      if (Contains(value, u"underline")) AFont.Underline = usSingle;
      if (Contains(value, u"line-through")) AFont.Strikethrough = true;
      // Tested last, so "none" wins over other words in the same value and clears inherited lines.
      // Without it, "underline" leaves an existing strikethrough in place.
      if (Contains(value, u"none")) {
        AFont.Underline = usNone;
        AFont.Strikethrough = false;
      }
    } else if (SameTextAscii(AName, u"vertical-align")) {
      if (SameTextAscii(AValue, u"super") || SameTextAscii(AValue, u"superscript")) AFont.Script = spSuperscript;
      if (SameTextAscii(AValue, u"sub") || SameTextAscii(AValue, u"subscript")) AFont.Script = spSubscript;
    }
  });
}

// Walks the same declarations twice, first for the font and then for the fill.
void ApplyCssToFormat(std::u16string_view ACss, TCellFormat& AFormat) {
  ApplyCssToFont(ACss, AFormat.Font);
  ForEachDeclaration(ACss, [&AFormat](std::u16string_view AName, std::u16string_view AValue) {
    if (!SameTextAscii(AName, u"background-color") && !SameTextAscii(AName, u"background")) return;
    // These values leave the fill already in AFormat untouched; they do not clear it.
    if (AValue.empty() || SameTextAscii(AValue, u"transparent") || SameTextAscii(AValue, u"none")) return;
    AFormat.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(CssColorToARGB(AValue)));
  });
}

std::u16string HtmlUnescape(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = AText[i];
    // Raw line ends in markup are layout, not content. Newlines in the result come from numeric
    // references such as "&#10;", and in runs also from the scanner's line breaks.
    if (c == u'\r' || c == u'\n') continue;
    if (c == u'&') {
      // The window of 11 characters holds a name of up to ten and its semicolon, which bounds the
      // search at every "&".
      const size_t semicolon = AText.substr(i + 1, 11).find(u';');
      if (semicolon != std::u16string_view::npos) {
        const std::u16string decoded = DecodeReference(AText.substr(i + 1, semicolon));
        if (!decoded.empty()) {
          out.append(decoded);
          // Moves to the semicolon, and the loop's own step goes past it: for "&lt;" the offset is
          // 2 and the index advances by 3, then 1. Decoded text is not read again, so "&amp;lt;"
          // ends as "&lt;".
          i += semicolon + 1;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

// ALowerTag must be the lower-cased copy of ATag with equal length, and AName must be lower case.
// The position is found in the copy, while the value is cut from ATag to keep its case. A missing
// attribute and an empty quoted one both return empty text; AQuoted tells them apart.
std::u16string HtmlTagAttribute(std::u16string_view ATag, std::u16string_view ALowerTag, std::u16string_view AName,
                                bool* AQuoted) {
  if (AQuoted) *AQuoted = false;
  size_t at = 0;
  while (true) {
    at = ALowerTag.find(AName, at);
    if (at == std::u16string_view::npos) return {};
    // The "=" must follow the name directly; other occurrences are stepped over one character at a
    // time.
    if (at + AName.size() < ALowerTag.size() && ALowerTag[at + AName.size()] == u'=') break;
    ++at;
  }
  const size_t start = at + AName.size() + 1;
  if (start >= ATag.size()) return {};
  const char16_t quote = ATag[start];
  if (quote == u'"' || quote == u'\'') {
    const size_t close = ATag.find(quote, start + 1);
    if (AQuoted) *AQuoted = true;
    // Without a closing quote the value runs to the end of the tag.
    return std::u16string(ATag.substr(start + 1, close == std::u16string_view::npos ? close : close - start - 1));
  }
  const size_t end = ATag.find_first_of(u"\t\n\r >", start);
  return std::u16string(ATag.substr(start, end == std::u16string_view::npos ? end : end - start));
}

// ABaseFont applies to text outside any element and is what every element's font starts from.
TRichTextRuns HtmlToRichText(std::u16string_view AHtml, const TCellFontInfo& ABaseFont) {
  if (AHtml.empty()) return {};
  return TMarkupScanner(AHtml, ABaseFont).Run();
}

TRichTextRuns HtmlToRichText(std::u16string_view AHtml) { return HtmlToRichText(AHtml, TCellFontInfo::Default()); }

std::u16string HtmlToPlain(std::u16string_view AHtml) { return RichTextToPlain(HtmlToRichText(AHtml)); }

std::u16string RichTextToPlain(const TRichTextRuns& ARuns) {
  size_t length = 0;
  for (const auto& run : ARuns) length += run.Text.size();
  std::u16string out;
  out.reserve(length);
  for (const auto& run : ARuns) out.append(run.Text);
  return out;
}

// Sizes and tints compare with a small tolerance, names without regard to ASCII case. Colours
// compare as stored, not as resolved, so a theme colour differs from a fixed colour that looks the
// same.
bool SameRunFont(const TCellFontInfo& A, const TCellFontInfo& B) {
  return SameTextAscii(A.Name, B.Name) && std::fabs(A.Size - B.Size) < 0.01f && A.Bold == B.Bold &&
         A.Italic == B.Italic && A.Underline == B.Underline && A.Strikethrough == B.Strikethrough &&
         A.Script == B.Script && A.Color.ARGB == B.Color.ARGB && A.Color.ThemeIndex == B.Color.ThemeIndex &&
         std::fabs(A.Color.Tint - B.Color.Tint) < 0.0001;
}

bool RichTextHasFormatting(const TRichTextRuns& ARuns, const TCellFontInfo& ABaseFont) {
  if (ARuns.empty()) return false;
  // Runs are not compared with each other here, so two hand-built runs of equal font also count as
  // formatting.
  if (ARuns.size() >= 2) return true;
  return !SameRunFont(ARuns.front().Font, ABaseFont);
}

// ---- Writing ----

std::u16string HtmlEscape(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size() + AText.size() / 8);
  for (const char16_t c : AText) {
    switch (c) {
      case u'<': out.append(u"&lt;"); break;
      case u'>': out.append(u"&gt;"); break;
      case u'&': out.append(u"&amp;"); break;
      case u'"': out.append(u"&quot;"); break;
      // With the carriage return dropped below, "\r\n" and "\n" both become a single break, which
      // the scanner turns back into a newline.
      case u'\n': out.append(u"<br>"); break;
      case u'\r': break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string ColorRefToCssHex(const TColorRef& AColor, const TCorvaniteTheme* ATheme) {
  const uint32_t rgb = ResolveColor(AColor, ATheme) & 0xFFFFFF;
  // Exactly fits "#", six digits and the terminator; the masks keep each part to two digits.
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "#%.2x%.2x%.2x", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  return U16(buffer);
}

std::u16string RichTextToHtml(const TRichTextRuns& ARuns, const TCorvaniteTheme* ATheme) {
  std::u16string out;
  for (const auto& run : ARuns) out.append(RunToHtml(run, ATheme));
  return out;
}

// Lays out header, opening markup, fragment and closing markup, with offsets counted in bytes from
// the start of the payload. For the fragment "hi" the fragment range is 139 to 141 and the
// document range 105 to 175.
std::string BuildCfHtml(std::u16string_view AFragment) {
  static constexpr std::string_view kPrefix = "<html><body>\r\n<!--StartFragment-->";
  static constexpr std::string_view kSuffix = "<!--EndFragment-->\r\n</body></html>";
  // Must equal the exact length of the header printed below. The offsets are padded to ten digits
  // so that their values do not change it: the five lines take 13, 22, 20, 26 and 24 bytes.
  constexpr long long kHeaderLength = 105;
  // Converted before any offset is computed, since lengths in UTF-16 units would be wrong for
  // non-ASCII text.
  const std::string fragment = Utf16ToUtf8(AFragment);
  const long long startFragment = kHeaderLength + static_cast<long long>(kPrefix.size());
  const long long endFragment = startFragment + static_cast<long long>(fragment.size());
  const long long endHtml = endFragment + static_cast<long long>(kSuffix.size());
  char header[160];
  const int length = std::snprintf(header, sizeof(header),
                                   "Version:0.9\r\nStartHTML:%.10lld\r\nEndHTML:%.10lld\r\nStartFragment:%.10lld\r\n"
                                   "EndFragment:%.10lld\r\n",
                                   kHeaderLength, endHtml, startFragment, endFragment);
  std::string payload;
  payload.reserve(static_cast<size_t>(endHtml));
  payload.append(header, static_cast<size_t>(length)).append(kPrefix).append(fragment).append(kSuffix);
  return payload;
}

void CopyTextAndHtmlToClipboard(std::u16string_view AText, std::u16string_view AFragment) {
  const std::shared_ptr<IClipboardBackend> clipboard = ClipboardBackend();
  if (!clipboard || !clipboard->Open()) return;
  // Its destructor closes the clipboard on every way out, including an exception while the payload
  // is being built.
  struct TCloser {
    IClipboardBackend& Clipboard;
    ~TCloser() { Clipboard.Close(); }
  } closer{*clipboard};
  clipboard->Clear();
  clipboard->SetText(AText);
  if (!AFragment.empty()) {
    const std::string payload = BuildCfHtml(AFragment);
    std::vector<uint8_t> block(payload.begin(), payload.end());
    // Adds a terminating zero that the header's offsets do not count; TryReadHtmlClipboardPayload
    // strips it again.
    block.push_back(0);
    clipboard->SetData(kHtmlClipboardFormat, block);
  }
}

bool TryGetHtmlFromClipboard(std::u16string& AHtml) {
  AHtml.clear();
  const std::shared_ptr<IClipboardBackend> clipboard = ClipboardBackend();
  // The format is checked before opening, so when there is no HTML the clipboard is never opened.
  if (!clipboard || !clipboard->HasFormat(kHtmlClipboardFormat) || !clipboard->Open()) return false;
  std::vector<uint8_t> bytes;
  bool read = false;
  {
    // The enclosing block ends right after the read, so the clipboard is already closed while the
    // payload is decoded.
    struct TCloser {
      IClipboardBackend& Clipboard;
      ~TCloser() { Clipboard.Close(); }
    } closer{*clipboard};
    read = clipboard->GetData(kHtmlClipboardFormat, bytes);
  }
  if (!read) return false;
  return TryReadHtmlClipboardPayload(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), AHtml);
}

// Tries the document range, then the fragment range, then the markers or the whole payload, and
// takes the first that is not blank after trimming. On failure AHtml is left empty.
bool TryReadHtmlClipboardPayload(std::string_view APayload, std::u16string& AHtml) {
  AHtml.clear();
  while (!APayload.empty() && APayload.back() == '\0') APayload.remove_suffix(1);
  // Limits the search for keys to the front, so that the same words far down in the content are
  // not taken for the header.
  const std::string_view header = APayload.substr(0, 512);
  const size_t size = APayload.size();
  const int64_t startHtml = ReadHeaderNumber(header, "StartHTML:");
  const int64_t endHtml = ReadHeaderNumber(header, "EndHTML:");
  if (UsableRange(startHtml, endHtml, size)) {
    AHtml = Trim(DecodeSlice(APayload, startHtml, endHtml));
    if (!AHtml.empty()) return true;
  }
  const int64_t startFragment = ReadHeaderNumber(header, "StartFragment:");
  const int64_t endFragment = ReadHeaderNumber(header, "EndFragment:");
  if (UsableRange(startFragment, endFragment, size)) {
    AHtml = Trim(DecodeSlice(APayload, startFragment, endFragment));
    // Some ranges enclose the marker comments themselves; then only what lies between them is
    // kept.
    if (Contains(AHtml, kStartFragment)) AHtml = Trim(ExtractHtmlFragment(AHtml));
    if (!AHtml.empty()) return true;
  }
  AHtml = Trim(ExtractHtmlFragmentBytes(APayload));
  return !AHtml.empty();
}

// Takes the part between the markers if there are any, else the part named by header offsets, else
// returns the text unchanged.
std::u16string ExtractHtmlFragment(std::u16string_view AText) {
  bool found = false;
  const std::u16string_view piece = BetweenFragmentMarkers(AText, kStartFragment, kEndFragment, found);
  if (found) return std::u16string(piece);
  if (Contains(AText, u"StartFragment:") || Contains(AText, u"StartHTML:")) {
    std::u16string out;
    // The offsets count UTF-8 bytes, so the text is encoded again before slicing. The test above
    // spares text without header keys this conversion.
    if (SliceByHeaderOffsets(Utf16ToUtf8(AText), out)) return out;
  }
  return std::u16string(AText);
}

}  // namespace corvanite
