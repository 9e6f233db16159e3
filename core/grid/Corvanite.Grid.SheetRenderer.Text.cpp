// The text layer of a pass: where a cell's text may spill, the strip cleared
// behind spilled text, and the drawing of plain and rich text with number
// colours, repeat fills, shrink-to-fit, shortened numbers, underline and
// strike-through.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.Internal.h"
#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace gridpaint {
namespace {

constexpr float kMaxSpill = 2000;
constexpr char16_t kLre = u'\u202A';
constexpr char16_t kPdf = u'\u202C';

bool NumericValue(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, double& AValue) {
  const TCellValue value = ASheet.GetEffectiveValue(TCellAddress{ACol, ARow});
  AValue = value.Kind == cvkNumber ? value.Number : 0;
  return value.Kind == cvkNumber;
}

}  // namespace

bool CanOverflow(const TWorksheet& ASheet, int32_t ACol, int32_t ARow) {
  const TCellValue value = ASheet.GetEffectiveValue(TCellAddress{ACol, ARow});
  return value.Kind != cvkNumber && value.Kind != cvkError;
}

// 1 from the left edge, 2 centred, 3 from the right edge.
int OverflowAlignment(const TCellFormat& F, std::u16string_view AText, bool AIsNumber) {
  switch (F.Alignment.Horizontal) {
    case haLeft:
      return 1;
    case haCenter:
      return 2;
    case haRight:
      return 3;
    default:
      break;
  }
  if (AIsNumber || ResolveReadingOrder(AText, F.Alignment.ReadingOrder) == roRTL || TextHasStrongRtl(AText)) return 3;
  return 1;
}

