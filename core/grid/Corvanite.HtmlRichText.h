#pragma once
// HTML and rich text: the forgiving reader that turns markup and CSS into
// rich-text runs, the writer that turns runs into inline HTML, the "HTML
// Format" clipboard envelope, and the reader that turns clipboard HTML into
// rows of pasted cells. Free functions without state; nothing here throws on
// foreign input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.Theme.h"

namespace corvanite {

// ---- Reading: CSS, character references, markup to runs ----

// ARGB of a CSS colour: a name of the table, #rgb, #rrggbb (anything after
// the six digits ignored) or rgb(r, g, b) with each part clamped to 0..255;
// anything else is opaque black. The alpha byte is always $FF.
[[nodiscard]] uint32_t CssColorToARGB(std::u16string_view AValue);

// Applies the font declarations of a style text ("color:red; font-weight:bold").
void ApplyCssToFont(std::u16string_view ACss, TCellFontInfo& AFont);
// The font declarations to the format's font, background colours to its fill.
void ApplyCssToFormat(std::u16string_view ACss, TCellFormat& AFormat);

// Character references decoded (named ones of the five plus nbsp, which gives
// a plain space; numeric ones, where NUL, surrogates and values above
// U+10FFFF give U+FFFD); carriage returns and line feeds dropped.
[[nodiscard]] std::u16string HtmlUnescape(std::u16string_view AText);

// The value of a tag attribute by the loose rule of the reader: the first
// "name=" anywhere in the tag, the value quoted or up to a blank or ">".
// ALowerTag is the tag text lower-cased (ASCII), of the same length; AName is
// lower case. AQuoted, when given, tells whether the value began with a quote.
[[nodiscard]] std::u16string HtmlTagAttribute(std::u16string_view ATag, std::u16string_view ALowerTag,
                                              std::u16string_view AName, bool* AQuoted = nullptr);

// Runs of inline markup, starting from a base font.
[[nodiscard]] TRichTextRuns HtmlToRichText(std::u16string_view AHtml, const TCellFontInfo& ABaseFont);
[[nodiscard]] TRichTextRuns HtmlToRichText(std::u16string_view AHtml);
[[nodiscard]] std::u16string HtmlToPlain(std::u16string_view AHtml);
[[nodiscard]] std::u16string RichTextToPlain(const TRichTextRuns& ARuns);

// Names equal ignoring ASCII case, sizes within 0.01 pt, flags equal, colours
// of the same ARGB and theme index with tints within 0.0001.
[[nodiscard]] bool SameRunFont(const TCellFontInfo& A, const TCellFontInfo& B);
// False for no runs, true for two or more, and for one when its font is not
// the base font.
[[nodiscard]] bool RichTextHasFormatting(const TRichTextRuns& ARuns, const TCellFontInfo& ABaseFont);

// ---- Writing: runs to HTML, the clipboard envelope ----

// < > & and the double quote as entities, line feeds as <br>, carriage
// returns dropped.
[[nodiscard]] std::u16string HtmlEscape(std::u16string_view AText);
// "#rrggbb" of a colour, theme colours resolved when a theme is given.
[[nodiscard]] std::u16string ColorRefToCssHex(const TColorRef& AColor, const TCorvaniteTheme* ATheme);
// Inline HTML of runs: b > i > u > s > sup/sub > span from the outside in,
// the span carrying the family, size and colour that differ from the default
// font.
[[nodiscard]] std::u16string RichTextToHtml(const TRichTextRuns& ARuns, const TCorvaniteTheme* ATheme = nullptr);

// The name of the clipboard format of the envelope.
inline constexpr std::u16string_view kHtmlClipboardFormat = u"HTML Format";

// The UTF-8 "HTML Format" payload around a fragment (without the closing zero).
[[nodiscard]] std::string BuildCfHtml(std::u16string_view AFragment);
// Replaces the clipboard with the text and, when the fragment is not empty,
// the fragment in its envelope. Does nothing when the clipboard cannot be had.
void CopyTextAndHtmlToClipboard(std::u16string_view AText, std::u16string_view AFragment);
// The HTML of the clipboard's "HTML Format" data: the whole StartHTML..EndHTML
// document when its offsets are usable, else the fragment.
[[nodiscard]] bool TryGetHtmlFromClipboard(std::u16string& AHtml);
// The same for the bytes of a payload (trailing zero bytes allowed).
[[nodiscard]] bool TryReadHtmlClipboardPayload(std::string_view APayload, std::u16string& AHtml);
// The fragment of an envelope or document: between the fragment comments, or
// by the header's byte offsets, or the text itself.
[[nodiscard]] std::u16string ExtractHtmlFragment(std::u16string_view AText);

// ---- Clipboard HTML to cells ----

struct THtmlPastedCell {
  std::u16string Text;   // the plain text
  std::u16string Style;  // CSS for the whole cell: class rules first, the inline style last
  TRichTextRuns Runs;    // empty unless HasRichText
  bool HasRichText = false;
  friend bool operator==(const THtmlPastedCell&, const THtmlPastedCell&) = default;
};

using THtmlPastedRow = std::vector<THtmlPastedCell>;
using THtmlPastedRows = std::vector<THtmlPastedRow>;

// Class styles inlined, then a table, else one cell per line or block.
[[nodiscard]] bool TryParseHtmlClipboard(std::u16string_view AHtml, THtmlPastedRows& ARows);
// Rows of td/th cells; true when a row with a complete cell was found.
[[nodiscard]] bool TryParseHtmlTable(std::u16string_view AHtml, THtmlPastedRows& ARows);
// One row of one cell per non-blank line or block.
[[nodiscard]] bool TryParseHtmlBlocks(std::u16string_view AHtml, THtmlPastedRows& ARows);
// The document with every class rule of its style sheets copied into the
// style attribute of the tags that name the class.
[[nodiscard]] std::u16string InlineClassStyles(std::u16string_view AHtml);

}  // namespace corvanite
