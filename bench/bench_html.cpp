// HTML for the clipboard and web import: a 10,000 x 10 table as a
// spreadsheet program puts it on the clipboard (class rules, a style per
// cell), its copy as runs to HTML in the envelope, and the tables of a 1 MB
// web page.
#include <benchmark/benchmark.h>

#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.HtmlImport.h"
#include "Corvanite.HtmlRichText.h"

using namespace corvanite;

namespace {

// Times reading and writing HTML over text built in memory, with no file or network involved. The
// paste benchmark and the three page benchmarks take their input from two functions that build a
// string on the first call and return the same constant one afterwards. Each benchmark fetches or
// builds its input before its timed loop, so generating it is not measured. Result objects are
// declared inside the loops, so each pass starts from empty ones and their release counts towards
// the time.
constexpr int kRows = 10000;
constexpr int kCols = 10;

const std::u16string& ClipboardTable() {
  static const std::u16string html = [] {
    std::u16string out =
        u"<html><head><style><!--\r\ntd{padding:0px;}\r\n.xl65{font-weight:700;color:#1F4E79;}\r\n"
        u".xl66{background:#FFF2CC;font-family:\"Segoe UI\",sans-serif;}\r\n.xl67{mso-number-format:\"0.00\";}\r\n"
        u"--></style></head><body><table>\r\n";
    for (int r = 0; r < kRows; ++r) {
      out += u"<tr height=20>\r\n";
      for (int c = 0; c < kCols; ++c) {
        // Numbers run on across rows, so each cell holds a different value: row 2, column 3 gives
        // 2 * 10 + 3 = 23, and the last cell gives 99999.
        const std::u16string value = IntToText(static_cast<int64_t>(r) * kCols + c);
        // The order of the tests decides the mix within a row: column 0 is xl65, columns 3, 6 and
        // 9 are xl66, columns 4 and 8 are xl67 with a nested font tag, and columns 1, 2, 5 and 7
        // are bare cells.
        if (c == 0) {
          out.append(u"<td class=xl65>Item ").append(value).append(u"</td>\r\n");
        } else if (c % 3 == 0) {
          out.append(u"<td class=xl66 style=\"text-align:right\">").append(value).append(u"</td>\r\n");
        } else if (c % 4 == 0) {
          out.append(u"<td class=xl67>").append(value).append(u"<font color=red>!</font></td>\r\n");
        } else {
          out.append(u"<td>").append(value).append(u"</td>\r\n");
        }
      }
      out += u"</tr>\r\n";
    }
    out += u"</table></body></html>";
    return out;
  }();
  return html;
}

// About 1 MB: navigation lists, scripts, paragraphs and 40 tables, some with
// a nested table.
const std::u16string& WebPage() {
  static const std::u16string html = [] {
    // The script holds a bare < that is program text and does not open a tag.
    std::u16string out = u"<!DOCTYPE html><html><head><title>Prices</title><script>var a = 1 < 2;</script></head><body>";
    int table = 0;
    // The size is checked only between blocks, so the page ends with a complete table and runs
    // somewhat past 1,000,000 characters.
    while (out.size() < 1000000) {
      out += u"<ul class=nav><li><a href=\"/a\">Home</a></li><li>Products<ol><li>One</li><li>Two</li></ol></li></ul>";
      out += u"<p>Some <b>text</b> about the figures below &amp; their sources.</p>";
      out += u"<table class=\"data\"><thead><tr><th>Name</th><th>Price</th><th>Change</th></tr></thead><tbody>";
      for (int r = 0; r < 150; ++r) {
        out.append(u"<tr><td>Name ").append(IntToText(r)).append(u"</td><td style=\"color:#060\">");
        out.append(IntToText(r * 7 + table)).append(u".25</td><td><span class=up>+1.5%</span></td></tr>");
      }
      // Tables 0, 4, 8 and so on get one extra row whose single cell holds a table of its own.
      if (table % 4 == 0) out += u"<tr><td><table><tr><td>nested</td></tr></table></td></tr>";
      out += u"</tbody></table>";
      ++table;
    }
    out += u"</body></html>";
    return out;
  }();
  return html;
}

// Counts tables by asking for number 1, 2, 3 and so on until one is not found. With three to find,
// the fourth request fails and 3 is returned, which is also the 1-based number of the last table.
int TableCount(std::u16string_view APage) {
  int count = 0;
  std::u16string table;
  while (TryExtractNthHtmlTable(APage, count + 1, table)) ++count;
  return count;
}

void BM_HtmlPasteClipboardTable(benchmark::State& AState) {
  const std::u16string& html = ClipboardTable();
  for (auto _ : AState) {
    THtmlPastedRows rows;
    benchmark::DoNotOptimize(TryParseHtmlClipboard(html, rows));
    benchmark::DoNotOptimize(rows.data());
  }
  // A char16_t takes two bytes, so the length is doubled to give a rate in bytes.
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(html.size() * 2));
  AState.counters["cells"] = kRows * kCols;
}
BENCHMARK(BM_HtmlPasteClipboardTable)->Unit(benchmark::kMillisecond);