namespace {

int32_t CellTextHAlign(const TCellFormat& F, std::u16string_view AText, bool AIsNumber) {
  const int code = OverflowAlignment(F, AText, AIsNumber);
  return code == 1 ? 0 : code == 2 ? 1 : 2;
}

int32_t CellTextVAlign(const TCellFormat& F) {
  return F.Alignment.Vertical == vaTop ? 0 : F.Alignment.Vertical == vaCenter ? 1 : 2;
}

std::u16string_view FontName(const TCellFontInfo& AFont, const TCellFormat& F) {
  if (!AFont.Name.empty()) return AFont.Name;
  return F.Font.Name.empty() ? std::u16string_view(u"Calibri") : std::u16string_view(F.Font.Name);
}

float FontSize(const TCellFontInfo& AFont, const TCellFormat& F) {
  if (AFont.Size > 0) return AFont.Size;
  return F.Font.Size > 0 ? F.Font.Size : 11.0f;
}

bool IsBlocked(TPass& APass, int32_t ACol, int32_t ARow, int32_t AAnchorCol, int32_t AAnchorRow) {
  if (!APass.Text(ACol, ARow).empty()) return true;
  const TMergedCellList& merges = APass.Sheet->Merges();
  if (merges.Count() == 0) return false;
  const int32_t at = merges.FindContaining(ACol, ARow);
  if (at < 0) return false;
  return at != merges.FindContaining(AAnchorCol, AAnchorRow);
}

int32_t StartCol(bool ARightToLeft, int ACode, int32_t ACol, int32_t ASpan) {
  if (ACode == 2) return ACol;
  const int32_t last = ACol + std::max(1, ASpan) - 1;
  if (!ARightToLeft) return ACode == 3 ? ACol : last;
  return ACode == 1 ? ACol : last;
}

// Widens X towards higher (AUp) or lower column numbers from S; AScreenRight
// tells whether those columns lie to the right on the screen.
void Spill(TPass& APass, TGridRect& X, const TGridRect& ACell, int32_t S, int32_t ARow, int32_t AAnchorCol,
           bool AUp, bool AScreenRight, bool ALimit) {
  const int32_t limit = APass.Sheet->UsedMaxCol() + 8;
  for (int32_t c = AUp ? S + 1 : S - 1; AUp ? c <= std::min(limit, 16384) : c >= 1; c += AUp ? 1 : -1) {
    if (IsBlocked(APass, c, ARow, AAnchorCol, ARow)) break;
    const float w = APass.Viewport.GetColWidth(c, APass.Sheet);
    if (AScreenRight) {
      X.Right += w;
      if (ALimit && X.Right - ACell.Left > kMaxSpill) break;
    } else {
      X.Left -= w;
      if (ALimit && ACell.Right - X.Left > kMaxSpill) break;
    }
  }
}

TGridRect ComputeOverflowRect(TPass& APass, const TGridRect& ACell, int32_t ACol, int32_t ASpan, int32_t ARow,
                              int ACode) {
  TGridRect x = ACell;
  const bool rtl = APass.RightToLeft;
  const int32_t s = StartCol(rtl, ACode, ACol, ASpan);
  if (ACode == 2) {
    // Centred text spills both ways alike: as far as the nearer side allows.
    const int32_t last = ACol + std::max(1, ASpan) - 1;
    TGridRect a = ACell, b = ACell;
    Spill(APass, a, ACell, last, ARow, ACol, true, !rtl, true);
    Spill(APass, b, ACell, ACol, ARow, ACol, false, rtl, true);
    const float right = std::max(a.Right, b.Right) - ACell.Right;
    const float left = ACell.Left - std::min(a.Left, b.Left);
    const float reach = std::min(right, left);
    x.Left -= reach;
    x.Right += reach;
    return x;
  }
  if (!rtl) {
    if (ACode == 1) {
      Spill(APass, x, ACell, s, ARow, ACol, true, true, true);
    } else {
      Spill(APass, x, ACell, s, ARow, ACol, false, false, true);
    }
  } else if (ACode == 3) {
    Spill(APass, x, ACell, s, ARow, ACol, true, false, true);
  } else {
    Spill(APass, x, ACell, s, ARow, ACol, false, true, false);
  }
  return x;
}

float IndentUnitWidth(IGridCanvas& ACanvas, const TCellFormat& F) {
  const std::u16string_view name = F.Font.Name.empty() ? std::u16string_view(u"Calibri") : F.Font.Name;
  const float size = F.Font.Size > 0 ? F.Font.Size : 11.0f;
  float widest = 0;
  for (char16_t d = u'0'; d <= u'9'; ++d)
    widest = std::max(widest, ACanvas.TextWidth(std::u16string_view(&d, 1), name, size, F.Font.Bold));
  return widest < 4 ? 7 : widest;
}

void TextInsets(TPass& APass, const TCellFormat& F, std::u16string_view AText, bool AIsNumber, float& APadL,
                float& APadR) {
  const auto dpi = static_cast<float>(APass.Dpi);
  const float base = dpi / 96 * 3;
  const TCellAlignmentInfo& a = F.Alignment;
  APadL = a.PaddingLeftCm > 0 ? base + static_cast<float>(a.PaddingLeftCm / 2.54) * dpi : base;
  APadR = a.PaddingRightCm > 0 ? base + static_cast<float>(a.PaddingRightCm / 2.54) * dpi : base;
  if (a.MarginLeftCm > 0) APadL = static_cast<float>(a.MarginLeftCm / 2.54) * dpi;
  if (a.MarginRightCm > 0) APadR = static_cast<float>(a.MarginRightCm / 2.54) * dpi;
  const int32_t h = CellTextHAlign(F, AText, AIsNumber);
  if (a.Indent > 0 && h != 1) {
    const float ip = base + static_cast<float>(a.Indent) * IndentUnitWidth(APass.Canvas, F);
    if (ResolveReadingOrder(AText, a.ReadingOrder) == roRTL || h == 2) {
      if (a.MarginRightCm <= 0) APadR = ip;
    } else if (a.MarginLeftCm <= 0) {
      APadL = ip;
    }
  }
}

float MeasureCellText(TPass& APass, int32_t ACol, int32_t ARow, const TCellFormat& F) {
  const TCellView stored = APass.Sheet->FindCell(ACol, ARow);
  if (stored && !stored.RichText().empty()) {
    float total = 0;
    for (const TRichTextRun& run : stored.RichText())
      total += APass.Canvas.TextWidth(
          run.Text, FontName(run.Font, F),
          static_cast<float>(TGridRenderer::ScriptFontSize(FontSize(run.Font, F), run.Font.Script != spNormal)),
          run.Font.Bold);
    return total;
  }
  const std::u16string& text = APass.Text(ACol, ARow);
  if (text.empty()) return 0;
  return APass.Canvas.TextWidth(text, FontName(F.Font, F), FontSize(F.Font, F), F.Font.Bold);
}

bool HasPaintedFill(const TCellFillInfo& AFill) { return AFill.IsGradient() || AFill.PatternType != 0; }

bool IsGeneralFormat(std::u16string_view ACode) {
  if (ACode.empty()) return true;
  static constexpr std::u16string_view kGeneral = u"general";
  if (ACode.size() != kGeneral.size()) return false;
  for (size_t i = 0; i < ACode.size(); ++i) {
    char16_t c = ACode[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kGeneral[i]) return false;
  }
  return true;
}

std::u16string Widen(const char* AText) {
  std::u16string out;
  for (const char* p = AText; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// The General form of a number shortened to AAvail pixels: fewer decimals,
// then the scientific form with fewer mantissa digits; empty when none fits.
std::u16string ShortenGeneral(double AValue, float AAvail, const std::function<float(std::u16string_view)>& AWidth) {
  char buffer[64];
  const double magnitude = std::abs(AValue);
  if (magnitude < 1e11 && magnitude >= 1e-4) {
    for (int decimals = 9; decimals >= 0; --decimals) {
      std::snprintf(buffer, sizeof buffer, "%.*f", decimals, AValue);
      std::string text = buffer;
      if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
      }
      if (text == "0" || text == "-0") continue;
      const std::u16string wide = Widen(text.c_str());
      if (AWidth(wide) <= AAvail) return wide;
    }
  }
  for (int digits = 5; digits >= 0; --digits) {
    std::snprintf(buffer, sizeof buffer, "%.*E", digits, AValue);
    std::string text = buffer;
    const size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    const std::u16string wide = Widen((mantissa + text.substr(e)).c_str());
    if (AWidth(wide) <= AAvail) return wide;
  }
  return {};
}

struct TPlacedLine {
  float X = 0;
  float Baseline = 0;
  float Width = 0;
};

// Underline (one or two lines) and strike-through under a placed line of text.
void DrawTextDecorations(IGridCanvas& ACanvas, const TCellFontInfo& AFont, std::u16string_view AName, float ASize,
                         const TPlacedLine& ALine, uint32_t AColor) {
  if (AFont.Underline == usNone && !AFont.Strikethrough) return;
  if (ALine.Width < 0.5f) return;
  float ascent = 0, descent = 0;
  ACanvas.TextMetrics(AName, ASize, AFont.Bold, ascent, descent);
  const float thickness = std::max(1.0f, std::nearbyint(ascent / 12));
  const float x1 = ALine.X, x2 = ALine.X + ALine.Width;
  if (AFont.Underline != usNone) {
    const float y = std::nearbyint(ALine.Baseline + std::max(1.0f, descent * 0.35f));
    ACanvas.FillRect(x1, y, x2, y + thickness, AColor);
    if (AFont.Underline == usDouble) ACanvas.FillRect(x1, y + 2 * thickness, x2, y + 3 * thickness, AColor);
  }
  if (AFont.Strikethrough) {
    const float cap = ACanvas.TextCapHeight(AName, ASize, AFont.Bold);
    const float y = std::nearbyint(ALine.Baseline - cap * 0.36f - thickness / 2);
    ACanvas.FillRect(x1, y, x2, y + thickness, AColor);
  }
}

// Where the surface's DrawText puts each line of a plain text (unrotated).
void DecoratePlainText(IGridCanvas& ACanvas, const TCellFormat& F, std::u16string_view AText, float ASize, bool ABold,
                       float X1, float Y1, float X2, float Y2, int32_t AH, int32_t AV, uint32_t AColor) {
  const TCellFontInfo& font = F.Font;
  if (font.Underline == usNone && !font.Strikethrough) return;
  const std::u16string_view name = FontName(font, F);
  const auto measure = [&](std::u16string_view APart) { return ACanvas.TextWidth(APart, name, ASize, ABold); };
  std::vector<std::u16string> lines;
  BreakTextLines(AText, F.Alignment.WrapText, X2 - X1, measure, lines);
  float ascent = 0, descent = 0;
  ACanvas.TextMetrics(name, ASize, ABold, ascent, descent);
  float lineH = ascent + descent;
  if (lineH < 1) lineH = ACanvas.TextHeight(name, ASize, ABold);
  if (lineH < 1) lineH = 12;
  const float total = lineH * static_cast<float>(lines.size());
  const float boxH = Y2 - Y1;
  float y = AV == 0 ? Y1 : AV == 1 ? Y1 + std::floor((boxH - total) / 2) : Y2 - total;
  TCellFontInfo decorated = font;
  decorated.Bold = ABold;
  for (const std::u16string& line : lines) {
    std::u16string_view visible = line;
    while (!visible.empty() && (visible.front() == kLre || visible.front() == kPdf)) visible.remove_prefix(1);
    while (!visible.empty() && (visible.back() == kLre || visible.back() == kPdf)) visible.remove_suffix(1);
    const float w = measure(visible);
    const float x = AH == 0 ? X1 : AH == 1 ? X1 + std::floor((X2 - X1 - w) / 2) : X2 - w;
    DrawTextDecorations(ACanvas, decorated, name, ASize, TPlacedLine{x, y + ascent, w}, AColor);
    y += lineH;
  }
}

float ScriptBaselineShift(TScriptPosition AScript, float AAscent) {
  return AScript == spSuperscript ? -0.4f * AAscent : AScript == spSubscript ? 0.2f * AAscent : 0.0f;
}

struct TRichPiece {
  std::u16string Text;
  const TCellFontInfo* Font = nullptr;
  float Size = 11;
  float Width = 0;
  float Ascent = 0;
  float Descent = 0;
};

struct TRichLineOut {
  std::vector<TRichPiece> Pieces;
  float Width = 0;
  float Height = 0;
  float Ascent = 0;
};

// Wrapped rich text, broken as plain text breaks: at spaces and tabs, a word
// wider than the box between characters (never inside a surrogate pair); CR
// LF, CR and LF each end one line.
void DrawWrappedRichText(TPass& APass, const TRichTextRuns& ARuns, const TCellFormat& F, float X1, float Y1, float X2,
                         float Y2, int32_t AH, int32_t AV) {
  IGridCanvas& canvas = APass.Canvas;
  const float maxW = std::max(1.0f, X2 - X1);
  // Characters with their run, split into paragraphs and words.
  struct TChar {
    char16_t C[2];
    int Len;
    size_t Run;
  };
  std::vector<std::vector<TChar>> paragraphs(1);
  for (size_t r = 0; r < ARuns.size(); ++r) {
    const std::u16string& text = ARuns[r].Text;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c == u'\r' || c == u'\n') {
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        paragraphs.emplace_back();
        continue;
      }
      TChar ch{{c, 0}, 1, r};
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ch.C[1] = text[++i];
        ch.Len = 2;
      }
      paragraphs.back().push_back(ch);
    }
  }
  const auto sizeOf = [&](size_t ARun) { return FontSize(ARuns[ARun].Font, F); };
  const auto nameOf = [&](size_t ARun) { return FontName(ARuns[ARun].Font, F); };
  const auto widthOf = [&](const TChar& ACh) {
    return canvas.TextWidth(std::u16string_view(ACh.C, static_cast<size_t>(ACh.Len)), nameOf(ACh.Run),
                            sizeOf(ACh.Run), ARuns[ACh.Run].Font.Bold);
  };
  std::vector<TRichLineOut> lines;
  TRichLineOut line;
  float x = 0;
  const auto endLine = [&]() {
    if (line.Height < 1) line.Height = std::max(12.0f, FontSize(F.Font, F) * 1.35f);
    if (line.Ascent < 1) line.Ascent = 0.8f * line.Height;
    lines.push_back(std::move(line));
    line = TRichLineOut{};
    x = 0;
  };
  const auto add = [&](const TChar& ACh, float AW) {
    const TCellFontInfo& font = ARuns[ACh.Run].Font;
    const float size = sizeOf(ACh.Run);
    float a = 0, d = 0;
    canvas.TextMetrics(nameOf(ACh.Run), size, font.Bold, a, d);
    if (!line.Pieces.empty() && line.Pieces.back().Font == &font) {
      line.Pieces.back().Text.append(ACh.C, static_cast<size_t>(ACh.Len));
      line.Pieces.back().Width += AW;
    } else {
      line.Pieces.push_back(TRichPiece{std::u16string(ACh.C, static_cast<size_t>(ACh.Len)), &font, size, AW, a, d});
    }
    line.Width += AW;
    line.Height = std::max(line.Height, a + d);
    line.Ascent = std::max(line.Ascent, a);
    x += AW;
  };
  const auto isSpace = [](const TChar& ACh) { return ACh.Len == 1 && (ACh.C[0] == u' ' || ACh.C[0] == u'\t'); };
  for (const std::vector<TChar>& para : paragraphs) {
    size_t i = 0;
    bool pendingSpace = false;
    TChar space{{u' ', 0}, 1, 0};
    while (i < para.size()) {
      if (isSpace(para[i])) {
        if (!pendingSpace) space = para[i];
        space.C[0] = u' ';
        pendingSpace = true;
        ++i;
        continue;
      }
      size_t end = i;
      std::vector<float> widths;
      float wordW = 0;
      while (end < para.size() && !isSpace(para[end])) {
        widths.push_back(widthOf(para[end]));
        wordW += widths.back();
        ++end;
      }
      const float spaceW = pendingSpace && x > 0 ? widthOf(space) : 0;
      if (x > 0 && x + spaceW + wordW > maxW) endLine();
      if (pendingSpace && x > 0) add(space, spaceW);
      pendingSpace = false;
      for (size_t k = i; k < end; ++k) {
        const float w = widths[k - i];
        if (x > 0 && x + w > maxW) endLine();
        add(para[k], w);
      }
      i = end;
    }
    endLine();
  }
  float total = 0;
  for (const TRichLineOut& l : lines) total += l.Height;
  float y = AV == 1 ? Y1 + std::max(0.0f, ((Y2 - Y1) - total) / 2) : AV == 2 ? Y2 - total : Y1;
  for (const TRichLineOut& l : lines) {
    float px = AH == 1 ? X1 + std::max(0.0f, (maxW - l.Width) / 2) : AH == 2 ? X2 - l.Width : X1;
    for (const TRichPiece& piece : l.Pieces) {
      const uint32_t color = APass.Color(piece.Font->Color);
      const std::u16string_view name = FontName(*piece.Font, F);
      canvas.DrawTextBaseline(piece.Text, px, y + l.Ascent, color, name, piece.Size, piece.Font->Bold,
                              piece.Font->Italic, X1, Y1, X2, Y2, false);
      DrawTextDecorations(canvas, *piece.Font, name, piece.Size, TPlacedLine{px, y + l.Ascent, piece.Width}, color);
      px += piece.Width;
    }
    y += l.Height;
  }
}

}  // namespace

