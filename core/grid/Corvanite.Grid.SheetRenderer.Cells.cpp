// The first layer of a pass: cell fills, gridlines, borders, table bands and
// totals borders, diagonals, comment markers and in-cell sparklines.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.Internal.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace gridpaint {
namespace {

constexpr double kBandTint = 0.7999816888943144;

float BorderLineWidth(TBorderLineStyle AStyle) noexcept {
  switch (AStyle) {
    case blsMedium:
    case blsDouble:
      return 2;
    case blsThick:
      return 3;
    default:
      return 1;
  }
}

// Dash and gap lengths in whole pixels of a broken line style; 0 for solid.
void DashPattern(TBorderLineStyle AStyle, int& AOn, int& AOff) noexcept {
  switch (AStyle) {
    case blsDashed:
      AOn = 3, AOff = 1;
      return;
    case blsDotted:
      AOn = 1, AOff = 1;
      return;
    case blsHair:
      AOn = 1, AOff = 2;
      return;
    default:
      AOn = 0, AOff = 0;
  }
}

float Px(float AValue) noexcept { return std::nearbyint(AValue); }

// A horizontal (AHorizontal) or vertical broken line of whole-pixel dashes
// from A1 to A2 at the cross position AAt.
void DrawDashed(IGridCanvas& ACanvas, bool AHorizontal, float A1, float A2, float AAt, int AOn, int AOff,
                uint32_t AColor) {
  const float at = Px(AAt);
  const float end = Px(A2);
  for (float p = Px(A1); p < end; p += static_cast<float>(AOn + AOff)) {
    const float q = std::min(end, p + static_cast<float>(AOn));
    if (AHorizontal) {
      ACanvas.FillRect(p, at, q, at + 1, AColor);
    } else {
      ACanvas.FillRect(at, p, at + 1, q, AColor);
    }
  }
}

void EdgeLine(IGridCanvas& ACanvas, TBorderLineStyle AStyle, float X1, float Y1, float X2, float Y2,
              uint32_t AColor) {
  int on = 0, off = 0;
  DashPattern(AStyle, on, off);
  if (on == 0) {
    ACanvas.DrawLine(X1, Y1, X2, Y2, AColor, BorderLineWidth(AStyle));
  } else if (Y1 == Y2) {
    DrawDashed(ACanvas, true, X1, X2, Y1, on, off, AColor);
  } else {
    DrawDashed(ACanvas, false, Y1, Y2, X1, on, off, AColor);
  }
}

constexpr uint32_t kErrorMarkGreen = 0x008000;

// Whether the sheet switches the check off for the cell.
bool ErrorCheckIgnored(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, bool TIgnoredErrors::*ACheck) {
  for (const TIgnoredErrors& entry : ASheet.IgnoredErrors) {
    if (!(entry.*ACheck)) continue;
    for (const TCellRange& r : entry.Ranges)
      if (r.Contains(ACol, ARow)) return true;
  }
  return false;
}

// Numbers stored as text and formulas whose result is an error, unless the
// sheet switches that check off for the cell.
bool HasErrorIndicator(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, const TCellView& ACell) {
  switch (ACell.Kind()) {
    case cvkText: {
      double value = 0;
      return ACell.RichText().empty() && TryTextToNumber(ACell.Text(), value) &&
             !ErrorCheckIgnored(ASheet, ACol, ARow, &TIgnoredErrors::NumberStoredAsText);
    }
    case cvkFormula:
      return ACell.HasCachedValue() && ACell.CachedKind() == cvkError &&
             !ErrorCheckIgnored(ASheet, ACol, ARow, &TIgnoredErrors::EvalError);
    default: return false;
  }
}

void DrawTableTotalsBorders(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R) {
  const TSheetTable* table = APass.Table(ACol, ARow);
  if (table == nullptr || APass.Theme == nullptr) return;
  if (const TTableLook* look = APass.TableLook(*table)) {
    DrawTableLines(APass, *table, *look, ACol, ARow, R);
    return;
  }
  if (TTableCellLook own; CustomTableCellLook(APass, *table, ACol, ARow, own)) {
    DrawCustomTableLines(APass, own, R);
    return;
  }
  if (!table->IsTotalsRow(ARow)) return;
  const uint32_t accent = ToColorRef(APass.Theme->ResolveThemeColor(4, 0));
  DrawBorderSide(APass.Canvas, TBorderSide{blsDouble, {}}, accent, R, false, true, false, false);
  DrawBorderSide(APass.Canvas, TBorderSide{blsThin, {}}, accent, R, false, false, false, true);
}

}  // namespace

