#include "Corvanite.IO.Ods.Writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Ods.Drawings.h"
#include "Corvanite.IO.Ods.PageLayout.h"
#include "Corvanite.IO.Ods.SheetParts.h"
#include "Corvanite.IO.Ods.Styles.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.IO.ZipWriter.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The height of a row without a row style, as the reader takes it.
constexpr double kStandardRowHeightPt = 15.0;

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// --- content ---

std::string Utf8(std::u16string_view AText) { return Utf16ToUtf8(AText); }

std::string ThreeDecimals(double AValue) {
  char buffer[48];
  std::snprintf(buffer, sizeof(buffer), "%.3f", AValue);
  return buffer;
}

// Text inside a paragraph: tabs and runs of blanks as elements, so that
// readers that collapse white space keep them. ALineStart: the text starts
// its paragraph (a leading blank is an element too).
void AppendInlineText(std::string& AOut, std::u16string_view AText, bool ALineStart) {
  // The plain text written next is always a run of the text itself: from
  // `from` up to where an element starts.
  size_t from = 0;
  auto flush = [&](size_t AEnd) { OdsAppendEscapedXmlUtf8(AOut, AText.substr(from, AEnd - from)); };
  bool atLineStart = ALineStart;
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (c == u'\t') {
      flush(i);
      AOut += "<text:tab/>"sv;
      from = ++i;
      atLineStart = false;
      continue;
    }
    if (c == u' ') {
      size_t run = 1;
      while (i + run < AText.size() && AText[i + run] == u' ') ++run;
      const bool atLineEnd = i + run >= AText.size();
      size_t elementCount = run;
      size_t plainEnd = i;
      if (!atLineStart && !atLineEnd) {
        ++plainEnd;  // the first blank stays plain text
        --elementCount;
      }
      if (elementCount > 0) {
        flush(plainEnd);
        if (elementCount == 1) {
          AOut += "<text:s/>"sv;
        } else {
          AOut += "<text:s text:c=\""sv;
          AppendXmlInt(AOut, static_cast<int64_t>(elementCount));
          AOut += "\"/>"sv;
        }
        from = i + run;
      }
      i += run;
      atLineStart = false;
      continue;
    }
    atLineStart = false;
    ++i;
  }
  flush(AText.size());
}