TGridRect TextRect(TPass& APass, int32_t ACol, int32_t ARow, int32_t ASpanCols, const TGridRect& R) {
  const TCellFormat& f = APass.Format(ACol, ARow);
  if (f.Alignment.WrapText || !CanOverflow(*APass.Sheet, ACol, ARow)) return R;
  const int code = OverflowAlignment(f, APass.Text(ACol, ARow), false);
  return ComputeOverflowRect(APass, R, ACol, ASpanCols, ARow, code);
}

void ClearOverflowStrip(TPass& APass, int32_t ACol, int32_t ARow, int32_t ASpanCols, const TGridRect& ACellR,
                        const TGridRect& ATextClip, uint32_t ABackground, uint8_t ADarken) {
  if (std::abs(ACellR.Left - ATextClip.Left) < 0.5f && std::abs(ACellR.Right - ATextClip.Right) < 0.5f) return;
  const TCellFormat& f = APass.Format(ACol, ARow);
  if (f.Alignment.WrapText || f.Alignment.ShrinkToFit || f.Alignment.TextRotation != 0) return;
  const std::u16string& text = APass.Text(ACol, ARow);
  if (text.empty()) return;
  double number = 0;
  const bool isNumber = NumericValue(*APass.Sheet, ACol, ARow, number);
  const int code = OverflowAlignment(f, text, isNumber);
  float padL = 0, padR = 0;
  TextInsets(APass, f, text, isNumber, padL, padR);
  const float need = MeasureCellText(APass, ACol, ARow, f) + padL + padR;
  if (need < 1) return;
  float start = 0, end = 0;
  if (code == 3) {
    start = std::max(ACellR.Right - need, ATextClip.Left);
    end = ACellR.Right;
  } else if (code == 2) {
    const float centre = (ACellR.Left + ACellR.Right) / 2;
    start = std::max(centre - need / 2, ATextClip.Left);
    end = std::min(centre + need / 2, ATextClip.Right);
  } else {
    start = ACellR.Left;
    end = std::min(ACellR.Left + need, ATextClip.Right);
  }
  if (start >= ACellR.Left - 0.5f && end <= ACellR.Right + 0.5f) return;
  const float y1 = ACellR.Top + 1, y2 = ACellR.Bottom - 1;
  if (y2 - y1 < 0.5f) return;
  IGridCanvas& canvas = APass.Canvas;
  const bool hasFill = HasPaintedFill(f.Fill);
  if (end > ACellR.Right + 0.5f) {
    const float x = hasFill ? ACellR.Right : ACellR.Right - 1;
    if (end - x >= 0.5f) canvas.FillRect(x, y1, end, y2, ABackground);
  }
  if (start < ACellR.Left - 0.5f) {
    const float x = hasFill ? ACellR.Left : ACellR.Left + 1;
    if (x - start >= 0.5f) canvas.FillRect(start, y1, x, y2, ABackground);
  }
  const TGridViewport& vp = APass.Viewport;
  const int32_t c1 = std::max(1, vp.ColAtX(start + 0.5f, APass.Sheet));
  const int32_t c2 = std::max(1, vp.ColAtX(end - 0.5f, APass.Sheet));
  const int32_t last = ACol + std::max(1, ASpanCols) - 1;
  for (int32_t c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
    if (c >= ACol && c <= last) continue;
    const TGridRect n = vp.GetCellRect(c, ARow, APass.Sheet);
    const float x1 = std::max(n.Left, start), x2 = std::min(n.Right, end);
    if (x2 - x1 < 0.5f) continue;
    const TCellFormat& nf = APass.Format(c, ARow);
    if (!HasPaintedFill(nf.Fill)) continue;
    const uint32_t color = APass.Color(nf.Fill.ForegroundColor);
    canvas.FillRect(x1, y1, x2, y2, ADarken == 0 ? color : TGridRenderer::BlendColor(color, 0x000000, ADarken / 255.0));
  }
}