void DrawBorderSide(IGridCanvas& ACanvas, const TBorderSide& ASide, uint32_t AColor, const TGridRect& R, bool ALeft,
                    bool ATop, bool ARight, bool ABottom) {
  if (ASide.Style == blsNone) return;
  const float l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
  if (ASide.Style == blsDouble) {
    if (ATop) {
      ACanvas.DrawLine(l, t, r, t, AColor, 1);
      ACanvas.DrawLine(l, t + 2, r, t + 2, AColor, 1);
    }
    if (ABottom) {
      ACanvas.DrawLine(l, b - 2, r, b - 2, AColor, 1);
      ACanvas.DrawLine(l, b, r, b, AColor, 1);
    }
    if (ALeft) {
      ACanvas.DrawLine(l, t, l, b, AColor, 1);
      ACanvas.DrawLine(l + 2, t, l + 2, b, AColor, 1);
    }
    if (ARight) {
      ACanvas.DrawLine(r - 2, t, r - 2, b, AColor, 1);
      ACanvas.DrawLine(r, t, r, b, AColor, 1);
    }
    return;
  }
  if (ATop) EdgeLine(ACanvas, ASide.Style, l, t, r, t, AColor);
  if (ABottom) EdgeLine(ACanvas, ASide.Style, l, b, r, b, AColor);
  if (ALeft) EdgeLine(ACanvas, ASide.Style, l, t, l, b, AColor);
  if (ARight) EdgeLine(ACanvas, ASide.Style, r, t, r, b, AColor);
}

bool TableBandFill(TPass& APass, int32_t ACol, int32_t ARow, uint32_t& AColor, bool& AIsHeader, bool& AIsTotals) {
  AColor = 0xFFFFFF;
  AIsHeader = false;
  AIsTotals = false;
  const TSheetTable* table = APass.Table(ACol, ARow);
  if (table == nullptr || APass.Theme == nullptr) return false;
  if (const TTableLook* look = APass.TableLook(*table)) {
    if (table->IsHeaderRow(ARow)) {
      AIsHeader = true;
      AColor = look->HeaderFill;
      return look->HeaderFilled;
    }
    if (table->IsTotalsRow(ARow)) {
      AIsTotals = true;
      AColor = look->TotalsFill;
      return look->TotalsFilled;
    }
    const int32_t band = table->DataBandIndex(ARow);
    if (band < 0) return false;
    if (look->EdgeFilled && TableEdgeColumn(*table, ACol)) {
      AColor = look->EdgeFill;
      return true;
    }
    const int32_t startCol = std::min(table->Ref.StartCol, table->Ref.EndCol);
    if (look->StripeFilled &&
        ((table->ShowRowStripes && band % 2 == 0) || (table->ShowColumnStripes && (ACol - startCol) % 2 == 0))) {
      AColor = look->StripeFill;
      return true;
    }
    AColor = look->BodyFill;
    return look->BodyFilled;
  }
  if (TTableCellLook own; CustomTableCellLook(APass, *table, ACol, ARow, own)) {
    AIsHeader = table->IsHeaderRow(ARow);
    AIsTotals = table->IsTotalsRow(ARow);
    AColor = own.HasFill ? own.Fill : 0xFFFFFF;
    return own.HasFill;
  }
  if (table->IsHeaderRow(ARow)) {
    AColor = ToColorRef(APass.Theme->ResolveThemeColor(4, 0.0));
    AIsHeader = true;
    return true;
  }
  if (table->IsTotalsRow(ARow)) {
    AIsTotals = true;
    return false;
  }
  const int32_t band = table->DataBandIndex(ARow);
  if (band < 0) return false;
  const int32_t startCol = std::min(table->Ref.StartCol, table->Ref.EndCol);
  if ((table->ShowRowStripes && band % 2 == 0) || (table->ShowColumnStripes && (ACol - startCol) % 2 == 0)) {
    AColor = ToColorRef(APass.Theme->ResolveThemeColor(4, kBandTint));
    return true;
  }
  return false;
}