// Calls AOnLine(line, first) for each line of the text (CR LF, CR or LF
// separate lines).
template <typename F>
void ForEachLine(std::u16string_view AText, F&& AOnLine) {
  size_t start = 0;
  bool first = true;
  for (size_t i = 0; i <= AText.size(); ++i) {
    if (i < AText.size() && AText[i] != u'\r' && AText[i] != u'\n') continue;
    AOnLine(AText.substr(start, i - start), first);
    first = false;
    if (i < AText.size() && AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    start = i + 1;
  }
}

// Cell text as paragraphs, one per line. Lines are paragraphs rather than
// text:line-break elements: other programs drop a line-break element inside
// cell text. AHref: a link the text is wrapped in (one line only).
void AppendParagraphXml(std::string& AOut, std::u16string_view AText, const std::string& AHref = {}) {
  ForEachLine(AText, [&](std::u16string_view ALine, bool AFirst) {
    AOut += "<text:p>"sv;
    const bool link = AFirst && !AHref.empty();
    if (link) AOut += "<text:a xlink:href=\"" + AHref + "\" xlink:type=\"simple\">";
    AppendInlineText(AOut, ALine, true);
    if (link) AOut += "</text:a>"sv;
    AOut += "</text:p>"sv;
  });
}

bool NeedsStyle(const TCellFormat& AFmt) {
  const TCellFontInfo& f = AFmt.Font;
  const TCellAlignmentInfo& a = AFmt.Alignment;
  const TCellBorderInfo& b = AFmt.Border;
  return AFmt.Fill.PatternType != 0 || f.Bold || f.Italic || f.Underline != usNone || f.Strikethrough ||
         (f.Color.ARGB & 0xFFFFFFu) != 0 || (!f.Name.empty() && !SameTextAscii(f.Name, u"Calibri")) ||
         std::fabs(f.Size - 11) > 0.01 || a.Horizontal != haGeneral || a.Vertical != vaBottom || a.WrapText ||
         b.Left.Style != blsNone || b.Top.Style != blsNone || b.Right.Style != blsNone || b.Bottom.Style != blsNone ||
         (!AFmt.NumberFormat.empty() && !SameTextAscii(AFmt.NumberFormat, u"General")) || a.Indent > 0 ||
         a.MarginLeftCm > 0 || a.TextRotation != 0 || a.ShrinkToFit || !AFmt.Locked || AFmt.Hidden;
}

// The value attributes of a number under a number format of that kind.
// ADateOffset: days from the workbook's day 0 to 30 December 1899.
void AppendNumberValueAttrs(std::string& AOut, double AValue, TOdsValueKind AKind, double ADateOffset) {
  switch (AKind) {
    case ovkDate:
      AOut += " office:value-type=\"date\" office:date-value=\"";
      AOut += OdsDateValueText(AValue + ADateOffset);
      break;
    case ovkTime:
      AOut += " office:value-type=\"time\" office:time-value=\"";
      AOut += OdsDurationText(AValue);
      break;
    case ovkPercentage:
      AOut += " office:value-type=\"percentage\" office:value=\""sv;
      OdsAppendNumberText(AOut, AValue);
      break;
    case ovkCurrency:
      AOut += " office:value-type=\"currency\" office:value=\""sv;
      OdsAppendNumberText(AOut, AValue);
      break;
    default:
      AOut += " office:value-type=\"float\" office:value=\""sv;
      OdsAppendNumberText(AOut, AValue);
      break;
  }
  AOut += '"';
}

void AppendBooleanValueAttrs(std::string& AOut, bool AValue) {
  AOut += AValue ? " office:value-type=\"boolean\" office:boolean-value=\"true\""sv
                 : " office:value-type=\"boolean\" office:boolean-value=\"false\""sv;
}

// Structured references as the ranges they name (other programs compute no
// table references in this format): absolute A1 ranges with their sheet,
// "#This Row" as a relative row; a reference that names nothing is #REF!.
std::u16string ResolveStructuredReferences(const TWorkbook& AWorkbook, int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                           const std::u16string& AFormula) {
  if (AFormula.find(u'[') == std::u16string::npos) return AFormula;
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(AFormula);
  std::u16string out;
  size_t from = 0;
  bool any = false;
  for (TFormulaToken t = tokenizer.NextToken(); t.Kind != ftEnd; t = tokenizer.NextToken()) {
    if (t.Kind != ftTableRef) continue;
    any = true;
    out.append(AFormula, from, static_cast<size_t>(t.StartIndex) - from);
    from = static_cast<size_t>(t.StartIndex + t.Length);
    int32_t tableSheet = -1;
    const TSheetTable* table = FindReferencedTable(AWorkbook, ASheetIndex, t.Text, ACol, ARow, tableSheet);
    TCellRange range;
    if (table == nullptr || tableSheet < 0 ||
        table->StructuredRange(t.TableItems, TrimView(t.ColumnName), TrimView(t.ColumnName2), ARow, range) != ceNone) {
      out += u"#REF!";
      continue;
    }
    const bool thisRow = (t.TableItems & kTableThisRow) != 0;
    auto corner = [&](int32_t ACornerCol, int32_t ACornerRow) {
      out += u'$';
      out += ColToLetters(ACornerCol);
      if (!thisRow) out += u'$';
      out += IntToText(ACornerRow);
    };
    out += OdsQuoteSheetName(AWorkbook.GetSheet(tableSheet)->Name);
    out += u'!';
    corner(range.StartCol, range.StartRow);
    if (range.EndCol != range.StartCol || range.EndRow != range.StartRow) {
      out += u':';
      corner(range.EndCol, range.EndRow);
    }
  }
  if (!any) return AFormula;
  out.append(AFormula, from);
  return out;
}

class TContentBuilder {
 public:
  TContentBuilder(TWorkbook& AWorkbook, TOdsWriteBag& ABag) : FWorkbook(AWorkbook), FBag(ABag) {}

  // The styles pass: every format, size and drawing the body uses is
  // registered in the order the body writes them (pictures and chart objects
  // join the bag), so that the automatic styles can precede the body.
  void Prepare() {
    FPages = OdsPageStylesXml(FWorkbook);
    for (int32_t s = 0; s < FWorkbook.SheetCount(); ++s)
      FConditionalFormats.push_back(OdsConditionalFormatsXml(*FWorkbook.GetSheet(s), s, FCommonStyles, &FWorkbook.Theme()));
    FValidationsXml = OdsContentValidationsXml(FWorkbook, FValidationCells);
    std::string scratch;
    for (int32_t s = 0; s < FWorkbook.SheetCount(); ++s) WriteSheet(*FWorkbook.GetSheet(s), s, scratch, nullptr);
    FPrepared = true;
  }

  [[nodiscard]] const TOdsPageStylesXml& Pages() const noexcept { return FPages; }
  // The named cell styles the conditional formats apply.
  [[nodiscard]] const std::string& CommonStyles() const noexcept { return FCommonStyles; }

  // After Prepare: the whole part, each row handed to the sink as written.
  void Write(TXlsxXmlSink& ASink) {
    std::string& out = ASink.Buffer();
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
        " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
        " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
        " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
        " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
        " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
        " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
        " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
        " xmlns:corvanite=\"urn:corvanite:names:spreadsheet:1.0\""
        " office:version=\"1.2\">";
    const std::string automatic = FStyles.BuildAutomaticStylesXml() + FSizeStyles + FBag.GraphicStyles();
    if (!automatic.empty()) out += "<office:automatic-styles>" + automatic + "</office:automatic-styles>";
    out += "<office:body><office:spreadsheet>";
    if (FWorkbook.Date1904())
      out += "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>";
    out += FValidationsXml;
    for (int32_t s = 0; s < FWorkbook.SheetCount(); ++s) WriteSheet(*FWorkbook.GetSheet(s), s, out, &ASink);
    out += OdsNamedExpressionsXml(FWorkbook, nullptr);
    out += OdsDatabaseRangesXml(FWorkbook);
    out += "</office:spreadsheet></office:body></office:document-content>";
    ASink.Flush();
  }

 private:
  [[nodiscard]] double DateOffset() const noexcept {
    return FWorkbook.Date1904() ? static_cast<double>(kDate1904Offset) : 0;
  }

  struct TMergeInfo {
    const std::vector<TMergedRange>* Items = nullptr;
    // The merge whose area holds the position, or null.
    [[nodiscard]] const TMergedRange* At(int32_t ACol, int32_t ARow) const {
      for (const TMergedRange& m : *Items) {
        if (m.Contains(ACol, ARow)) return &m;
      }
      return nullptr;
    }
    [[nodiscard]] bool CoversRow(int32_t ARow) const {
      for (const TMergedRange& m : *Items) {
        if (m.StartRow <= ARow && ARow <= m.EndRow) return true;
      }
      return false;
    }
    [[nodiscard]] bool Covered(int32_t ACol, int32_t ARow) const {
      const TMergedRange* m = At(ACol, ARow);
      return m != nullptr && !(m->StartCol == ACol && m->StartRow == ARow);
    }
  };

  // The body record of a cell of this format (see FCellStyles). Formats
  // seen lately are looked up by value first: equal formats write the same
  // style, except that == takes -0 and +0 for the same font size.
  uint32_t CellRecord(TCellFormat AFmt) {
    for (const auto& [fmt, record] : FRecentFormats) {
      if (fmt == AFmt && std::bit_cast<uint32_t>(fmt.Font.Size) == std::bit_cast<uint32_t>(AFmt.Font.Size))
        return record;
    }
    uint32_t style = 0;
    if (NeedsStyle(AFmt)) {
      const auto [it, added] = FStyleSlots.try_emplace(FStyles.RegisterCellFormat(AFmt), 0);
      if (added) {
        FStyleNames.push_back(Utf8(it->first));
        it->second = static_cast<uint32_t>(FStyleNames.size());
      }
      style = it->second;
    }
    const uint32_t record = style << 3 | TOdsStyleRegistry::ValueKindOfFormat(AFmt.NumberFormat);
    if (FRecentFormats.size() < kRecentFormats) {
      FRecentFormats.emplace_back(std::move(AFmt), record);
    } else {
      FRecentFormats[FRecentNext] = {std::move(AFmt), record};
      FRecentNext = (FRecentNext + 1) % kRecentFormats;
    }
    return record;
  }

  // The row style of that height (shared by every row of it), or empty for
  // the standard height.
  const std::string& RowStyle(double AHeightPt) {
    static const std::string kNone;
    if (std::fabs(AHeightPt - kStandardRowHeightPt) <= 0.05) return kNone;
    std::string cm = ThreeDecimals(AHeightPt * 2.54 / 72);
    const auto [it, added] = FRowStyles.try_emplace(cm);
    if (added) {
      it->second = "ro" + std::to_string(FRowStyles.size());
      FSizeStyles += "<style:style style:name=\"" + it->second +
                     "\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"" + cm +
                     "cm\" style:use-optimal-row-height=\"false\"/></style:style>";
    }
    return it->second;
  }

  void FillGap(std::string& AOut, const TMergeInfo& AMerges, int32_t AFrom, int32_t ATo, int32_t ARow) {
    int32_t c = AFrom;
    while (c <= ATo) {
      const bool covered = AMerges.Covered(c, ARow);
      int32_t run = 1;
      while (c + run <= ATo && AMerges.Covered(c + run, ARow) == covered) ++run;
      const char* element = covered ? "table:covered-table-cell" : "table:table-cell";
      if (run == 1) {
        AOut += std::string("<") + element + "/>";
      } else {
        AOut += std::string("<") + element + " table:number-columns-repeated=\"" + std::to_string(run) + "\"/>";
      }
      c += run;
    }
  }

  // ADrawings: the drawing elements the cell holds.
  void WriteCell(std::string& AOut, const TWorksheet& ASheet, int32_t ACol, int32_t ARow, const TMergedRange* AMerge,
                 const std::string& ADrawings) {
    const TCellAddress address = TCellAddress::Create(ACol, ARow);
    if (!FPrepared) {
      // The styles pass: the cell's style and the value kind its number format asks for, kept for the body.
      FCellStyles.push_back(CellRecord(ASheet.ResolveFormat(address, &FWorkbook.StyleSheet())));
      // The runs' text styles join the automatic styles.
      if (const TCellView view = ASheet.FindCell(ACol, ARow); view.Kind() == cvkText) {
        for (const TRichTextRun& run : view.RichText()) (void)TextStyle(run.Font);
      }
      return;
    }
    const uint32_t record = FCellStyles[FCellAt++];
    const auto valueKind = static_cast<TOdsValueKind>(record & 7);
    const TCellView view = ASheet.FindCell(ACol, ARow);
    AOut += "<table:table-cell"sv;
    if (const uint32_t style = record >> 3; style != 0) {
      AOut += " table:style-name=\""sv;
      AOut += FStyleNames[style - 1];
      AOut += '"';
    }
    if (FSheetValidations != nullptr) {
      const auto found = FSheetValidations->find((static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 32) |
                                                 static_cast<uint32_t>(ACol));
      if (found != FSheetValidations->end()) AOut += " table:content-validation-name=\"" + found->second + "\"";
    }
    if (AMerge != nullptr) {
      if (AMerge->EndCol > AMerge->StartCol) {
        AOut += " table:number-columns-spanned=\"" + std::to_string(AMerge->EndCol - AMerge->StartCol + 1) + "\"";
      }
      if (AMerge->EndRow > AMerge->StartRow) {
        AOut += " table:number-rows-spanned=\"" + std::to_string(AMerge->EndRow - AMerge->StartRow + 1) + "\"";
      }
    }
    if (!view || view.Kind() == cvkEmpty) {
      // A cell of an array formula's range shows its part of the result.
      const TCellValue* part = ASheet.ArrayFormulas().IsPart(ACol, ARow) ? ASheet.Spills().FindValue(ACol, ARow)
                                                                           : nullptr;
      std::u16string shownPart;
      if (part != nullptr) {
        switch (part->Kind) {
          case cvkNumber: AppendNumberValueAttrs(AOut, part->Number, valueKind, DateOffset()); break;
          case cvkBoolean: AppendBooleanValueAttrs(AOut, part->BooleanValue); break;
          case cvkText:
          case cvkError: AOut += " office:value-type=\"string\""sv; break;
          default: break;
        }
        if (part->Kind != cvkEmpty) shownPart = ASheet.GetDisplayText(address, &FWorkbook.StyleSheet());
      }
      AppendCellContent(AOut, ASheet, ACol, ARow, shownPart, nullptr, ADrawings);
      return;
    }
    std::u16string paragraph;
    std::u16string_view shown;  // the paragraph text
    bool hasParagraph = true;
    bool shownIsText = false;
    switch (view.Kind()) {
      case cvkNumber:
        AppendNumberValueAttrs(AOut, view.Number(), valueKind, DateOffset());
        break;
      case cvkBoolean:
        AppendBooleanValueAttrs(AOut, view.BooleanValue());
        break;
      case cvkFormula: {
        std::u16string formula = ResolveStructuredReferences(FWorkbook, FSheetIndex, ACol, ARow, view.Formula());
        if (const TCellRange* array = ASheet.ArrayFormulas().Empty() ? nullptr
                                                                      : ASheet.ArrayFormulas().FindByAnchor(ACol, ARow)) {
          AOut += " table:number-matrix-columns-spanned=\"" + std::to_string(array->Width()) +
                  "\" table:number-matrix-rows-spanned=\"" + std::to_string(array->Height()) + "\"";
        }
        AOut += " table:formula=\""sv;
        OdsAppendEscapedXmlUtf8(AOut, OdsFormulaFromExcel(formula));
        AOut += '"';
        if (view.HasCachedValue()) {
          switch (view.CachedKind()) {
            case cvkText:
              AOut += " office:value-type=\"string\" office:string-value=\""sv;
              OdsAppendEscapedXmlUtf8(AOut, view.CachedText());
              AOut += '"';
              break;
            case cvkNumber: AppendNumberValueAttrs(AOut, view.CachedNumber(), valueKind, DateOffset()); break;
            case cvkBoolean: AppendBooleanValueAttrs(AOut, view.CachedValue().BooleanValue); break;
            default: break;
          }
        } else {
          paragraph = std::move(formula);
        }
        break;
      }
      case cvkText:
        AOut += " office:value-type=\"string\""sv;
        // Without rich text the cell shows its own text.
        if (view.RichText().empty()) {
          shown = view.Text();
          shownIsText = true;
        }
        break;
      case cvkError:
        AOut += " office:value-type=\"string\""sv;
        break;
      default:
        hasParagraph = false;
        break;
    }
    if (!shownIsText) {
      if (hasParagraph && paragraph.empty()) paragraph = ASheet.GetDisplayText(address, &FWorkbook.StyleSheet());
      shown = paragraph;
    }
    const std::vector<TRichTextRun>* runs =
        view.Kind() == cvkText && !view.RichText().empty() ? &view.RichText() : nullptr;
    AppendCellContent(AOut, ASheet, ACol, ARow, hasParagraph ? shown : std::u16string_view(), runs, ADrawings);
  }

  // The text style of a run's font ("T1", ...), shared by equal fonts.
  const std::string& TextStyle(const TCellFontInfo& AFont) {
    std::string props = TOdsStyleRegistry::TextPropertiesXml(AFont);
    const auto [it, added] = FTextStyles.try_emplace(std::move(props));
    if (added) {
      it->second = "T" + std::to_string(FTextStyles.size());
      FSizeStyles += "<style:style style:name=\"" + it->second + "\" style:family=\"text\">" + it->first +
                     "</style:style>";
    }
    return it->second;
  }

  // What a cell holds after its start tag (its note, its text, linked when
  // the cell has a link, or its runs, and its drawings), and its end; "/>"
  // when nothing.
  void AppendCellContent(std::string& AOut, const TWorksheet& ASheet, int32_t ACol, int32_t ARow,
                         std::u16string_view AShown, const std::vector<TRichTextRun>* ARuns,
                         const std::string& ADrawings) {
    TCellComment note;
    const bool hasNote = ASheet.Comments().Count() > 0 && ASheet.Comments().TryGet(ACol, ARow, note);
    std::u16string target;
    const bool hasLink = !ASheet.Hyperlinks().empty() && ASheet.FindHyperlink(ACol, ARow, target);
    if (!hasNote && AShown.empty() && ARuns == nullptr && ADrawings.empty()) {
      AOut += "/>"sv;
      return;
    }
    AOut += '>';
    if (hasNote) {
      AOut += "<office:annotation>"sv;
      if (!note.Author.empty()) {
        AOut += "<dc:creator>"sv;
        OdsAppendEscapedXmlUtf8(AOut, note.Author);
        AOut += "</dc:creator>"sv;
      }
      AppendParagraphXml(AOut, note.Text);
      AOut += "</office:annotation>"sv;
    }
    if (ARuns != nullptr) {
      AOut += "<text:p>"sv;
      bool lineStart = true;
      for (const TRichTextRun& run : *ARuns) {
        ForEachLine(run.Text, [&](std::u16string_view ALine, bool AFirst) {
          if (!AFirst) {
            AOut += "</text:p><text:p>"sv;
            lineStart = true;
          }
          if (ALine.empty()) return;
          AOut += "<text:span text:style-name=\"" + TextStyle(run.Font) + "\">";
          AppendInlineText(AOut, ALine, lineStart);
          AOut += "</text:span>"sv;
          lineStart = false;
        });
      }
      AOut += "</text:p>"sv;
    } else if (!AShown.empty()) {
      AppendParagraphXml(AOut, AShown, hasLink ? OdsEscapeXmlUtf8(OdsLinkHref(target)) : std::string());
    }
    AOut += ADrawings;
    AOut += "</table:table-cell>"sv;
  }

  // ASink: where AOut goes after each row; null on the styles pass, whose
  // text is dropped.
  void WriteSheet(const TWorksheet& ASheet, int32_t AIndex, std::string& AOut, TXlsxXmlSink* ASink) {
    FSheetIndex = AIndex;
    AOut += "<table:table table:name=\"" + OdsEscapeXmlUtf8(ASheet.Name) + "\"";
    const std::string& master = static_cast<size_t>(AIndex) < FPages.MasterOfSheet.size()
                                    ? FPages.MasterOfSheet[AIndex]
                                    : FPages.MasterOfSheet.emplace_back();
    if (!master.empty() || ASheet.HasTabColor) {
      // The sheet's own table style: its page setup (the master page) and its tab colour.
      const std::string name = "ta_s" + std::to_string(AIndex);
      if (!FPrepared) {
        FSizeStyles += "<style:style style:name=\"" + name + "\" style:family=\"table\"";
        if (!master.empty()) FSizeStyles += " style:master-page-name=\"" + master + "\"";
        FSizeStyles += "><style:table-properties table:display=\""s + (ASheet.IsVisible() ? "true" : "false") + "\"";
        if (ASheet.HasTabColor) {
          char color[16];
          std::snprintf(color, sizeof(color), "#%06x", ResolveColor(ASheet.TabColor, &FWorkbook.Theme()) & 0xFFFFFFu);
          FSizeStyles += " table:tab-color=\""s + color + "\"";
        }
        FSizeStyles += "/></style:style>";
      }
      AOut += " table:style-name=\"" + name + "\"";
    } else if (!ASheet.IsVisible()) {
      if (!FHiddenTableStyle) {
        FSizeStyles +=
            "<style:style style:name=\"ta_hidden\" style:family=\"table\">"
            "<style:table-properties table:display=\"false\"/></style:style>";
        FHiddenTableStyle = true;
      }
      AOut += " table:style-name=\"ta_hidden\"";
    }
    if (ASheet.Protected) AOut += " table:protected=\"true\""sv;
    const TPageSetup& page = ASheet.PageSetup();
    if (page.HasPrintArea()) {
      AOut += " table:print-ranges=\"" + OdsEscapeXmlUtf8(OdsRangeAddress(ASheet.Name, page.PrintArea(), false)) + "\"";
    }
    AOut += ">";
    if (ASheet.IsChartSheet()) {
      // Not a format concept: the chart lies on an empty table, placed from
      // its top left corner, as the other program writes a chart sheet.
      std::string& xml = FDrawingXml[{AIndex, 0, 0}];
      if (!FPrepared) {
        const TSheetDrawingList& list = ASheet.Drawings();
        for (int32_t i = 0; i < list.Count(); ++i)
          if (TSheetDrawing* drawing = list.GetItem(i); drawing != nullptr)
            WriteOdsDrawing(xml, *drawing, FBag, ASheet, &FWorkbook, drawing->Anchor.PosXEmu, drawing->Anchor.PosYEmu);
      }
      if (!xml.empty()) AOut += "<table:shapes>" + xml + "</table:shapes>";
    }
    const std::map<uint64_t, std::string>* validations =
        static_cast<size_t>(AIndex) < FValidationCells.size() && !FValidationCells[AIndex].empty()
            ? &FValidationCells[AIndex]
            : nullptr;
    FSheetValidations = validations;
    const TRowColSizing& sizing = ASheet.Sizing();
    const std::vector<TMergedRange>& merges = ASheet.Merges().Items();
    TMergeInfo mergeInfo{&merges};

    std::map<int32_t, std::vector<int32_t>> rows;  // row -> columns to write (cells and merge anchors)
    int32_t highestCol = 1;
    // The store gives the cells of a row together: the row last used is tried first.
    auto last = rows.end();
    for (const auto& entry : ASheet.Cells()) {
      if (last == rows.end() || last->first != entry.Address.Row) last = rows.try_emplace(entry.Address.Row).first;
      last->second.push_back(entry.Address.Col);
      highestCol = std::max(highestCol, entry.Address.Col);
    }
    // Cells under a validation, title rows and grouped rows are written even when empty.
    if (validations != nullptr) {
      for (const auto& [key, name] : *validations) {
        const int32_t row = static_cast<int32_t>(key >> 32);
        const int32_t col = static_cast<int32_t>(key & 0xFFFFFFFFu);
        rows[row].push_back(col);
        highestCol = std::max(highestCol, col);
      }
    }
    if (page.HasTitleRows()) {
      for (int32_t r = std::max(1, page.TitleRows().StartRow); r <= std::min(page.TitleRows().EndRow, kMaxRows); ++r)
        rows[r];
    }
    if (page.HasTitleCols()) highestCol = std::max(highestCol, std::min(page.TitleCols().EndCol, kMaxCols));
    for (const auto& [row, level] : sizing.RowOutlineLevels()) {
      if (level > 0) rows[row];
    }
    for (const auto& [col, level] : sizing.ColOutlineLevels()) {
      if (level > 0) highestCol = std::max(highestCol, col);
    }
    // Cells with a note or a link are written even when empty.
    for (const std::u16string& key : ASheet.Comments().GetKeys()) {
      const TCellAddress a = TCellAddress::FromA1(key);
      if (a.Col < 1 || a.Row < 1) continue;
      rows[a.Row].push_back(a.Col);
      highestCol = std::max(highestCol, a.Col);
    }
    for (const auto& [key, target] : ASheet.Hyperlinks()) {
      const TCellAddress a = TCellAddress::FromA1(key);
      if (a.Col < 1 || a.Row < 1) continue;
      rows[a.Row].push_back(a.Col);
      highestCol = std::max(highestCol, a.Col);
    }
    // The cells of array formulas' ranges carry their parts of the result.
    for (const TCellRange& r : ASheet.ArrayFormulas().Items()) {
      highestCol = std::max(highestCol, r.EndCol);
      for (int32_t row = r.StartRow; row <= r.EndRow; ++row) {
        std::vector<int32_t>& cols = rows[row];
        for (int32_t col = r.StartCol; col <= r.EndCol; ++col) cols.push_back(col);
      }
    }
    for (const TMergedRange& m : merges) {
      highestCol = std::max(highestCol, m.EndCol);
      for (int32_t r = m.StartRow; r <= m.EndRow; ++r) rows[r];
      rows[m.StartRow].push_back(m.StartCol);
    }
    // Hidden rows and rows of their own height are written even when empty.
    for (const auto& [row, flag] : sizing.HiddenRows()) rows[row];
    for (const auto& [row, height] : sizing.RowHeights()) {
      if (std::fabs(height - sizing.DefaultRowHeight()) > 0.05) rows[row];
    }
    for (const auto& [col, flag] : sizing.HiddenCols()) highestCol = std::max(highestCol, col);
    // Drawings are written inside the cells that hold them.
    TOdsDrawingsByCell drawings = ASheet.IsChartSheet() ? TOdsDrawingsByCell() : CollectOdsDrawings(ASheet);
    for (const auto& [cell, items] : drawings) {
      rows[cell.first].push_back(cell.second);
      highestCol = std::max(highestCol, cell.second);
      for (const auto& item : items) highestCol = std::max(highestCol, item.first->Anchor.ToCol);
    }
    highestCol = std::clamp(highestCol, 8, kMaxCols);

    const std::string suffix = "_s" + std::to_string(AIndex);
    // Columns and rows go into groups of their outline level and, for print
    // titles, the header container.
    int32_t colDepth = 0;
    bool colHeader = false;
    auto enterColumn = [&](int32_t ACol) {
      const bool header = page.HasTitleCols() && ACol >= page.TitleCols().StartCol && ACol <= page.TitleCols().EndCol;
      const int32_t level = std::clamp(sizing.GetColOutlineLevel(ACol), 0, 7);
      if (colHeader && !header) {
        AOut += "</table:table-header-columns>"sv;
        colHeader = false;
      }
      for (; colDepth > level; --colDepth) AOut += "</table:table-column-group>"sv;
      for (; colDepth < level; ++colDepth) AOut += "<table:table-column-group>"sv;
      if (header && !colHeader) {
        AOut += "<table:table-header-columns>"sv;
        colHeader = true;
      }
    };
    for (int32_t c = 1; c <= highestCol; ++c) {
      enterColumn(c);
      const std::string name = "co" + std::to_string(c) + suffix;
      if (!FPrepared) {
        FSizeStyles += "<style:style style:name=\"" + name +
                       "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" +
                       Utf8(OdsColCharsToCm(sizing.GetColWidthChars(c))) + "\"/></style:style>";
      }
      AOut += "<table:table-column table:style-name=\"" + name + "\"";
      if (sizing.IsColHidden(c)) AOut += " table:visibility=\"collapse\"";
      AOut += "/>";
    }
    if (colHeader) AOut += "</table:table-header-columns>"sv;
    for (; colDepth > 0; --colDepth) AOut += "</table:table-column-group>"sv;
    int32_t rowDepth = 0;
    bool rowHeader = false;
    auto isTitleRow = [&](int32_t ARow) {
      return page.HasTitleRows() && ARow >= page.TitleRows().StartRow && ARow <= page.TitleRows().EndRow;
    };
    auto enterRow = [&](int32_t ARow) {
      const bool header = isTitleRow(ARow);
      const int32_t level = ARow > kMaxRows ? 0 : std::clamp(sizing.GetRowOutlineLevel(ARow), 0, 7);
      if (rowHeader && !header) {
        AOut += "</table:table-header-rows>"sv;
        rowHeader = false;
      }
      for (; rowDepth > level; --rowDepth) AOut += "</table:table-row-group>"sv;
      for (; rowDepth < level; ++rowDepth) AOut += "<table:table-row-group>"sv;
      if (header && !rowHeader) {
        AOut += "<table:table-header-rows>"sv;
        rowHeader = true;
      }
    };

    // Rows the sheet does not list have its default height; a default other
    // than the standard one is written on them as well.
    const std::string& defaultStyle = RowStyle(sizing.DefaultRowHeight());
    int32_t lastRow = 0;
    auto emptyRows = [&](int32_t ACount) {
      if (ACount < 1) return;
      enterRow(lastRow + 1);
      AOut += "<table:table-row"sv;
      if (!defaultStyle.empty()) AOut += " table:style-name=\"" + defaultStyle + "\"";
      if (ACount > 1) AOut += " table:number-rows-repeated=\"" + std::to_string(ACount) + "\"";
      AOut += "><table:table-cell/></table:table-row>"sv;
    };
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      const int32_t row = it->first;
      std::vector<int32_t>& cols = it->second;
      if (row < 1 || row > kMaxRows) continue;
      emptyRows(row - lastRow - 1);
      lastRow = row;
      std::sort(cols.begin(), cols.end());
      cols.erase(std::unique(cols.begin(), cols.end()), cols.end());

      enterRow(row);
      AOut += "<table:table-row"sv;
      const double height = sizing.GetRowHeightPt(row);
      const std::string& style = RowStyle(height);
      if (!style.empty()) AOut += " table:style-name=\"" + style + "\"";
      const bool hiddenRow = sizing.IsRowHidden(row);
      if (hiddenRow) AOut += " table:visibility=\"collapse\""sv;
      // Listed rows without cells that follow with the same settings are one run.
      if (cols.empty() && !mergeInfo.CoversRow(row)) {
        int32_t count = 1;
        for (auto next = std::next(it); next != rows.end() && next->first == row + count && next->second.empty() &&
                                        next->first <= kMaxRows && !mergeInfo.CoversRow(next->first) &&
                                        sizing.IsRowHidden(next->first) == hiddenRow &&
                                        sizing.GetRowHeightPt(next->first) == height &&
                                        sizing.GetRowOutlineLevel(next->first) == sizing.GetRowOutlineLevel(row) &&
                                        isTitleRow(next->first) == isTitleRow(row);
             ++next)
          ++count;
        if (count > 1) {
          AOut += " table:number-rows-repeated=\"" + std::to_string(count) + "\"";
          std::advance(it, count - 1);
          lastRow = row + count - 1;
        }
        AOut += "><table:table-cell/></table:table-row>"sv;
        if (ASink != nullptr) {
          ASink->MaybeFlush();
        } else {
          AOut.clear();
        }
        continue;
      }
      AOut += '>';
      const size_t rowStart = AOut.size();

      int32_t lastCol = 0;
      for (const int32_t col : cols) {
        if (col <= lastCol) continue;
        const TMergedRange* merge = mergeInfo.At(col, row);
        const bool anchor = merge != nullptr && merge->StartCol == col && merge->StartRow == row;
        if (merge != nullptr && !anchor) {
          FillGap(AOut, mergeInfo, lastCol + 1, col - 1, row);
          AOut += "<table:covered-table-cell/>";
          lastCol = col;
          continue;
        }
        FillGap(AOut, mergeInfo, lastCol + 1, col - 1, row);
        // Drawings are written once, on the styles pass (their parts join the bag then).
        static const std::string kNone;
        const std::string* drawingXml = &kNone;
        if (const auto found = drawings.find({row, col}); found != drawings.end()) {
          std::string& xml = FDrawingXml[{AIndex, row, col}];
          if (!FPrepared) {
            for (const auto& [drawing, place] : found->second) {
              WriteOdsDrawing(xml, *drawing, FBag, ASheet, &FWorkbook, place.XEmu, place.YEmu);
            }
          }
          drawingXml = &xml;
        }
        WriteCell(AOut, ASheet, col, row, anchor ? merge : nullptr, *drawingXml);
        lastCol = col;
        if (anchor && merge->EndCol > col) {
          const int32_t count = merge->EndCol - col;
          AOut += count == 1 ? std::string("<table:covered-table-cell/>")
                             : "<table:covered-table-cell table:number-columns-repeated=\"" + std::to_string(count) +
                                   "\"/>";
          lastCol = merge->EndCol;
        }
      }
      int32_t coverEnd = 0;
      for (const TMergedRange& m : merges) {
        if (m.StartRow < row && row <= m.EndRow) coverEnd = std::max(coverEnd, m.EndCol);
      }
      if (coverEnd > lastCol) FillGap(AOut, mergeInfo, lastCol + 1, coverEnd, row);
      if (AOut.size() == rowStart) AOut += "<table:table-cell/>"sv;  // a row holds at least one cell
      AOut += "</table:table-row>"sv;
      if (ASink != nullptr) {
        ASink->MaybeFlush();
      } else {
        AOut.clear();
      }
    }
    if (!defaultStyle.empty()) {
      emptyRows(kMaxRows - lastRow);
    } else if (rows.empty()) {
      emptyRows(1);
    }
    enterRow(kMaxRows + 1);
    if (static_cast<size_t>(AIndex) < FConditionalFormats.size()) AOut += FConditionalFormats[AIndex];
    AOut += OdsNamedExpressionsXml(FWorkbook, &ASheet);
    AOut += "</table:table>";
  }

  TWorkbook& FWorkbook;
  TOdsWriteBag& FBag;
  TOdsStyleRegistry FStyles;
  std::string FSizeStyles;
  std::map<std::string, std::string> FRowStyles;  // height in "0.000" cm -> style name
  std::map<std::string, std::string> FTextStyles;  // text properties -> style name
  bool FHiddenTableStyle = false;
  bool FPrepared = false;
  int32_t FSheetIndex = 0;
  std::string FValidationsXml;
  TOdsPageStylesXml FPages;
  std::vector<std::string> FConditionalFormats;  // per sheet
  std::string FCommonStyles;
  TOdsValidationCells FValidationCells;
  const std::map<uint64_t, std::string>* FSheetValidations = nullptr;
  // Per cell written, in body order: its style's slot in FStyleNames (0 for
  // none) shifted by 3, or'ed with the value kind of its number format.
  std::vector<uint32_t> FCellStyles;
  size_t FCellAt = 0;
  std::unordered_map<std::u16string, uint32_t> FStyleSlots;
  static constexpr size_t kRecentFormats = 8;
  std::vector<std::pair<TCellFormat, uint32_t>> FRecentFormats;  // format, record
  size_t FRecentNext = 0;                                        // the entry replaced next when full
  std::vector<std::string> FStyleNames;
  // The drawing elements by (sheet, row, column) of the cell that holds them.
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::string> FDrawingXml;
};