void DrawCellText(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R) {
  IGridCanvas& canvas = APass.Canvas;
  const TWorksheet& sheet = *APass.Sheet;
  const TCellFormat& f = APass.Format(ACol, ARow);
  std::u16string text = APass.Text(ACol, ARow);
  const TCellView stored = sheet.FindCell(ACol, ARow);
  const TRichTextRuns* runs = stored && !stored.RichText().empty() ? &stored.RichText() : nullptr;
  if (text.empty() && runs == nullptr) return;
  const bool rtl = ResolveReadingOrder(text, f.Alignment.ReadingOrder) == roRTL && TextHasStrongRtl(text);
  double number = 0;
  const bool isNumber = NumericValue(sheet, ACol, ARow, number);
  const int32_t h = CellTextHAlign(f, text, isNumber);
  int32_t v = CellTextVAlign(f);
  const int32_t rotation = f.Alignment.TextRotation;
  float padL = 0, padR = 0;
  TextInsets(APass, f, text, isNumber, padL, padR);
  if (sheet.AutoFilter().IsFilterHeaderCell(ACol, ARow)) {
    if (ResolveReadingOrder(text, f.Alignment.ReadingOrder) == roRTL || h == 2) {
      padL += 30;
    } else {
      padR += 30;
    }
  }
  if (const TCfVisual* visual = APass.Visual(ACol, ARow)) {
    if (visual->HasIcon) {
      // The icon sits at the cell's left edge; the value keeps its alignment beside it.
      const auto side = static_cast<float>(CfIconSidePx(R, APass.Dpi));
      if (side >= 3) {
        const float top = v == 0 ? R.Top + 1 : v == 1 ? std::floor(R.Top + (R.Height() - side) / 2) : R.Bottom - 1 - side;
        DrawCfIcon(canvas, visual->Icon, R.Left + 2, top, side);
        padL = std::max(padL, side + 4);
      }
    }
    if (!visual->ShowValue) return;
  }
  const float x1 = R.Left + padL, y1 = R.Top + 1, x2 = R.Right - padR, y2 = R.Bottom - 1;
  const std::u16string_view name = FontName(f.Font, f);
  if (runs == nullptr) {
    uint32_t argb = ResolveColor(f.Font.Color, APass.Theme);
    uint32_t numberColor = 0;
    if (isNumber && NumberFormatColor(number, f.NumberFormat, numberColor)) argb = numberColor;
    bool bold = f.Font.Bold, italic = f.Font.Italic;
    uint32_t band = 0;
    bool isHeader = false, isTotals = false;
    (void)TableBandFill(APass, ACol, ARow, band, isHeader, isTotals);
    uint32_t styled = 0;
    const bool hasStyled = TableTextColor(APass, ACol, ARow, styled);
    const TSheetTable* table = isHeader || isTotals ? APass.Table(ACol, ARow) : nullptr;
    // A table style of the workbook's own says itself what its rows look like.
    const bool ownStyle = table != nullptr && APass.CustomTableStyle(*table) != nullptr;
    if (isHeader) {
      if (!hasStyled && !ownStyle && APass.TableLook(*table) == nullptr) argb = 0xFFFFFFFF;
      bold = !ownStyle || bold;
      v = 1;
    } else if (isTotals) {
      bold = !ownStyle || bold;
    }
    TableFontStyle(APass, ACol, ARow, bold, italic);
    const uint32_t color = hasStyled ? styled : ToColorRef(argb);
    float size = FontSize(f.Font, f);
    const bool plainLine = rotation == 0 && !f.Alignment.WrapText;
    std::u16string before, after;
    if (isNumber && plainLine && TryFormatNumberFillSplit(number, f.NumberFormat, before, after)) {
      if (!before.empty()) before = kLre + before + kPdf;
      if (!after.empty()) after = kLre + after + kPdf;
      canvas.DrawText(before, x1, y1, x2, y2, color, name, size, bold, italic, 0, v, false, 0, false, 255);
      canvas.DrawText(after, x1, y1, x2, y2, color, name, size, bold, italic, 2, v, false, 0, false, 255);
      return;
    }
    const auto widthAt = [&](std::u16string_view AText, float ASize) {
      return canvas.TextWidth(AText, name, ASize, bold);
    };
    if (isNumber && plainLine && !f.Alignment.ShrinkToFit) {
      // A number never shows clipped digits.
      const float avail = std::max(1.0f, x2 - x1);
      if (widthAt(text, size) > avail) {
        std::u16string shortened;
        if (IsGeneralFormat(f.NumberFormat))
          shortened = ShortenGeneral(number, avail, [&](std::u16string_view AText) { return widthAt(AText, size); });
        if (shortened.empty()) {
          const float hashW = std::max(1.0f, widthAt(u"#", size));
          shortened.assign(static_cast<size_t>(std::max(1.0f, std::floor(avail / hashW))), u'#');
        }
        text = std::move(shortened);
      }
    }
    if (isNumber && !TextHasStrongRtl(text)) text = kLre + text + kPdf;
    if (f.Alignment.ShrinkToFit && plainLine) {
      const float avail = std::max(1.0f, R.Width() - padL - padR);
      if (widthAt(text, size) > avail) {
        float lo = 1, hi = size;
        for (int i = 0; i < 12; ++i) {
          const float mid = (lo + hi) / 2;
          if (widthAt(text, mid) <= avail) {
            lo = mid;
          } else {
            hi = mid;
          }
        }
        size = std::max(1.0f, lo);
      }
    }
    canvas.DrawText(text, x1, y1, x2, y2, color, name, size, bold, italic, h, v, f.Alignment.WrapText,
                    rotation, rtl, 255);
    if (rotation == 0) DecoratePlainText(canvas, f, text, size, bold, x1, y1, x2, y2, h, v, color);
    return;
  }
  if (!f.Alignment.WrapText || rotation != 0) {
    struct TRunInfo {
      std::u16string_view Name;
      float Size;
      float Eff;
      float Width;
    };
    std::vector<TRunInfo> infos;
    float total = 0, maxAsc = 0, maxDesc = 0;
    for (const TRichTextRun& run : *runs) {
      const float size = FontSize(run.Font, f);
      const auto eff = static_cast<float>(TGridRenderer::ScriptFontSize(size, run.Font.Script != spNormal));
      const std::u16string_view runName = FontName(run.Font, f);
      const float w = canvas.TextWidth(run.Text, runName, eff, run.Font.Bold);
      float a = 0, d = 0;
      canvas.TextMetrics(runName, size, run.Font.Bold, a, d);
      maxAsc = std::max(maxAsc, a);
      maxDesc = std::max(maxDesc, d);
      total += w;
      infos.push_back(TRunInfo{runName, size, eff, w});
    }
    const float lineH = std::max(1.0f, maxAsc + maxDesc);
    float x = h == 1 ? x1 + ((x2 - x1) - total) / 2 : h == 2 ? x2 - total : x1;
    const float y = v == 0 ? y1 : v == 1 ? y1 + std::max(0.0f, ((y2 - y1) - lineH) / 2) : y2 - lineH;
    for (size_t i = 0; i < runs->size(); ++i) {
      const TRichTextRun& run = (*runs)[i];
      const TRunInfo& info = infos[i];
      float a = 0, d = 0;
      canvas.TextMetrics(info.Name, info.Eff, run.Font.Bold, a, d);
      const float baseline = y + maxAsc + ScriptBaselineShift(run.Font.Script, maxAsc);
      if (baseline + d > y1 && baseline - a < y2) {
        const uint32_t color = APass.Color(run.Font.Color);
        canvas.DrawTextBaseline(run.Text, x, baseline, color, info.Name, info.Eff, run.Font.Bold, run.Font.Italic, x1,
                                y1, x2, y2, rtl);
        DrawTextDecorations(canvas, run.Font, info.Name, info.Eff, TPlacedLine{x, baseline, info.Width}, color);
      }
      x += info.Width;
    }
    return;
  }
  DrawWrappedRichText(APass, *runs, f, x1, y1, x2, y2, h, v);
}

}  // namespace gridpaint