void BM_HtmlCopyClipboardTable(benchmark::State& AState) {
  TCellFontInfo bold;
  bold.Bold = true;
  bold.Color = TColorRef::FromARGB(0xFF1F4E79);
  const TRichTextRuns plain{{u"12345", TCellFontInfo{}}};
  // The first run contains a <, which HTML text has to carry as an entity, so this cell covers
  // escaping as well as styling.
  const TRichTextRuns styled{{u"Item <", bold}, {u"12345", TCellFontInfo{}}};
  for (auto _ : AState) {
    std::u16string fragment;
    // Room for 4,000,000 characters, 40 per cell, is reserved up front to limit regrowth while
    // appending. The cast comes first so that the product is computed as size_t.
    fragment.reserve(static_cast<size_t>(kRows) * kCols * 40);
    fragment += u"<table>";
    for (int r = 0; r < kRows; ++r) {
      fragment += u"<tr>";
      // Column 0 takes the two-run styled text and the other nine columns the plain run, so one
      // cell in ten carries formatting.
      for (int c = 0; c < kCols; ++c) fragment.append(u"<td>").append(RichTextToHtml(c == 0 ? styled : plain)).append(u"</td>");
      fragment += u"</tr>";
    }
    fragment += u"</table>";
    // The timed work is a round trip: the fragment is wrapped into the clipboard payload, then
    // read back out of it.
    const std::string payload = BuildCfHtml(fragment);
    std::u16string back;
    benchmark::DoNotOptimize(TryReadHtmlClipboardPayload(payload, back));
  }
  AState.counters["cells"] = kRows * kCols;
}
BENCHMARK(BM_HtmlCopyClipboardTable)->Unit(benchmark::kMillisecond);

// IMPORTHTML's call: one table by number (the last, a scan of the whole page)
// read into cells.
void BM_HtmlImportLastTableOfPage(benchmark::State& AState) {
  const std::u16string& page = WebPage();
  const int last = TableCount(page);
  for (auto _ : AState) {
    std::u16string table;
    THtmlPastedRows rows;
    benchmark::DoNotOptimize(TryExtractNthHtmlTable(page, last, table));
    benchmark::DoNotOptimize(TryParseImportHtmlTable(table, rows));
  }
  // The rate is based on the whole page and not on the one table extracted, since reaching the
  // last table means passing over everything before it.
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(page.size() * 2));
  AState.counters["tables"] = last;
}
BENCHMARK(BM_HtmlImportLastTableOfPage)->Unit(benchmark::kMillisecond);

// Every table of the page, each asked for by number as the function does.
void BM_HtmlImportAllTablesOfPage(benchmark::State& AState) {
  const std::u16string& page = WebPage();
  const int count = TableCount(page);
  for (auto _ : AState) {
    // Table numbers start at 1, so count itself is included. No position is handed from one call
    // to the next, so each request names its table by number alone.
    for (int n = 1; n <= count; ++n) {
      std::u16string table;
      THtmlPastedRows rows;
      benchmark::DoNotOptimize(TryExtractNthHtmlTable(page, n, table));
      benchmark::DoNotOptimize(TryParseImportHtmlTable(table, rows));
    }
  }
  AState.counters["tables"] = count;
}
BENCHMARK(BM_HtmlImportAllTablesOfPage)->Unit(benchmark::kMillisecond);

void BM_HtmlPlainTextOfPage(benchmark::State& AState) {
  const std::u16string& page = WebPage();
  for (auto _ : AState) benchmark::DoNotOptimize(HtmlToPlain(page));
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(page.size() * 2));
}
BENCHMARK(BM_HtmlPlainTextOfPage)->Unit(benchmark::kMillisecond);

// 100,000 nested elements closed by tags that match none of them.
void BM_HtmlUnmatchedClosingTags(benchmark::State& AState) {
  // No b element is ever closed, so all 100,000 are still open at every closing q tag. A parser
  // that searched all the open elements for each of them would make 100,000 * 100,000 = 10 billion
  // comparisons, which is the growth this input brings to light.
  std::u16string html;
  for (int i = 0; i < 100000; ++i) html += u"<b>x";
  for (int i = 0; i < 100000; ++i) html += u"</q>y";
  for (auto _ : AState) benchmark::DoNotOptimize(HtmlToRichText(html));
}
BENCHMARK(BM_HtmlUnmatchedClosingTags)->Unit(benchmark::kMillisecond);

}  // namespace