std::string Manifest(const TOdsWriteBag& ABag) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
      " manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
      std::string(kMimeType) +
      "\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>";
  for (const TOdsZipPart& part : ABag.Parts()) {
    xml += "<manifest:file-entry manifest:full-path=\"" + OdsEscapeXmlUtf8(Utf8ToUtf16(part.Name)) +
           "\" manifest:media-type=\"" + OdsEscapeXmlUtf8(Utf8ToUtf16(part.MediaType)) + "\"/>";
  }
  xml += "</manifest:manifest>";
  return xml;
}

constexpr std::string_view kMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\">"
    "<office:meta><meta:generator>Corvanite</meta:generator></office:meta></office:document-meta>";

}  // namespace

std::string TOdsWriteBag::RegisterGraphicStyle(const TSheetDrawing* ADrawing) {
  const std::string name = "gr" + std::to_string(++FStyleIndex);
  const std::string fill = ADrawing != nullptr && ADrawing->HasFill
                               ? " draw:fill=\"solid\" draw:fill-color=\"" + OdsDrawingColorHex(ADrawing->FillColor) + "\""
                               : std::string(" draw:fill=\"none\"");
  const std::string stroke =
      ADrawing != nullptr && ADrawing->HasLine
          ? " draw:stroke=\"solid\" svg:stroke-color=\"" + OdsDrawingColorHex(ADrawing->LineColor) + "\""
          : std::string(" draw:stroke=\"none\"");
  FGraphicStyles += "<style:style style:name=\"" + name + "\" style:family=\"graphic\"><style:graphic-properties" + fill +
                    stroke + "/></style:style>";
  return name;
}