namespace {

// A surface that draws and measures nothing, for the geometry-only queries.
class TNoCanvas final : public IGridCanvas {
 public:
  void FillRect(float, float, float, float, uint32_t) override {}
  void FillRectAlpha(float, float, float, float, uint32_t, uint8_t) override {}
  void DrawLine(float, float, float, float, uint32_t, float) override {}
  void DrawText(std::u16string_view, float, float, float, float, uint32_t, std::u16string_view, float, bool, bool,
                int32_t, int32_t, bool, int32_t, bool, uint8_t) override {}
  void DrawTextOutlined(std::u16string_view, float, float, float, float, uint32_t, uint32_t, float,
                        std::u16string_view, float, bool, bool, int32_t, int32_t, int32_t, uint32_t) override {}
  void DrawTextBaseline(std::u16string_view, float, float, uint32_t, std::u16string_view, float, bool, bool, float,
                        float, float, float, bool) override {}
  void DrawRect(float, float, float, float, uint32_t, float) override {}
  void DrawBitmap(std::span<const uint8_t>, float, float, float, float, int32_t, uint8_t) override {}
  void FillPolygon(std::span<const float>, std::span<const float>, uint32_t) override {}
  void StrokePolygon(std::span<const float>, std::span<const float>, uint32_t, float) override {}
  void FillRoundRect(float, float, float, float, float, uint32_t) override {}
  void StrokeRoundRect(float, float, float, float, float, uint32_t, float) override {}
  void DrawEllipse(float, float, float, float, uint32_t, float) override {}
  void FillEllipse(float, float, float, float, uint32_t) override {}
  void DrawPolyline(std::span<const float>, std::span<const float>, uint32_t, float, uint8_t, TInkBlendMode) override {}
  float TextWidth(std::u16string_view, std::u16string_view, float, bool) override { return 0; }
  float TextHeight(std::u16string_view, float, bool) override { return 0; }
  void TextMetrics(std::u16string_view, float, bool, float& AAscent, float& ADescent) override {
    AAscent = ADescent = 0;
  }
  float TextCapHeight(std::u16string_view, float, bool) override { return 0; }
  void PushClip(float, float, float, float) override {}
  void PopClip() override {}
};

}  // namespace

