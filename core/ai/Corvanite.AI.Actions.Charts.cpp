/*
 * Carries out an assistant's requests on a sheet's charts and pictures and answers with plain
 * text, where a refusal starts with "Error:". Charts are addressed by their rank among the charts
 * of the sheet's drawing list, and one lookup turns that rank into a list position before a chart
 * is changed or deleted. Changes and deletions run as undo commands on the workbook. Pictures
 * arrive as a file path, a URL or Base64 text; each route checks size and signature in its own
 * way, then hands bytes and media type to one shared insert step.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.AI.Types.h"
#include "Corvanite.Base.Base64.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Http.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.WebPolicy.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace corvanite {

namespace {

constexpr std::u16string_view kChartCrLf = u"\r\n";
constexpr std::u16string_view kChartNoActiveSheet = u"Error: no active sheet";
constexpr std::u16string_view kPictureTooLarge = u"Error: image too large (max 8 MB)";
constexpr std::u16string_view kPictureNotAnImage = u"Error: not an image";
constexpr std::u16string_view kPictureNotAnImageFile = u"Error: not an image file: ";
// These two limits apply when the web policy sets no positive timeout of its own.
constexpr int32_t kPictureConnectTimeoutMs = 15000;
constexpr int32_t kPictureResponseTimeoutMs = 30000;

std::u16string ChartQuoted(std::u16string_view AText) { return u"\"" + std::u16string(AText) + u"\""; }

// The anchor is clamped to column 1 and row 1, so a drawing whose anchor holds 0 is reported at A1
// instead of an unprintable address.
std::u16string ChartAnchorCell(const TSheetDrawing& ADrawing) {
  return TCellAddress{std::max(1, ADrawing.Anchor.FromCol), std::max(1, ADrawing.Anchor.FromRow)}.ToA1();
}

std::u16string ChartWord(const TSheetDrawing& ADrawing) {
  return CorvaniteAIChartTypeName(ADrawing.ChartType, ADrawing.ChartIs3D);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// still ends: doubling the apostrophe in "it's" matches at 2 and goes on from 4. AFrom must not be
// empty, because an empty text matches at every position and the loop would not finish.
void ChartReplaceAll(std::u16string& AText, std::u16string_view AFrom, std::u16string_view ATo) {
  for (size_t at = AText.find(AFrom); at != std::u16string::npos; at = AText.find(AFrom, at + ATo.size()))
    AText.replace(at, AFrom.size(), ATo);
}

// The counts of listed drawings by kind: shapes, charts, pictures, others.
struct TDrawingCounts {
  int32_t Shapes = 0, Charts = 0, Pictures = 0, Other = 0;
  [[nodiscard]] int32_t Total() const noexcept { return Shapes + Charts + Pictures + Other; }
  // A kind without a counter of its own lands in Other, so Total equals the number of drawings
  // counted.
  void Count(TSheetDrawingKind AKind) noexcept {
    switch (AKind) {
      case sdkShape: ++Shapes; break;
      case sdkChart: ++Charts; break;
      case sdkPicture: ++Pictures; break;
      default: ++Other; break;
    }
  }
  // The "other" part appears when there is something to report, as in "(2 shape(s), 1 chart(s), 0
  // picture(s), 1 other)".
  [[nodiscard]] std::u16string Breakdown() const {
    std::u16string text = u"(" + IntToText(Shapes) + u" shape(s), " + IntToText(Charts) + u" chart(s), " +
                          IntToText(Pictures) + u" picture(s)";
    if (Other > 0) text += u", " + IntToText(Other) + u" other";
    return text + u")";
  }
};

// The image types a picture may carry.
bool PictureTypeAllowed(std::u16string_view AType) {
  return AType == u"image/png" || AType == u"image/jpeg" || AType == u"image/gif" || AType == u"image/bmp" ||
         AType == u"image/webp";
}

// The media type of a Content-Type value: before any parameter, trimmed, lower-cased.
std::u16string PictureMediaType(std::u16string_view AContentType) {
  // Without a semicolon find gives npos and substr keeps the whole value. "Image/PNG; q=1" becomes
  // "image/png", the form PictureTypeAllowed compares with.
  return AsciiLowerCase(TrimView(AContentType.substr(0, AContentType.find(u';'))));
}

// Owns the descriptor, so each early return of ReadPictureFile closes it. It must not be copied,
// since both copies would close the same number.
struct TPictureFd {
  int Fd = -1;
  ~TPictureFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Missing also stands for a path that exists but can't be opened, and NotRegular also for a read
// that fails midway. CorvaniteAIInsertPicture turns the values into its messages.
enum class TPictureRead { Ok, Missing, NotRegular, TooLarge };

// Reads a regular file of at most the image cap. The file is opened without
// blocking (a FIFO or device never stalls the thread) and judged by the
// descriptor, so what is read is what was checked.
TPictureRead ReadPictureFile(const std::u16string& APath, std::vector<uint8_t>& ABytes) {
  const std::string path = Utf16ToUtf8(APath);
  struct stat info {};
  // This first look tells whether the path resolves at all; type and size are taken from the open
  // descriptor further down.
  if (::stat(path.c_str(), &info) != 0) return TPictureRead::Missing;
  TPictureFd file;
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a
  // terminal device from becoming the controlling terminal of the process.
  file.Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.Fd < 0) return TPictureRead::Missing;
  if (::fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode)) return TPictureRead::NotRegular;
  // The cap is inclusive, so a file of exactly kCorvaniteAIMaxImageBytes passes.
  if (static_cast<uintmax_t>(info.st_size) > kCorvaniteAIMaxImageBytes) return TPictureRead::TooLarge;
  // One byte past the checked size, so a file that grew since is refused too.
  ABytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t filled = 0;
  // read may deliver fewer bytes than asked for, so the loop goes on until the buffer is full or
  // the end of the file is reached.
  while (filled < ABytes.size()) {
    const ssize_t n = ::read(file.Fd, ABytes.data() + filled, ABytes.size() - filled);
    if (n < 0) return TPictureRead::NotRegular;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  // Drops the spare byte when the file kept its size, and the unused rest when it shrank after the
  // check.
  ABytes.resize(filled);
  return filled > kCorvaniteAIMaxImageBytes ? TPictureRead::TooLarge : TPictureRead::Ok;
}

// The content type a picture file's extension names; empty for any other extension.
std::u16string PictureTypeOfExtension(const std::u16string& APath) {
  // The last extension counts, with its dot and in lower case: "Photo.old.JPG" gives ".jpg". WebP
  // has no entry below, so a .webp path is refused by the file route although the other two routes
  // accept that type.
  const std::u16string extension =
      AsciiLowerCase(Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(APath)).extension().string()));
  if (extension == u".png") return u"image/png";
  if (extension == u".jpg" || extension == u".jpeg") return u"image/jpeg";
  if (extension == u".gif") return u"image/gif";
  if (extension == u".bmp") return u"image/bmp";
  return {};
}

// Blanks and line breaks may stand anywhere, but once a "=" was seen a further symbol is refused:
// "QUI=" passes and "QU=I" does not. Neither the length nor the number of padding signs is
// checked, and an empty text passes.
bool IsBase64Text(std::u16string_view AText) {
  bool padding = false;
  for (const char16_t c : AText) {
    if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t') continue;
    if (c == u'=') {
      padding = true;
      continue;
    }
    const bool alphabet = IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'+' || c == u'/';
    if (!alphabet || padding) return false;
  }
  return true;
}

// The bytes the Base64 text decodes to at most, blanks and padding aside.
size_t Base64DecodedSize(std::u16string_view AText) {
  size_t symbols = 0;
  for (const char16_t c : AText)
    if (c != u'\r' && c != u'\n' && c != u' ' && c != u'\t' && c != u'=') ++symbols;
  // Four symbols carry three bytes, and a rest of two or three symbols carries one or two more.
  // Six symbols give 3 + 1 = 4 bytes, seven give 3 + 2 = 5, and a single left-over symbol adds
  // nothing.
  return symbols / 4 * 3 + (symbols % 4 == 0 ? 0 : symbols % 4 - 1);
}

}  // namespace

// ---- Words and references ----

TSheetChartType CorvaniteAIParseChartType(std::u16string_view AText, bool& A3D) {
  // Case, blanks, hyphens and underscores are dropped before matching, so "3-D Column" turns into
  // "3dcolumn", sets A3D and is looked up as "column". A3D is written on every call, so the
  // caller's earlier value is lost.
  A3D = false;
  std::u16string text;
  for (const char16_t c : AsciiLowerCase(TrimView(AText)))
    if (c != u'-' && c != u'_' && c != u' ') text += c;
  if (text.find(u"3d") != std::u16string::npos || text.find(u"threed") != std::u16string::npos) {
    A3D = true;
    // The longest word goes first. Removing "threed" before "threedimensional" would leave
    // "imensional" behind, and the chart word would no longer match.
    for (const std::u16string_view word : {u"threedimensional", u"threed", u"3d"}) ChartReplaceAll(text, word, u"");
  }
  static const struct {
    std::u16string_view Word;
    TSheetChartType Type;
  } kWords[] = {
      {u"bar", sctBar},         {u"barchart", sctBar},       {u"column", sctColumn},      {u"col", sctColumn},
      {u"columnchart", sctColumn}, {u"line", sctLine},       {u"linechart", sctLine},     {u"pie", sctPie},
      {u"piechart", sctPie},    {u"area", sctArea},          {u"areachart", sctArea},     {u"scatter", sctScatter},
      {u"xy", sctScatter},      {u"xyscatter", sctScatter},  {u"doughnut", sctDoughnut},  {u"donut", sctDoughnut},
      {u"radar", sctRadar},     {u"bubble", sctBubble},      {u"stock", sctStock},        {u"combo", sctCombo},
  };
  // The whole remaining text must equal an entry; a word that merely contains one doesn't match.
  for (const auto& entry : kWords)
    if (text == entry.Word) return entry.Type;
  // Unknown or empty text means a column chart and leaves A3D as found, so "3d" alone asks for a
  // 3-D column chart.
  return sctColumn;
}

// For callers that have no use for the 3-D flag; it is parsed and dropped.
TSheetChartType CorvaniteAIParseChartType(std::u16string_view AText) {
  bool is3D = false;
  return CorvaniteAIParseChartType(AText, is3D);
}

// The words are ones CorvaniteAIParseChartType reads back, including the suffix: "bar3d" gives a
// bar chart with the 3-D flag set. A type without a case is called "column", matching the parser's
// fallback.
std::u16string CorvaniteAIChartTypeName(TSheetChartType AType, bool A3D) {
  std::u16string word;
  switch (AType) {
    case sctBar: word = u"bar"; break;
    case sctLine: word = u"line"; break;
    case sctPie: word = u"pie"; break;
    case sctArea: word = u"area"; break;
    case sctScatter: word = u"scatter"; break;
    case sctDoughnut: word = u"doughnut"; break;
    case sctRadar: word = u"radar"; break;
    case sctBubble: word = u"bubble"; break;
    case sctStock: word = u"stock"; break;
    case sctCombo: word = u"combo"; break;
    default: word = u"column"; break;
  }
  return A3D ? word + u"3d" : word;
}

// A blank or an apostrophe in the sheet name calls for quotes, and inner apostrophes are doubled:
// O'Brien Q1 with A1:B2 becomes 'O''Brien Q1'!A1:B2. ARef is appended unchanged.
std::u16string CorvaniteAIQuoteSheetRef(std::u16string_view ASheetName, std::u16string_view ARef) {
  if (ASheetName.find_first_of(u" '") == std::u16string_view::npos)
    return std::u16string(ASheetName) + u"!" + std::u16string(ARef);
  std::u16string name(ASheetName);
  ChartReplaceAll(name, u"'", u"''");
  return u"'" + name + u"'!" + std::u16string(ARef);
}

// Turns a chart's rank into its position among all drawings. With shape, chart, picture, chart in
// the list, rank 1 gives position 3. Hidden charts count too, exactly as in
// CorvaniteAIDescribeCharts, which hands out the ranks; change both together or a caller would hit
// the wrong chart. The result is -1 for a null sheet, a negative rank or one past the last chart.
int32_t ChartDrawingIndex(const TWorksheet* ASheet, int32_t AChartIndex) noexcept {
  if (ASheet == nullptr || AChartIndex < 0) return -1;
  const TSheetDrawingList& list = ASheet->Drawings();
  int32_t charts = 0;
  // The rank advances on charts alone, because && skips the increment for other kinds.
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.GetItem(i)->Kind == sdkChart && charts++ == AChartIndex) return i;
  return -1;
}

// ---- Charts ----

std::u16string CorvaniteAIInsertChartOnSheet(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& ATitle,
                                             TSheetChartType AChartType, const std::u16string& AValuesFormula,
                                             const std::u16string& ACategoriesFormula, std::u16string_view AAnchorA1,
                                             int32_t AWidthCols, int32_t AHeightRows, bool AIs3D) {
  // The chart starts with a single series that shares its title and type. The formulas are stored
  // as given.
  TSheetChartSeries series;
  series.Title = ATitle;
  series.PlotKind = AChartType;
  series.ValuesFormula = AValuesFormula;
  // A blank anchor leaves one free column beside the used cells: with data up to column D (4) the
  // chart goes to column 6, row 2, which is F2. This must be worked out before the chart exists
  // and must agree with the placement made by CorvaniteAddChart, as the reply quotes it.
  series.CategoriesFormula = ACategoriesFormula;
  // The anchor cell as the authoring API will place it, taken before the chart is added.
  TCellAddress at = ASheet != nullptr && TrimView(AAnchorA1).empty()
                        ? TCellAddress{std::max(1, ASheet->UsedMaxCol() + 2), 2}
                        : TCellAddress::FromA1(TrimView(AAnchorA1));
  // An anchor that can't be read is reported as F2.
  if (!at.IsValid()) at = TCellAddress{6, 2};
  TSheetDrawing* drawing = CorvaniteAddChart(AWorkbook, ASheet, ATitle, AChartType, {series}, AAnchorA1, AWidthCols,
                                             AHeightRows);
  // The creating call has no parameter for 3-D, so the flag is set on the returned drawing, ahead
  // of the refresh.
  drawing->ChartIs3D = AIs3D;
  RefreshDrawingCharts(drawing, AWorkbook);
  // The reply states the size after the minimum of 4 columns and 8 rows, so a request for 2 x 5 is
  // reported as 4 x 8.
  return u"Inserted " + CorvaniteAIChartTypeName(AChartType, AIs3D) + u" chart " + ChartQuoted(drawing->Name) + u" at " +
         at.ToA1() + u" covering " + IntToText(std::max(4, AWidthCols)) + u" cols x " +
         IntToText(std::max(8, AHeightRows)) + u" rows";
}

// Each line carries two numbers: chart_index is the rank that the update and delete functions
// expect, drawing_index the position among all drawings. Hidden charts are listed as well, which
// keeps the ranks in step with ChartDrawingIndex.
std::u16string CorvaniteAIDescribeCharts(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return u"No active sheet";
  const TSheetDrawingList& list = ASheet->Drawings();
  std::u16string lines;
  int32_t charts = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TSheetDrawing& d = *list.GetItem(i);
    if (d.Kind != sdkChart) continue;
    lines += u"chart_index=" + IntToText(charts++) + u" drawing_index=" + IntToText(i) + u" type=" + ChartWord(d) +
             u" title=" + ChartQuoted(d.Title) + u" name=" + ChartQuoted(d.Name) + u" anchor=" + ChartAnchorCell(d);
    lines += kChartCrLf;
  }
  if (charts == 0) return u"No charts on the active sheet.";
  return IntToText(charts) + u" chart(s) on " + ChartQuoted(ASheet->Name) + u":" + std::u16string(kChartCrLf) + lines;
}

// Hidden drawings are left out, but drawing_index stays the true list position, so the printed
// numbers can have gaps: with the second of three hidden, 0 and 2 appear.
std::u16string CorvaniteAIListDrawings(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return u"Error: no sheet";
  const TSheetDrawingList& list = ASheet->Drawings();
  std::u16string lines;
  TDrawingCounts counts;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TSheetDrawing& d = *list.GetItem(i);
    if (d.Hidden) continue;
    counts.Count(d.Kind);
    const std::u16string head = u"drawing_index=" + IntToText(i);
    const std::u16string tail = u" name=" + ChartQuoted(d.Name) + u" anchor=" + ChartAnchorCell(d);
    switch (d.Kind) {
      case sdkPicture: lines += head + u" kind=picture" + tail; break;
      case sdkChart: lines += head + u" kind=chart type=" + ChartWord(d) + u" title=" + ChartQuoted(d.Title) + tail; break;
      case sdkShape: {
        lines += head + u" kind=shape geom=" + d.PresetGeom + tail;
        if (!d.Text.empty()) {
          std::u16string text = d.Text;
          // Line breaks would split the entry over several lines of the listing, so they are shown
          // as " / ".
          ChartReplaceAll(text, kChartCrLf, u" / ");
          // Long text is cut to 57 characters plus three dots, 60 in total. The cut follows the
          // line break replacement, so the limit holds for the text as shown.
          if (text.size() > 60) text = text.substr(0, 57) + u"...";
          lines += u" text=" + ChartQuoted(text);
        }
        break;
      }
      default: lines += head + u" kind=unknown" + tail; break;
    }
    lines += kChartCrLf;
  }
  // A sheet whose drawings are all hidden gets this answer too.
  if (counts.Total() == 0) return u"No floating drawing objects on the active sheet.";
  return IntToText(counts.Total()) + u" floating object(s) on " + ChartQuoted(ASheet->Name) + u" " + counts.Breakdown() +
         u":" + std::u16string(kChartCrLf) + lines;
}

// One line for the same visible drawings that CorvaniteAIListDrawings prints. A null sheet gives
// empty text instead of an error, so the result can be appended as it is.
std::u16string CorvaniteAIDescribeDrawingsSummary(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return {};
  const TSheetDrawingList& list = ASheet->Drawings();
  TDrawingCounts counts;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (!list.GetItem(i)->Hidden) counts.Count(list.GetItem(i)->Kind);
  if (counts.Total() == 0) return u"Floating objects: none.";
  return u"Floating objects: " + IntToText(counts.Total()) + u" total " + counts.Breakdown() +
         u". Call list_drawings for details.";
}

// A missing workbook or sheet raises, while an unknown rank is answered with text. ASheetIndex
// must be the index of ASheet: the chart is looked up through the pointer, but the undo command is
// given the index.
std::u16string CorvaniteAIDeleteChartAt(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                        int32_t AChartIndex) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"DeleteChart: missing workbook/sheet");
  const int32_t index = ChartDrawingIndex(ASheet, AChartIndex);
  if (index < 0) return u"Error: chart_index " + IntToText(AChartIndex) + u" not found. Use list_charts.";
  const TSheetDrawing& chart = *ASheet->Drawings().GetItem(index);
  // The reply is composed before the command runs, because chart refers to the very drawing that
  // is about to leave the list.
  std::u16string text =
      u"Deleted chart_index=" + IntToText(AChartIndex) + u" title=" + ChartQuoted(chart.Title) + u" type=" + ChartWord(chart);
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(AWorkbook, ASheetIndex, index));
  AWorkbook->MarkModified();
  return text;
}

std::u16string CorvaniteAIDeleteAllCharts(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"DeleteAllCharts: missing workbook/sheet");
  int32_t deleted = 0;
  // Runs from the back so that a removal doesn't shift positions still to be visited. With charts
  // at 1 and 3, deleting 3 leaves 1 in place, whereas the other direction would move the second
  // chart to 2. Each chart gets an undo command of its own.
  for (int32_t i = ASheet->Drawings().Count() - 1; i >= 0; --i) {
    if (ASheet->Drawings().GetItem(i)->Kind != sdkChart) continue;
    AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(AWorkbook, ASheetIndex, i));
    ++deleted;
  }
  if (deleted == 0) return u"No charts to delete on the active sheet.";
  AWorkbook->MarkModified();
  return u"Deleted " + IntToText(deleted) + u" chart(s) from " + ChartQuoted(ASheet->Name) + u".";
}

// The ASet flags say which arguments count; a value whose flag is off is ignored. Title, chart
// data and anchor are separate undo commands, run in that order. As with deletion, ASheetIndex
// must belong to ASheet.
std::u16string CorvaniteAIUpdateChart(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                      int32_t AChartIndex, const std::u16string& ATitle, std::u16string_view ATypeText,
                                      const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                                      std::u16string_view AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                                      bool ASetTitle, bool ASetType, bool ASetValues, bool ASetCategories,
                                      bool ASetAnchor, bool ASetSize) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"UpdateChart: missing workbook/sheet");
  const int32_t index = ChartDrawingIndex(ASheet, AChartIndex);
  if (index < 0) return u"Error: chart_index " + IntToText(AChartIndex) + u" not found";
  TUndoManager& undo = AWorkbook->UndoManager();
  TSheetDrawing& chart = *ASheet->Drawings().GetItem(index);
  std::vector<std::u16string> labels;

  if (ASetTitle) {
    // The name is passed as both old and new value, so the command changes the title alone.
    undo.ExecuteCommand(
        std::make_shared<TDrawingTitleCommand>(AWorkbook, ASheetIndex, index, chart.Title, ATitle, chart.Name, chart.Name));
    labels.emplace_back(u"title");
  }

  // Edits are made on copies. The drawing keeps its old values until the command below has been
  // built, which needs both states.
  std::vector<TSheetChartSeries> series = chart.Series();
  TSheetChartType type = chart.ChartType;
  bool is3D = chart.ChartIs3D;
  bool changed = false;
  if (ASetType) {
    // The words "keep3d" and "keep2d" switch the depth and leave the chart type alone. If the
    // chart already has that depth, no command is run for it, yet the label still appears in the
    // reply.
    const bool keep3D = SameTextAscii(TrimView(ATypeText), u"keep3d");
    if (keep3D || SameTextAscii(TrimView(ATypeText), u"keep2d")) {
      is3D = keep3D;
      changed = is3D != chart.ChartIs3D;
      labels.emplace_back(keep3D ? u"3d=on" : u"3d=off");
    } else {
      // Parsing also overwrites is3D, so the plain word "line" turns a 3-D chart flat; "line3d"
      // keeps the depth.
      type = CorvaniteAIParseChartType(ATypeText, is3D);
      // Only the first series follows the new type. Further series, as a combined chart may have,
      // keep their own plot kind.
      if (!series.empty()) series.front().PlotKind = type;
      changed = true;
      labels.push_back(u"type=" + CorvaniteAIChartTypeName(type, is3D));
    }
  }
  if (ASetValues || ASetCategories) {
    // A chart without series gets one to hold the formulas, already in the type chosen above.
    if (series.empty()) {
      TSheetChartSeries first;
      first.PlotKind = type;
      series.push_back(std::move(first));
    }
    if (ASetValues) series.front().ValuesFormula = AValuesFormula;
    if (ASetCategories) series.front().CategoriesFormula = ACategoriesFormula;
    changed = true;
    labels.emplace_back(u"series");
  }
  if (changed)
    undo.ExecuteCommand(std::make_shared<TDrawingChartCommand>(AWorkbook, ASheetIndex, index, chart.ChartType, type,
                                                               chart.ChartIs3D, is3D, chart.Stacked, chart.Stacked,
                                                               chart.Series(), std::move(series)));

  if (ASetAnchor || ASetSize) {
    // Read from the list after the earlier commands, so old is the state right before this step.
    const TDrawingAnchor old = ASheet->Drawings().GetItem(index)->Anchor;
    TDrawingAnchor anchor = old;
    const std::u16string_view text = TrimView(AAnchorA1);
    if (ASetAnchor && !text.empty()) {
      const TCellAddress at = TCellAddress::FromA1(text);
      if (at.IsValid()) {
        // A move without a new size keeps the present span, at least one column and row. A chart
        // from B2 to H17 spans 6 columns and 15 rows, so moved to D5 it ends at column 10, row 20.
        // A requested size is raised to at least 4 x 8, as on insertion.
        const int32_t cols = ASetSize ? std::max(4, AWidthCols) : std::max(1, old.ToCol - old.FromCol);
        const int32_t rows = ASetSize ? std::max(8, AHeightRows) : std::max(1, old.ToRow - old.FromRow);
        anchor.Kind = dakTwoCell;
        anchor.FromCol = at.Col;
        anchor.FromRow = at.Row;
        anchor.ToCol = at.Col + cols;
        anchor.ToRow = at.Row + rows;
      }
    } else if (ASetSize) {
      // With no new anchor text the top left corner stays and the far corner moves. This also
      // serves a request whose anchor flag is set but whose text is blank.
      anchor.Kind = dakTwoCell;
      anchor.ToCol = anchor.FromCol + std::max(4, AWidthCols);
      anchor.ToRow = anchor.FromRow + std::max(8, AHeightRows);
    }
    undo.ExecuteCommand(std::make_shared<TDrawingAnchorCommand>(AWorkbook, ASheetIndex, index, old, anchor, true));
    labels.emplace_back(u"anchor/size");
  }
  AWorkbook->MarkModified();
  if (labels.empty()) return u"No chart changes requested";
  std::u16string joined;
  // Labels are joined in the order of the steps, for example "title,type=line,series".
  for (const std::u16string& label : labels) joined += (joined.empty() ? u"" : u",") + label;
  return u"Updated chart_index=" + IntToText(AChartIndex) + u" (" + joined + u")";
}

// ---- Pictures ----

std::u16string CorvaniteAIInsertPictureBytes(TWorkbook* AWorkbook, TWorksheet* ASheet, std::vector<uint8_t> ABytes,
                                             std::u16string AContentType, std::u16string_view AAnchorA1,
                                             const std::u16string& ADisplayName, int32_t AWidthPx, int32_t AHeightPx) {
  // The common last step of the three picture routes. It does no checks of its own on the bytes;
  // an Exception from the authoring call becomes the reply text.
  TSheetDrawing* picture = nullptr;
  try {
    picture = CorvaniteAddPictureBytes(AWorkbook, ASheet, std::move(ABytes), std::move(AContentType), AAnchorA1,
                                       AWidthPx, AHeightPx);
  } catch (const Exception& e) {
    return u"Error: " + e.Message();
  }
  // Only for the reply: an anchor that is blank or can't be read is reported as A1.
  TCellAddress at = TCellAddress::FromA1(TrimView(AAnchorA1));
  if (!at.IsValid()) at = TCellAddress{1, 1};
  // The caller's display name wins; without one the name the new drawing received is shown.
  return u"Inserted picture (" + (ADisplayName.empty() ? picture->Name : ADisplayName) + u") at " + at.ToA1();
}

std::u16string CorvaniteAIInsertPicture(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& AFilePath,
                                        std::u16string_view AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) {
  // Tested first, so without a sheet the disk isn't touched.
  if (ASheet == nullptr) return std::u16string(kChartNoActiveSheet);
  // Only what a picture may be: a regular file of a picture family by name
  // and by signature, within the image cap.
  std::vector<uint8_t> bytes;
  switch (ReadPictureFile(AFilePath, bytes)) {
    case TPictureRead::Missing: return u"Error: file not found: " + AFilePath;
    case TPictureRead::NotRegular: return std::u16string(kPictureNotAnImageFile) + AFilePath;
    case TPictureRead::TooLarge: return std::u16string(kPictureTooLarge);
    case TPictureRead::Ok: break;
  }
  const std::u16string type = PictureTypeOfExtension(AFilePath);
  // Extension and signature must agree, so JPEG bytes in a file called photo.png are refused. The
  // empty type has to be caught separately, since a signature that isn't recognised also comes
  // back empty and the two would compare as equal.
  if (type.empty() || TCorvaniteAIImagePart::SniffMime(bytes) != type)
    return std::u16string(kPictureNotAnImageFile) + AFilePath;
  const std::u16string name = Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(AFilePath)).filename().string());
  return CorvaniteAIInsertPictureBytes(AWorkbook, ASheet, std::move(bytes), type, AAnchorA1, name, AWidthPx,
                                       AHeightPx);
}

std::u16string CorvaniteAIInsertPictureFromUrl(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& AUrl,
                                               std::u16string_view AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) {
  const std::u16string url = Trim(AUrl);
  if (url.empty()) return u"Error: url required";
  // One positive policy value replaces both the connect and the response limit.
  const int32_t policyTimeout = WebPolicy().TimeoutMs;
  THttpRequest request;
  request.Url = Utf16ToUtf8(url);
  request.ConnectTimeoutMs = policyTimeout > 0 ? policyTimeout : kPictureConnectTimeoutMs;
  request.ResponseTimeoutMs = policyTimeout > 0 ? policyTimeout : kPictureResponseTimeoutMs;
  // The cap travels with the request, so an oversized body surfaces as EHttpTooLarge instead of
  // being measured afterwards.
  request.MaxBodyBytes = kCorvaniteAIMaxImageBytes;
  request.Redirects = hrrAny;
  request.CheckWebPolicy = true;
  THttpResponse response;
  // Two kinds of failure get a text of their own here; other exceptions from Send pass on to the
  // caller.
  try {
    response = TCorvaniteHttp::Send(request);
  } catch (const EHttpRefused&) {
    return u"Error: url not allowed: " + url;
  } catch (const EHttpTooLarge&) {
    return std::u16string(kPictureTooLarge);
  }
  if (response.Status < 200 || response.Status > 299)
    return u"Error: HTTP " + IntToText(response.Status) + u" fetching image";
  std::vector<uint8_t> bytes(response.Body.begin(), response.Body.end());
  std::u16string type = PictureMediaType(Utf8ToUtf16(response.ContentType));
  // An empty body goes on to the authoring API, which names it.
  if (!bytes.empty()) {
    const std::u16string sniffed = TCorvaniteAIImagePart::SniffMime(bytes);
    // A body with no known image signature is refused whatever type the server declared, for
    // instance an HTML error page sent with status 200.
    if (sniffed.empty()) return std::u16string(kPictureNotAnImage);
    // A declared type from the allowed list is kept. The detected one replaces values such as
    // "application/octet-stream" or a missing header.
    if (!PictureTypeAllowed(type)) type = sniffed;
  } else if (!PictureTypeAllowed(type)) {
    type = u"image/png";
  }
  return CorvaniteAIInsertPictureBytes(AWorkbook, ASheet, std::move(bytes), type, AAnchorA1, url, AWidthPx,
                                       AHeightPx);
}

std::u16string CorvaniteAIInsertPictureFromBase64(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& AData,
                                                  std::u16string_view AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) {
  std::u16string_view payload = TrimView(AData);
  std::u16string type;
  // For "data:image/png;base64,iVBO" the marker is found at 14, so the type is the 9 characters
  // from position 5 and the payload starts at 14 + 8 = 22. Without the marker the prefix stays in
  // place and its colon fails the Base64 check below.
  if (StartsWithAscii(payload, u"data:")) {
    const size_t marker = payload.find(u";base64,");
    if (marker != std::u16string_view::npos) {
      type = PictureMediaType(payload.substr(5, marker - 5));
      payload.remove_prefix(marker + 8);
      // A data URL must name an allowed type; one that names none is refused as well.
      if (!PictureTypeAllowed(type)) return std::u16string(kPictureNotAnImage);
    }
  }
  // The alphabet is checked before the size is computed, because Base64DecodedSize counts any
  // character other than blanks and padding as a symbol.
  if (!IsBase64Text(payload)) return u"Error: invalid base64: invalid character";
  // Refused before anything is decoded.
  if (Base64DecodedSize(payload) > kCorvaniteAIMaxImageBytes) return std::u16string(kPictureTooLarge);
  std::vector<uint8_t> bytes = Base64Decode(Utf16ToUtf8(payload));
  if (!bytes.empty()) {
    const std::u16string sniffed = TCorvaniteAIImagePart::SniffMime(bytes);
    if (sniffed.empty()) return std::u16string(kPictureNotAnImage);
    // Plain Base64 is a PNG unless its bytes say otherwise.
    if (type.empty()) type = sniffed;
  }
  // Reached with an empty type only when nothing was decoded, as non-empty bytes have set it
  // above.
  if (type.empty()) type = u"image/png";
  return CorvaniteAIInsertPictureBytes(AWorkbook, ASheet, std::move(bytes), type, AAnchorA1, u"base64", AWidthPx,
                                       AHeightPx);
}

}  // namespace corvanite
