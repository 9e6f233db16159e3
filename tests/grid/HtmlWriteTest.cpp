// Runs to HTML, the "HTML Format" envelope and the clipboard round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.HtmlRichText.h"

using namespace corvanite;

namespace {

// Takes a plain function pointer, so the lambdas passed in must not capture anything. Each starts
// from a default font, which keeps a case down to the properties it changes.
TCellFontInfo Font(void (*AChange)(TCellFontInfo&)) {
  TCellFontInfo font;
  AChange(font);
  return font;
}

// A header padded to 128 bytes before the body; offsets count from the body,
// negative ones are written as they are.
std::string WithHeader(long long AStartHtml, long long AEndHtml, long long AStartFragment, long long AEndFragment,
                       const std::string& ABody) {
  // A negative offset must reach the header unshifted, because -1 there marks an absent value and
  // adding 128 would turn it into the position 127.
  auto at = [](long long AOffset) { return AOffset < 0 ? AOffset : AOffset + 128; };
  char header[160];
  const int length = std::snprintf(header, sizeof(header),
                                   "Version:1.0\r\nStartHTML:%lld\r\nEndHTML:%lld\r\nStartFragment:%lld\r\nEndFragment:%lld\r\n",
                                   at(AStartHtml), at(AEndHtml), at(AStartFragment), at(AEndFragment));
  // The fixed header text takes 65 bytes, which leaves 63 for the digits of the four offsets. A
  // longer header would make the unsigned subtraction wrap and ask for an enormous padding string.
  return std::string(header, static_cast<size_t>(length)) + std::string(128 - static_cast<size_t>(length), ' ') + ABody;
}

// Installs a fresh in-memory clipboard for each test, since the framework builds a new fixture
// object every time. Removing it in TearDown keeps one test's backend from reaching the next.
class MemoryClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClipboardBackend(Clipboard); }
  void TearDown() override { SetClipboardBackend(nullptr); }
  // Shared with the installed backend, so a test can inspect or block the same clipboard that the
  // copy and read functions use.
  std::shared_ptr<TMemoryClipboard> Clipboard = std::make_shared<TMemoryClipboard>();
};

}  // namespace

TEST(HtmlEscape, EscapesTextAndAttributes) {
  // CR is dropped and LF becomes the break element, so a CR LF pair gives one break and a lone CR
  // gives none. The apostrophe stays as it is.
  EXPECT_EQ(HtmlEscape(u"<&\"'\r\n>"), u"&lt;&amp;&quot;'<br>&gt;");
  EXPECT_EQ(HtmlEscape(u"a\nb\rc"), u"a<br>bc");
}

