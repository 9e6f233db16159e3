// Mutated envelopes and pages through every reader: nothing may throw, read
// out of bounds (the sanitizer build watches) or break the readers' promises.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.HtmlImport.h"
#include "Corvanite.HtmlRichText.h"

using namespace corvanite;

namespace {

// Between them the seeds reach each reader: two envelopes, one built and one written by hand with
// a style sheet and mixed-case cells, then bare pages with a nested list, unquoted attributes and
// numeric references. &#0; and &#99999999; lie at the two ends of trouble, since the second is far
// above the last code point, 0x10FFFF.
const std::vector<std::string> kSeeds = {
    BuildCfHtml(u"<b>\u00e9</b><span style=\"color:#f00\">x</span>"),
    "Version:0.9\r\nStartHTML:0000000097\r\nEndHTML:0000000300\r\nStartFragment:0000000150\r\n"
    "EndFragment:0000000200\r\n<html><head><style>.a{color:red}.b{font-family:\"F\",serif}</style></head>"
    "<body><!--StartFragment--><table><tr><td class=\"a b\">1</td><TD>2<br>3</TD></tr></table>"
    "<!--EndFragment--></body></html>",
    "<ul><li>a<ol><li>b</li></ol></li><li>&#x41;&amp;&#0;</li></ul><table><tr><th>h</th></tr></table>",
    "<p>x<font face='A, B' size=7 color=rgb(1,2,3)>y</font></p><h1>t</h1><!-- c --><script>z</script>&#99999999;",
};

// Many tokens are half a construct, so an insertion can open a tag, comment, rule or reference
// that nothing closes. The twenty-digit number does not fit in 64 bits. \xFF, a lone \xC3 and
// \xED\xA0\x80 (an encoded surrogate) are invalid UTF-8. The NUL needs std::string(1, '\0'),
// because "\0" as a literal would become an empty string.
const std::vector<std::string> kTokens = {
    "<", ">", "&", "#", ";", "\"", "'", "/", "=", " ", "\r\n", "<!--", "-->", "<td", "<TR", "<tr", "</td>",
    "<th", "</th>", "<table", "</table>", "<li", "</li>", "<ul>", "<style>", "</style>", "{", "}", "@media{",
    ".a", "class=", "style=\"", "color:", "font-size:9e99pt;", "&#x", "&#", "StartHTML:", "EndHTML:",
    "StartFragment:", "EndFragment:", "99999999999999999999", "-1", "<!--StartFragment-->",
    "<!--EndFragment-->", "\xFF", "\xC3", "\xED\xA0\x80", std::string(1, '\0'), "<br", "<b>", "</b>", "<p",
};

// Applies one to six random edits in a row, each to the result of the one before. The text is
// taken by value, so the shared seed stays as it was.
std::string Mutate(std::string AText, std::mt19937_64& ARandom) {
  const int steps = 1 + static_cast<int>(ARandom() % 6);
  for (int s = 0; s < steps; ++s) {
    // The position may equal the size, which allows an insertion at the very end. It is never
    // larger, so insert and erase cannot throw out_of_range.
    const size_t at = AText.empty() ? 0 : ARandom() % (AText.size() + 1);
    switch (ARandom() % 4) {
      case 0: AText.insert(at, kTokens[ARandom() % kTokens.size()]); break;
      case 1: AText.erase(at, ARandom() % 16); break;
      // Repeats up to 63 bytes of the text elsewhere, which can double headers, tags or markers.
      // substr returns a copy, so inserting into the same string is sound.
      case 2: AText.insert(at, AText.substr(ARandom() % (AText.size() + 1), ARandom() % 64)); break;
      // Cuts the tail off, as in a truncated clipboard. A cut at 0 leaves an empty text, which the
      // later steps and all the readers must also accept.
      default: AText.resize(at); break;
    }
  }
  return AText;
}

// Checks what holds for a run list: no run is empty, none holds a carriage return, and neighbours
// differ in font, so "x" and "y" in one font must arrive as the single run "xy". An ASSERT here
// returns from this helper only; the calling test is marked failed but goes on.
void ExpectWellFormedRuns(const TRichTextRuns& ARuns, const std::string& AInput) {
  for (size_t i = 0; i < ARuns.size(); ++i) {
    ASSERT_FALSE(ARuns[i].Text.empty()) << AInput;
    ASSERT_EQ(ARuns[i].Text.find(u'\r'), std::u16string::npos) << AInput;
    if (i > 0) {
      ASSERT_FALSE(SameRunFont(ARuns[i - 1].Font, ARuns[i].Font)) << AInput;
    }
  }
}

}  // namespace

TEST(HtmlFuzz, MutatedInputsRunClean) {
  // The fixed seed repeats the same mutations on each run of a build, so a failure can be
  // reproduced; the messages also print the input.
  std::mt19937_64 random(20261217);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    // The seeds take turns: 4000 iterations over four seeds give 1000 mutants of each.
    const std::string bytes = Mutate(kSeeds[iteration % kSeeds.size()], random);
    const std::u16string text = Utf8ToUtf16(bytes);

    std::u16string html;
    // A mutant may well be refused, so the return value itself is not checked. Success, however,
    // promises a payload that is not empty.
    if (TryReadHtmlClipboardPayload(bytes, html)) {
      ASSERT_FALSE(html.empty());
    }
    (void)ExtractHtmlFragment(text);

    const TRichTextRuns runs = HtmlToRichText(text);
    ExpectWellFormedRuns(runs, bytes);
    // Written back and read again, the text survives but for leading breaks.
    std::u16string plain = RichTextToPlain(runs);
    // Drops the leading breaks from the expected text: "\n\na\nb" becomes "a\nb", and a text of
    // breaks alone becomes empty.
    plain.erase(0, plain.find_first_not_of(u'\n') == std::u16string::npos ? plain.size() : plain.find_first_not_of(u'\n'));
    ASSERT_EQ(HtmlToPlain(RichTextToHtml(runs)), plain) << bytes;

    THtmlPastedRows rows;
    if (TryParseHtmlClipboard(text, rows)) {
      ASSERT_FALSE(rows.empty());
    }
    // Runs after a refusal too, so rows left behind by a failed parse would have to meet the same
    // rules.
    for (const auto& row : rows) {
      ASSERT_FALSE(row.empty());
      for (const auto& cell : row) {
        ASSERT_EQ(cell.HasRichText, !cell.Runs.empty());
        ExpectWellFormedRuns(cell.Runs, bytes);
      }
    }
    for (int n = 1; n <= 2; ++n) {
      std::u16string table;
      if (TryExtractNthHtmlTable(text, n, table)) {
        // The extracted table must run from the opening bracket of its first tag to the closing
        // bracket of its last.
        ASSERT_TRUE(table.starts_with(u"<") && table.ends_with(u">")) << bytes;
        (void)TryParseImportHtmlTable(table, rows);
      }
      std::vector<std::u16string> items;
      (void)TryExtractNthHtmlList(text, n, items);
    }
    // Texts with a start or end marker of their own are left out, because a second marker inside
    // the fragment could move the bounds that ExtractHtmlFragment finds. The shared ending
    // "Fragment-->" covers both markers.
    if (text.find(u"Fragment-->") == std::u16string::npos) {
      // Any fragment survives its envelope (lone surrogates as U+FFFD).
      ASSERT_TRUE(TryReadHtmlClipboardPayload(BuildCfHtml(text), html));
      ASSERT_EQ(ExtractHtmlFragment(html), Utf8ToUtf16(Utf16ToUtf8(text))) << bytes;
    }
  }
}