bool TableTextColor(TPass& APass, int32_t ACol, int32_t ARow, uint32_t& AColor) {
  const TSheetTable* table = APass.Table(ACol, ARow);
  if (table == nullptr) return false;
  const TTableLook* look = APass.TableLook(*table);
  if (look == nullptr) {
    TTableCellLook own;
    if (!CustomTableCellLook(APass, *table, ACol, ARow, own)) return false;
    AColor = own.Text;
    return own.HasText;
  }
  if (table->IsHeaderRow(ARow)) {
    AColor = look->HeaderText;
    return look->HeaderTextSet;
  }
  if (table->IsTotalsRow(ARow)) {
    AColor = look->TotalsText;
    return look->TotalsTextSet;
  }
  if (look->EdgeTextSet && table->DataBandIndex(ARow) >= 0 && TableEdgeColumn(*table, ACol)) {
    AColor = look->EdgeText;
    return true;
  }
  AColor = look->BodyText;
  return look->BodyTextSet;
}

void PaintCfFill(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R) {
  const TCfVisual* visual = APass.Visual(ACol, ARow);
  if (visual == nullptr) return;
  // A colour scale fills the cell over its own fill; a bar lies on top.
  if (visual->HasColor) APass.Canvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, APass.Color(visual->Color));
  if (visual->HasBar) PaintDataBar(APass, *visual, R);
}

bool PaintPatternOrGradient(IGridCanvas& ACanvas, const TCellFillInfo& AFill, uint32_t AFg, uint32_t ABg,
                            const TGridRect& R) {
  const float w = R.Width(), h = R.Height();
  if (AFill.IsGradient()) {
    const bool vertical = AFill.GradientAngle < 45 || AFill.GradientAngle > 134;
    if (vertical) {
      const float step = std::max(1.0f, h / 12);
      for (float y = R.Top; y < R.Bottom; y += step)
        ACanvas.FillRect(R.Left, y, R.Right, std::min(y + step, R.Bottom),
                         TGridRenderer::BlendColor(AFg, ABg, (y - R.Top) / std::max(1.0f, h)));
    } else {
      const float step = std::max(1.0f, w / 12);
      for (float x = R.Left; x < R.Right; x += step)
        ACanvas.FillRect(x, R.Top, std::min(x + step, R.Right), R.Bottom,
                         TGridRenderer::BlendColor(AFg, ABg, (x - R.Left) / std::max(1.0f, w)));
    }
    return true;
  }
  if (AFill.PatternType == 1) {
    ACanvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, AFg);
    return true;
  }
  if (AFill.PatternType < 2) return false;
  ACanvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, ABg);
  constexpr float kPitch = 4;
  switch (AFill.PatternType) {
    case 6:
    case 15:  // dark horizontal
      for (float y = R.Top; y < R.Bottom; y += kPitch) ACanvas.DrawLine(R.Left, y, R.Right, y, AFg, 1);
      break;
    case 7:
    case 16:  // dark vertical
      for (float x = R.Left; x < R.Right; x += kPitch) ACanvas.DrawLine(x, R.Top, x, R.Bottom, AFg, 1);
      break;
    case 8:
    case 9:
    case 17:  // dark down
    case 18:  // dark up
      ACanvas.PushClip(R.Left, R.Top, R.Right, R.Bottom);
      for (float x = R.Left - h; x < R.Right; x += kPitch) {
        if (AFill.PatternType == 8 || AFill.PatternType == 17) {
          ACanvas.DrawLine(x, R.Top, x + h, R.Bottom, AFg, 1);
        } else {
          ACanvas.DrawLine(x, R.Bottom, x + h, R.Top, AFg, 1);
        }
      }
      ACanvas.PopClip();
      break;
    default:
      for (float y = R.Top; y < R.Bottom; y += kPitch) {
        const int k = static_cast<int>((y - R.Top) / kPitch);
        for (float x = R.Left + static_cast<float>((k & 1) * 2); x < R.Right; x += kPitch)
          ACanvas.FillRect(x, y, std::min(x + 1.5f, R.Right), std::min(y + 1.5f, R.Bottom), AFg);
      }
  }
  return true;
}