// Elements nest in a fixed order, b, i, u, s, then sup or sub, with the span innermost. The span
// lists only what differs from the default font: a size of 11.004 and a name in other case count
// as equal. Sizes are written as whole points, 12.5 giving 12pt, and a double underline becomes a
// plain u.
TEST(RichTextToHtml, RunsBecomeNestedElements) {
  struct {
    TCellFontInfo Font;
    const char16_t* Html;
  } cases[] = {
      {TCellFontInfo{}, u"x&lt;y"},
      {Font([](TCellFontInfo& f) { f.Name = u"Arial"; f.Size = 14; f.Bold = true; f.Color = TColorRef::FromARGB(0xFFFF0000); }),
       u"<b><span style=\"font-family:Arial;font-size:14pt;color:#ff0000;\">x&lt;y</span></b>"},
      {Font([](TCellFontInfo& f) { f.Size = 11.004f; f.Name = u"calibri"; }), u"x&lt;y"},
      {Font([](TCellFontInfo& f) { f.Size = 11.4f; }), u"<span style=\"font-size:11pt;\">x&lt;y</span>"},
      {Font([](TCellFontInfo& f) { f.Size = 12.5f; }), u"<span style=\"font-size:12pt;\">x&lt;y</span>"},
      {Font([](TCellFontInfo& f) {
         f.Bold = f.Italic = f.Strikethrough = true;
         f.Underline = usDouble;
         f.Script = spSuperscript;
         f.Color = TColorRef::FromARGB(0xFF0A141E);
       }),
       u"<b><i><u><s><sup><span style=\"color:#0a141e;\">x&lt;y</span></sup></s></u></i></b>"},
      {Font([](TCellFontInfo& f) { f.Script = spSubscript; f.Color = TColorRef::FromARGB(0x00000000); }),
       u"<sub>x&lt;y</sub>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RichTextToHtml({{u"x<y", c.Font}}), c.Html);
  // Each run closes its own elements before the next starts, so the italic covers c alone.
  EXPECT_EQ(RichTextToHtml({{u"a\nb", TCellFontInfo{}}, {u"c", Font([](TCellFontInfo& f) { f.Italic = true; })}}),
            u"a<br>b<i>c</i>");
}

TEST(RichTextToHtml, ThemeColoursResolveThroughTheTheme) {
  const TCorvaniteTheme theme;
  TCellFontInfo font;
  font.Color = TColorRef{0xFF112233, 4, 0};
  // With no theme passed, the ARGB value stored in the reference is written as it stands.
  EXPECT_EQ(RichTextToHtml({{u"x", font}}), u"<span style=\"color:#112233;\">x</span>");
  EXPECT_EQ(ColorRefToCssHex(font.Color, &theme), ColorRefToCssHex(TColorRef::FromARGB(theme.ResolveThemeColor(4, 0)), nullptr));
  // Guards the comparison above: if the theme were ignored on both paths, the stored 112233 would
  // come out here.
  EXPECT_NE(ColorRefToCssHex(font.Color, &theme), u"#112233");
}

// Quotes, angle brackets, backslashes, semicolons, braces and control characters are removed from
// the name, because each could end the attribute or the declaration. An ampersand is escaped
// instead of removed. A name with nothing left writes no span at all.
TEST(RichTextToHtml, FontNamesCannotLeaveTheAttribute) {
  struct {
    const char16_t* Name;
    const char16_t* Html;
  } cases[] = {
      {u"x\"><img>", u"<span style=\"font-family:ximg;\">t</span>"},
      {u"a'b\\c;d{e}f\x01g\ti", u"<span style=\"font-family:abcdefgi;\">t</span>"},
      {u"Tom & Jerry", u"<span style=\"font-family:Tom &amp; Jerry;\">t</span>"},
      {u"\"<>\"", u"t"},
  };
  for (const auto& c : cases) {
    TCellFontInfo font;
    font.Name = c.Name;
    EXPECT_EQ(RichTextToHtml({{u"t", font}}), c.Html);
  }
}

TEST(CfHtml, HeaderCountsBytes) {
  // The offsets are padded to ten digits, so the header is 105 bytes whatever their values. The 34
  // bytes of opening markup put the fragment at 139. It has eight characters but nine bytes, as
  // the accented letter takes two in UTF-8, so it ends at 148, and 34 closing bytes make 182.
  const std::string payload = BuildCfHtml(u"<b>\u00e9</b>");
  EXPECT_EQ(payload.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000182\r\nStartFragment:0000000139\r\n"
            "EndFragment:0000000148\r\n");
  EXPECT_EQ(payload.size(), 182u);
  EXPECT_EQ(payload.substr(105, 34), "<html><body>\r\n<!--StartFragment-->");
  EXPECT_EQ(payload.substr(139, 9), "<b>\xC3\xA9</b>");
  EXPECT_EQ(payload.substr(148), "<!--EndFragment-->\r\n</body></html>");
}

TEST_F(MemoryClipboardTest, CopyReadsBackWhole) {
  CopyTextAndHtmlToClipboard(u"\u00e9", u"<b>\u00e9</b>");
  // The copy must release the clipboard when done, or the read that follows could not open it.
  EXPECT_FALSE(Clipboard->IsOpen());
  std::u16string html;
  ASSERT_TRUE(TryGetHtmlFromClipboard(html));
  EXPECT_EQ(html, u"<html><body>\r\n<!--StartFragment--><b>\u00e9</b><!--EndFragment-->\r\n</body></html>");
  EXPECT_EQ(ExtractHtmlFragment(html), u"<b>\u00e9</b>");
  std::u16string text;
  ASSERT_TRUE(Clipboard->Open());
  EXPECT_TRUE(Clipboard->GetText(text));
  std::vector<uint8_t> block;
  EXPECT_TRUE(Clipboard->GetData(kHtmlClipboardFormat, block));
  Clipboard->Close();
  EXPECT_EQ(text, u"\u00e9");
  // The 182 bytes of the payload plus one terminating zero, which the reader strips again.
  ASSERT_EQ(block.size(), 183u);
  EXPECT_EQ(block.back(), 0);
}

TEST_F(MemoryClipboardTest, EmptyFragmentPutsOnlyText) {
  CopyTextAndHtmlToClipboard(u"old", u"<i>old</i>");
  CopyTextAndHtmlToClipboard(u"new", u"");
  // The second copy empties the clipboard first; otherwise the old markup would still sit beside
  // the new text and a paste would pick it up.
  EXPECT_EQ(Clipboard->FormatCount(), 1u);
  std::u16string html;
  EXPECT_FALSE(TryGetHtmlFromClipboard(html));
  EXPECT_TRUE(html.empty());
}

TEST_F(MemoryClipboardTest, HeldClipboardIsLeftAlone) {
  CopyTextAndHtmlToClipboard(u"kept", u"<b>kept</b>");
  Clipboard->SetBusy(true);
  // While the clipboard is held this copy has no effect, and the earlier content must survive it
  // whole.
  CopyTextAndHtmlToClipboard(u"lost", u"<b>lost</b>");
  std::u16string html;
  EXPECT_FALSE(TryGetHtmlFromClipboard(html));
  Clipboard->SetBusy(false);
  ASSERT_TRUE(TryGetHtmlFromClipboard(html));
  EXPECT_EQ(ExtractHtmlFragment(html), u"<b>kept</b>");
}

TEST(Clipboard, NoBackendFailsQuietly) {
  SetClipboardBackend(nullptr);
  CopyTextAndHtmlToClipboard(u"a", u"<b>a</b>");
  // Starts non-empty to show that a failed read clears the output instead of leaving the old
  // value.
  std::u16string html = u"stale";
  EXPECT_FALSE(TryGetHtmlFromClipboard(html));
  EXPECT_TRUE(html.empty());
}

TEST(CfHtmlPayload, ForeignPayloadsFallBackStepByStep) {
  const std::string doc = "<html><head><style>.a{color:red}</style></head><body><!--StartFragment-->"
                          "<b>x</b><!--EndFragment--></body></html>";
  // Offsets are searched for in the document itself, so editing the string cannot leave them
  // stale. WithHeader then shifts them past the header.
  const long long bold = static_cast<long long>(doc.find("<b>"));
  const long long endMarker = static_cast<long long>(doc.find("<!--EndF"));
  const long long body = static_cast<long long>(doc.find("<body>"));
  const long long bodyEnd = static_cast<long long>(doc.find("</body>"));
  const long long size = static_cast<long long>(doc.size());
  struct {
    std::string Payload;
    std::string Html;
  } cases[] = {
      // The whole document of the offsets, head and style sheet included.
      {WithHeader(0, size, bold, endMarker, doc), doc},
      // StartHTML -1: the fragment offsets, and the markers inside them.
      {WithHeader(-1, -1, bold, endMarker, doc), "<b>x</b>"},
      {WithHeader(-1, size, body, bodyEnd, doc), "<b>x</b>"},
      // Offsets beyond the data, or saturating 30-digit ones: the comment markers.
      {"StartHTML:0\r\nEndHTML:99999\r\nStartFragment:0\r\nEndFragment:999999999999999999999999999999\r\n" + doc,
       "<b>x</b>"},
      {WithHeader(size, 0, 5, 5, doc), "<b>x</b>"},
      // Invalid UTF-8 decodes to replacement characters; zero bytes at the end go.
      {std::string("<b>\xFF\xC3</b>\0\0", 12), "<b>\xEF\xBF\xBD\xEF\xBF\xBD</b>"},
      {"  plain text  ", "plain text"},
      {std::string("\0", 1), ""},
  };
  for (const auto& c : cases) {
    std::u16string html;
    // Success and non-empty output go together: a payload of a single zero byte returns false and
    // an empty string.
    EXPECT_EQ(TryReadHtmlClipboardPayload(c.Payload, html), !c.Html.empty()) << c.Payload;
    EXPECT_EQ(U8(html), c.Html) << c.Payload;
  }
}

TEST(CfHtmlPayload, OffsetsFoundBeyondTheHeaderSliceBytes) {
  // Keys past the first 512 bytes are not the header; the last fallback still
  // finds them, and cuts the bytes before decoding.
  const size_t start = 600 + 48 + 4;  // padding, the keys, two e-acute
  char keys[64];
  // Ten-digit padding fixes the keys at 48 bytes, so start is known before they are written, and
  // the end lies 8 bytes on, the length of the italic element. Cutting after decoding would start
  // two characters late, since the two accented letters take four bytes but two code units.
  std::snprintf(keys, sizeof(keys), "StartFragment:%010zu EndFragment:%010zu ", start, start + 8);
  const std::string payload = std::string(600, ' ') + keys + "\xC3\xA9\xC3\xA9<i>y</i>tail";
  ASSERT_EQ(payload.find("<i>"), start);
  std::u16string html;
  ASSERT_TRUE(TryReadHtmlClipboardPayload(payload, html));
  EXPECT_EQ(html, u"<i>y</i>");
}

TEST(ExtractHtmlFragment, MarkersThenByteOffsetsThenWhole) {
  // The fragment ends at the first end marker after the start, and without one it runs to the end
  // of the text.
  EXPECT_EQ(ExtractHtmlFragment(u"a<!--StartFragment-->b<!--EndFragment-->c<!--EndFragment-->"), u"b");
  EXPECT_EQ(ExtractHtmlFragment(u"a<!--StartFragment-->bc"), u"bc");
  EXPECT_EQ(ExtractHtmlFragment(u"no markers <b>x</b>"), u"no markers <b>x</b>");
  // The offsets count UTF-8 bytes: two é before the fragment take four bytes.
  const std::u16string text = u"StartFragment:45\nEndFragment:53\n\u00e9\u00e9.........<b>x</b>";
  // Confirms the number in the header: 17 and 15 bytes of keys, 4 for the accented letters and 9
  // dots make 45.
  ASSERT_EQ(Utf16ToUtf8(text).find("<b>"), 45u);
  EXPECT_EQ(ExtractHtmlFragment(text), u"<b>x</b>");
  // The end offset lies beyond the text, so the input comes back whole, key lines included.
  EXPECT_EQ(ExtractHtmlFragment(u"StartHTML:5\nEndHTML:999\nab"), u"StartHTML:5\nEndHTML:999\nab");
}