std::string TOdsWriteBag::NextPicturePath(const std::string& AContentType, std::string& AMediaType) {
  ++FPicIndex;
  const std::u16string type = AsciiLowerCase(TrimView(Utf8ToUtf16(AContentType)));
  AMediaType = type.empty() ? std::string("image/png") : AContentType;
  const char* ext = ".png";
  if (type == u"image/jpeg" || type == u"image/jpg") {
    ext = ".jpg";
  } else if (type == u"image/gif") {
    ext = ".gif";
  } else if (type == u"image/bmp") {
    ext = ".bmp";
  } else if (type == u"image/svg+xml") {
    ext = ".svg";
  } else if (type == u"image/tiff" || type == u"image/tif") {
    ext = ".tif";
  }
  return "Pictures/image" + std::to_string(FPicIndex) + ext;
}

std::string TOdsWriteBag::NextChartFolder() { return "Object " + std::to_string(++FChartIndex); }

std::string TOdsWriter::BuildContent(TWorkbook& AWorkbook, TOdsWriteBag& ABag) {
  TContentBuilder builder(AWorkbook, ABag);
  builder.Prepare();
  TXlsxXmlSink sink;
  builder.Write(sink);
  return sink.Take();
}

namespace {

// The package, content.xml streamed into its entry.
void WritePackage(TWorkbook& AWorkbook, std::ostream& AStream) {
  TOdsWriteBag bag;
  TContentBuilder builder(AWorkbook, bag);
  builder.Prepare();
  TOdsStyleRegistry styles;
  (void)styles.RegisterCellFormat(TCellFormat::Default());
  // The fast compressor's default level leaves ODS content, long runs of
  // alike cell markup, larger than zlib's default; its level 7 makes it smaller
  // in about zlib's time.
  constexpr int kOdsDeflateLevel = 7;
  TZipWriter zip(AStream, kOdsDeflateLevel);
  zip.AddEntry("mimetype", kMimeType, zmStored);
  zip.AddEntry("META-INF/manifest.xml", Manifest(bag));
  zip.AddEntry("meta.xml", kMeta);
  zip.AddEntry("styles.xml", styles.BuildStylesPart(builder.Pages().Layouts, builder.Pages().MasterPages, builder.CommonStyles()));
  zip.BeginHeldEntry("content.xml");
  {
    TXlsxXmlSink sink(zip);
    builder.Write(sink);
  }
  zip.EndEntry();
  for (const TOdsZipPart& part : bag.Parts()) {
    if (part.Name.empty() || part.Name.back() == '/') continue;  // listed in the manifest only
    zip.AddEntry(part.Name, std::span<const uint8_t>(part.Bytes.data(), part.Bytes.size()));
  }
  zip.Close();
}

}  // namespace

std::vector<uint8_t> TOdsWriter::BuildPackage(TWorkbook& AWorkbook) {
  std::ostringstream out;
  WritePackage(AWorkbook, out);
  const std::string bytes = std::move(out).str();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TOdsWriter::SaveToStream(TWorkbook& AWorkbook, std::ostream& AStream) {
  try {
    WritePackage(AWorkbook, AStream);
  } catch (const Exception&) {
    if (!AStream) throw Exception(u"Cannot write the package");
    throw;
  }
  if (!AStream) throw Exception(u"Cannot write the package");
  AWorkbook.ClearModified();
}

void TOdsWriter::SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  SaveToFileViaTemp(AFileName, [&](std::ostream& AStream) { WritePackage(AWorkbook, AStream); });
  AWorkbook.ClearModified();
}

}  // namespace corvanite