void PaintCellBackground(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R) {
  IGridCanvas& canvas = APass.Canvas;
  const TCellFormat& f = APass.Format(ACol, ARow);
  uint32_t band = 0;
  bool isHeader = false, isTotals = false;
  if (PaintPatternOrGradient(canvas, f.Fill, APass.Color(f.Fill.ForegroundColor), APass.Color(f.Fill.BackgroundColor),
                             R)) {
  } else if (TableBandFill(APass, ACol, ARow, band, isHeader, isTotals)) {
    canvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, band);
  } else if (APass.ShowGridLines) {
    canvas.DrawRect(R.Left, R.Top, R.Right, R.Bottom, APass.GridLineColor, 1.0f);
  }
  PaintCfFill(APass, ACol, ARow, R);
}

void PaintCellMarks(TPass& APass, int32_t ACol, int32_t ARow, const TGridRect& R) {
  IGridCanvas& canvas = APass.Canvas;
  const TCellFormat& f = APass.Format(ACol, ARow);
  const TCellBorderInfo& b = f.Border;
  DrawBorderSide(canvas, b.Left, APass.Color(b.Left.Color), R, true, false, false, false);
  DrawBorderSide(canvas, b.Top, APass.Color(b.Top.Color), R, false, true, false, false);
  DrawBorderSide(canvas, b.Right, APass.Color(b.Right.Color), R, false, false, true, false);
  DrawBorderSide(canvas, b.Bottom, APass.Color(b.Bottom.Color), R, false, false, false, true);
  DrawTableTotalsBorders(APass, ACol, ARow, R);
  if (b.Diagonal.Style != blsNone) {
    const uint32_t color = APass.Color(b.Diagonal.Color);
    const float width = BorderLineWidth(b.Diagonal.Style);
    if (b.DiagonalDown) canvas.DrawLine(R.Left, R.Top, R.Right, R.Bottom, color, width);
    if (b.DiagonalUp) canvas.DrawLine(R.Left, R.Bottom, R.Right, R.Top, color, width);
  }
  if (!APass.Print && R.Width() >= 6 && APass.Sheet->Comments().HasComment(ACol, ARow)) {
    const float xs[3] = {R.Right - 6, R.Right, R.Right};
    const float ys[3] = {R.Top, R.Top, R.Top + 6};
    canvas.FillPolygon(xs, ys, 0x0000FF);
  }
  const TCellView stored = APass.Sheet->FindCell(ACol, ARow);
  if (!APass.Print && R.Width() >= 6 && R.Height() >= 6 && stored && APass.Controller.ShowErrorIndicators() &&
      HasErrorIndicator(*APass.Sheet, ACol, ARow, stored)) {
    // A green mark in the corner where the text starts.
    const float x0 = APass.RightToLeft ? R.Right : R.Left + 1, dx = APass.RightToLeft ? -5.0f : 5.0f;
    const float xs[3] = {x0, x0 + dx, x0};
    const float ys[3] = {R.Top + 1, R.Top + 1, R.Top + 6};
    canvas.FillPolygon(xs, ys, kErrorMarkGreen);
  }
  if (stored && stored.Sparkline().Kind != spkNone) {
    if (const TSparklineGroup* group = APass.SparkGroup(ACol, ARow)) {
      DrawGroupSparkline(APass, stored.Sparkline(), *group, R);
    } else {
      TGridRenderer::DrawSparkline(canvas, stored.Sparkline(), R);
    }
  }
}

}  // namespace gridpaint

using namespace gridpaint;

uint32_t TGridRenderer::BlendColor(uint32_t A, uint32_t B, double T) noexcept {
  const double t = std::clamp(T, 0.0, 1.0);
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (A >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    const auto c = static_cast<uint32_t>(std::nearbyint(a + (b - a) * t));
    result |= (c & 0xFF) << shift;
  }
  return result;
}

void TGridRenderer::PaintFullFill(TGridController& AController, IGridCanvas& ACanvas, int32_t ACol, int32_t ARow,
                                  const TGridRect& R) {
  TWorksheet* sheet = AController.ActiveSheet();
  if (sheet == nullptr) return;
  TPass pass(ACanvas, AController, AController.Viewport());
  pass.Sheet = sheet;
  pass.Workbook = AController.Workbook();
  pass.Styles = pass.Workbook != nullptr ? &pass.Workbook->StyleSheet() : nullptr;
  pass.Theme = pass.Workbook != nullptr ? &pass.Workbook->Theme() : nullptr;
  const TCellFormat& f = pass.Format(ACol, ARow);
  uint32_t band = 0;
  bool isHeader = false, isTotals = false;
  if (PaintPatternOrGradient(ACanvas, f.Fill, pass.Color(f.Fill.ForegroundColor), pass.Color(f.Fill.BackgroundColor),
                             R)) {
  } else if (TableBandFill(pass, ACol, ARow, band, isHeader, isTotals)) {
    ACanvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, band);
  } else {
    ACanvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, 0xFFFFFF);
    if (sheet->ShowGridLines) ACanvas.DrawRect(R.Left, R.Top, R.Right, R.Bottom, AController.GridLineColor(), 1.0f);
  }
  PaintCfFill(pass, ACol, ARow, R);
}