TGridRect TGridRenderer::GetEditOverflowRect(TGridController& AController, int32_t ACol, int32_t ARow) {
  TGridRect result = AController.GetMergedCellRect(ACol, ARow);
  TWorksheet* sheet = AController.ActiveSheet();
  if (sheet == nullptr || AController.Workbook() == nullptr) return result;
  TNoCanvas canvas;
  gridpaint::TPass pass(canvas, AController, AController.Viewport());
  pass.Sheet = sheet;
  pass.Workbook = AController.Workbook();
  pass.Styles = &pass.Workbook->StyleSheet();
  pass.Theme = &pass.Workbook->Theme();
  pass.RightToLeft = TGridViewport::SheetRightToLeft(sheet);
  const TCellFormat& format = pass.Format(ACol, ARow);
  const std::u16string& text = pass.Text(ACol, ARow);
  if (format.Alignment.WrapText || text.empty() || !gridpaint::CanOverflow(*sheet, ACol, ARow)) return result;
  int32_t spanCols = 1, spanRows = 1;
  if (!sheet->GetMergeSpan(ACol, ARow, spanCols, spanRows)) spanCols = 1;
  return gridpaint::ComputeOverflowRect(pass, result, ACol, spanCols, ARow,
                                        gridpaint::OverflowAlignment(format, text, false));
}

}  // namespace corvanite