void TGridRenderer::DrawSparkline(IGridCanvas& ACanvas, const TSparklineData& S, const TGridRect& R) {
  if (S.Kind == spkNone) return;
  const float l = R.Left + 2, t = R.Top + 2, rt = R.Right - 2, b = R.Bottom - 2;
  const float w = rt - l, h = b - t;
  if (w < 1 || h < 1) return;
  const uint32_t color = S.Color;
  const auto n = static_cast<int32_t>(S.Values.size());
  const float cw = n > 0 ? std::max(0.5f, (w - static_cast<float>(std::max(0, n - 1))) / static_cast<float>(n)) : 0;
  switch (S.Kind) {
    case spkBar: {
      if (S.MaxVal <= 0) return;
      const double f = std::clamp(S.Value / S.MaxVal, 0.0, 1.0);
      const float bh = std::max(2.0f, 0.55f * h);
      const float y = t + (h - bh) / 2;
      if (w * f >= 0.5) ACanvas.FillRect(l, y, l + static_cast<float>(w * f), y + bh, color);
      return;
    }
    case spkColumn:
    case spkLine: {
      if (n == 0) return;
      if (S.Kind == spkLine && n == 1) {
        ACanvas.DrawLine(l, t + h / 2, rt, t + h / 2, color, 1.5f);
        return;
      }
      // The scale runs from the lowest value (or zero) to the highest (or
      // MaxVal, or zero); bars grow from the zero line, up or down.
      double top = std::max(0.0, S.MaxVal), bottom = 0;
      for (double v : S.Values) top = std::max(top, v), bottom = std::min(bottom, v);
      const double span = top - bottom;
      if (span <= 0) {
        if (S.Kind == spkLine) ACanvas.DrawLine(l, b, rt, b, color, 1.5f);
        return;
      }
      const auto yOf = [&](double AValue) { return static_cast<float>(t + h * (top - AValue) / span); };
      const float zero = yOf(0);
      if (S.Kind == spkColumn) {
        for (int32_t i = 0; i < n; ++i) {
          const double v = S.Values[static_cast<size_t>(i)];
          const float x = l + static_cast<float>(i) * (cw + 1);
          const float extent = std::max(1.0f, static_cast<float>(h * std::abs(v) / span));
          if (v >= 0) {
            ACanvas.FillRect(x, zero - extent, x + cw, zero, color);
          } else {
            ACanvas.FillRect(x, zero, x + cw, zero + extent, color);
          }
        }
        return;
      }
      std::vector<float> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        xs[static_cast<size_t>(i)] = l + w * static_cast<float>(i) / static_cast<float>(n - 1);
        ys[static_cast<size_t>(i)] = yOf(S.Values[static_cast<size_t>(i)]);
      }
      ACanvas.DrawPolyline(xs, ys, color, 1.5f, 255, ibmNormal);
      return;
    }
    case spkWinLoss: {
      if (n == 0) return;
      const float bh = std::max(2.0f, 0.4f * h);
      for (int32_t i = 0; i < n; ++i) {
        const double v = S.Values[static_cast<size_t>(i)];
        const float x = l + static_cast<float>(i) * (cw + 1);
        if (v > 0) {
          ACanvas.FillRect(x, t, x + cw, t + bh, color);
        } else if (v < 0) {
          ACanvas.FillRect(x, b - bh, x + cw, b, color);
        }
      }
      return;
    }
    default:
      return;
  }
}

double TGridRenderer::ScriptFontSize(double ASize, bool AScripted) noexcept {
  return std::max(1.0, AScripted ? ASize * 0.6666666666666666 : ASize);
}

}  // namespace corvanite
