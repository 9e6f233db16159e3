// Placing, painting and hit-testing the drawings and slicers of a sheet.

#include "Corvanite.SheetObjectPaint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.Grid.InkPaint.h"
#include "Corvanite.Grid.ShapePaint.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"

namespace corvanite {
namespace {

// An EMU length from a file in pixels, finite and bounded.
float AnchorPx(int64_t AEmu, int32_t ADpi) {
  return static_cast<float>(ClampFileLength(static_cast<double>(AEmu) * ADpi / static_cast<double>(kEmuPerInch)));
}

// The ink a picture paints instead of its image: null without ink bytes or
// when they hold no strokes.
std::shared_ptr<const TInkData> PictureInk(const TSheetDrawing& ADrawing) {
  if (ADrawing.InkMlBytes().empty()) return nullptr;
  return CachedInk(ADrawing.InkMlBytes());
}

constexpr uint32_t kSlicerBack = 0xF8F8F8, kSlicerBorder = 0x808080, kSlicerBand = 0xE8E8E8,
                   kSlicerText = 0x1A1A1A, kSlicerSelected = 0xD6EAF8;
constexpr float kSlicerCaptionHeight = 22, kSlicerFirstRow = 24, kSlicerRowHeight = 20;

}  // namespace

TGridRect ResolveDrawingRect(const TDrawingAnchor& AAnchor, const TGridViewport& AViewport, const TWorksheet* ASheet) {
  const int32_t dpi = std::max(1, AViewport.EffectiveDPI());
  const bool rtl = TGridViewport::SheetRightToLeft(ASheet);
  const auto cornerX = [&](int32_t ACol, int64_t AOff) {
    const float left = AViewport.GetColLeft(ACol, ASheet);
    return rtl ? left + AViewport.GetColWidth(ACol, ASheet) - AnchorPx(AOff, dpi) : left + AnchorPx(AOff, dpi);
  };
  float l = 0, t = 0, r = 0, b = 0;
  const float w = AnchorPx(AAnchor.ExtCxEmu, dpi), h = AnchorPx(AAnchor.ExtCyEmu, dpi);
  if (AAnchor.Kind == dakTwoCell) {
    l = cornerX(AAnchor.FromCol, AAnchor.FromColOffEmu);
    t = AViewport.GetRowTop(AAnchor.FromRow, ASheet) + AnchorPx(AAnchor.FromRowOffEmu, dpi);
    r = cornerX(AAnchor.ToCol, AAnchor.ToColOffEmu);
    b = AViewport.GetRowTop(AAnchor.ToRow, ASheet) + AnchorPx(AAnchor.ToRowOffEmu, dpi);
  } else if (AAnchor.Kind == dakOneCell) {
    t = AViewport.GetRowTop(AAnchor.FromRow, ASheet) + AnchorPx(AAnchor.FromRowOffEmu, dpi);
    b = t + h;
    if (rtl) {
      r = cornerX(AAnchor.FromCol, AAnchor.FromColOffEmu);
      l = r - w;
    } else {
      l = cornerX(AAnchor.FromCol, AAnchor.FromColOffEmu);
      r = l + w;
    }
  } else {
    // Absolute: relative to the data area, scrolling, frozen panes ignored.
    t = AViewport.HeaderHeight() + AnchorPx(AAnchor.PosYEmu, dpi) - AViewport.ScrollY();
    b = t + h;
    if (rtl) {
      r = AViewport.DataRight(ASheet) - AnchorPx(AAnchor.PosXEmu, dpi) + AViewport.ScrollX();
      l = r - w;
    } else {
      l = AViewport.HeaderWidth() + AnchorPx(AAnchor.PosXEmu, dpi) - AViewport.ScrollX();
      r = l + w;
    }
  }
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return TGridRect::Create(l, t, r, b);
}

void DrawingPaintOverflow(const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI, float& ADX,
                          float& ADY) {
  double ox = 0, oy = 0;
  const double tipW = ClampFileLength(ADrawing.InkTipWidthCm, 1e3);
  const double tipH = ClampFileLength(ADrawing.InkTipHeightCm, 1e3);
  if (ADrawing.Kind == sdkPicture && (tipW > 0 || tipH > 0)) {
    const double perCm = std::max(1, ADPI) / 2.54;
    ox = tipW * 0.5 * perCm + 2;
    oy = tipH * 0.5 * perCm + 2;
  } else if (ADrawing.Kind == sdkShape) {
    if (ADrawing.HasLine) {
      const double w = std::max(1.0, ClampFileLength(EmuToPixels(ADrawing.LineWidthEmu, ADPI), 1e4));
      ox = oy = w * 0.5 + 1;
    }
    if (IsLineLikeShape(&ADrawing)) {
      ox = std::max(ox, 2.0);
      oy = std::max(oy, 2.0);
    }
  }
  const int32_t rot = NormalizedRotation(ADrawing.Rotation);
  const double w = ARect.Width(), h = ARect.Height();
  if (rot != 0 && w > 0 && h > 0) {
    const bool quarter = rot == 90 || rot == 270;
    const double bw = quarter ? h : w, bh = quarter ? w : h;
    const double ex0 = std::max(0.0, (bw - w) / 2), ey0 = std::max(0.0, (bh - h) / 2);
    const double a = rot * std::numbers::pi / 180.0, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    const double rw = bw * c + bh * s, rh = bw * s + bh * c;
    const double ex = std::max(ex0, std::max(0.0, (rw - w) / 2)), ey = std::max(ey0, std::max(0.0, (rh - h) / 2));
    ox = std::max(ox, ex + 1);
    oy = std::max(oy, ey + 1);
  }
  ADX = static_cast<float>(ox);
  ADY = static_cast<float>(oy);
}

bool DrawingPaintVisible(const TSheetDrawing& ADrawing, const TGridRect& ARect) {
  const bool wide = ARect.Right > ARect.Left, tall = ARect.Bottom > ARect.Top;
  return IsLineLikeShape(&ADrawing) ? wide || tall : wide && tall;
}

void PaintSheetDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI) {
  if (ADrawing.Hidden) return;
  const float w = ARect.Width(), h = ARect.Height();
  if (w < 1 && h < 1) return;
  if (!IsLineLikeShape(&ADrawing) && (w < 2 || h < 2)) return;
  const int32_t dpi = ADPI < 1 ? 96 : ADPI;
  switch (ADrawing.Kind) {
    case sdkPicture:
      if (const auto ink = PictureInk(ADrawing)) {
        if (InkPointCount(*ink) > kMaxInkPoints)
          PaintChartPlaceholder(ACanvas, ARect, ADrawing.Name);
        else
          PaintInkStrokes(ACanvas, *ink, ARect, ADrawing.ImageOpacity);
      } else if (!ADrawing.ImageBytes().empty()) {
        // Decoding, with its caps on size and memory, is the surface's work.
        ACanvas.DrawBitmap(ADrawing.ImageBytes(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom,
                           ADrawing.Rotation, ADrawing.ImageOpacity);
      } else {
        PaintChartPlaceholder(ACanvas, ARect, ADrawing.Name);
      }
      break;
    case sdkChart: PaintChart(ACanvas, ADrawing, ARect, dpi); break;
    case sdkShape: PaintShapeDrawing(ACanvas, ADrawing, ARect, dpi); break;
    default: PaintChartPlaceholder(ACanvas, ARect, ADrawing.Name); break;
  }
}

bool HitTestSheetDrawing(const TSheetDrawing& ADrawing, const TGridRect& ARect, float AX, float AY, int32_t ADPI) {
  if (ADrawing.Hidden) return false;
  float dx = 0, dy = 0;
  DrawingPaintOverflow(ADrawing, ARect, ADPI, dx, dy);
  if (!TGridRect::Create(ARect.Left - dx, ARect.Top - dy, ARect.Right + dx, ARect.Bottom + dy).Contains(AX, AY))
    return false;
  switch (ADrawing.Kind) {
    case sdkPicture:
      if (const auto ink = PictureInk(ADrawing); ink && InkPointCount(*ink) <= kMaxInkPoints)
        return HitTestInkStrokes(*ink, ARect, AX, AY);
      return true;
    case sdkShape: return HitTestShapeDrawing(ADrawing, ARect, AX, AY);
    default: return ARect.Contains(AX, AY);
  }
}

TGridRect ResolveSlicerRect(const TSheetSlicer& ASlicer, const TGridViewport& AViewport, const TWorksheet* ASheet) {
  const int32_t c1 = ASlicer.Anchor.Col, r1 = ASlicer.Anchor.Row;
  const int32_t c2 = c1 + std::max(1, ASlicer.WidthCols), r2 = r1 + std::max(1, ASlicer.HeightRows);
  const bool rtl = TGridViewport::SheetRightToLeft(ASheet);
  const auto x = [&](int32_t ACol) {
    const float left = AViewport.GetColLeft(ACol, ASheet);
    return rtl ? left + AViewport.GetColWidth(ACol, ASheet) : left;
  };
  float l = x(c1), r = x(c2);
  if (l > r) std::swap(l, r);
  return TGridRect::Create(l, AViewport.GetRowTop(r1, ASheet), r, AViewport.GetRowTop(r2, ASheet));
}

void PaintSheetSlicer(IGridCanvas& ACanvas, const TSheetSlicer& ASlicer, const TGridRect& ARect,
                      const TWorkbook* AWorkbook, const TWorksheet*) {
  const TGridRect& r = ARect;
  ACanvas.FillRect(r.Left, r.Top, r.Right, r.Bottom, kSlicerBack);
  ACanvas.DrawRect(r.Left, r.Top, r.Right, r.Bottom, kSlicerBorder, 1);
  std::u16string caption = ASlicer.Name;
  TPivotCache* cache = AWorkbook != nullptr ? AWorkbook->PivotCaches().FindById(ASlicer.CacheId) : nullptr;
  if (cache != nullptr && ASlicer.FieldIndex >= 0 && ASlicer.FieldIndex < cache->FieldCount())
    caption = cache->FieldNames()[static_cast<size_t>(ASlicer.FieldIndex)];
  if (ASlicer.Kind == skTimeline) caption += u" (Timeline)";
  ACanvas.FillRect(r.Left, r.Top, r.Right, r.Top + kSlicerCaptionHeight, kSlicerBand);
  ACanvas.DrawText(caption, r.Left + 4, r.Top + 2, r.Right - 4, r.Top + kSlicerCaptionHeight, kSlicerText,
                   u"Segoe UI", 9, true, false, 1, 1, false, 0, false, 255);
  // Painting rebuilds the cache from its source, as listing the items does.
  const std::vector<std::u16string> items = SlicerUniqueItems(const_cast<TWorkbook*>(AWorkbook), ASlicer);
  std::unordered_set<std::u16string> selected;
  for (const std::u16string& s : ASlicer.Selected()) selected.insert(AsciiUpperCase(s));
  float top = r.Top + kSlicerFirstRow;
  for (const std::u16string& item : items) {
    const float bottom = top + kSlicerRowHeight;
    if (bottom > r.Bottom - 2) break;
    if (!selected.empty() && selected.contains(AsciiUpperCase(item)))
      ACanvas.FillRect(r.Left + 2, top, r.Right - 2, bottom, kSlicerSelected);
    ACanvas.DrawText(item, r.Left + 6, top, r.Right - 4, bottom, kSlicerText, u"Segoe UI", 9, false, false, 1, 1,
                     false, 0, false, 255);
    top = bottom;
  }
}

bool HitTestSheetSlicer(const TSheetSlicer&, const TGridRect& ARect, float AX, float AY, int32_t& AItemIndex) {
  AItemIndex = -1;
  if (!(AX >= ARect.Left && AX <= ARect.Right && AY >= ARect.Top && AY <= ARect.Bottom)) return false;
  const double d = static_cast<double>(AY) - (ARect.Top + kSlicerFirstRow);
  if (d >= 0) AItemIndex = static_cast<int32_t>(std::min(d / kSlicerRowHeight, 2147483647.0));
  return true;
}

namespace {

// The items of a slicer over a cache of a sheet range, as last listed: they
// stand while the cache, its source and the source sheet's contents are
// those they were listed from (the sheet's id and content version make the
// key unique over the process). User-interface thread only.
struct TSlicerItemsMemo {
  const TWorkbook* Workbook = nullptr;
  const TPivotCache* Cache = nullptr;
  int32_t Field = -1;
  std::u16string SourceSheet;
  TCellRange SourceRange;
  uint64_t SheetId = 0;
  uint64_t SheetVersion = 0;
  std::vector<std::u16string> FieldNames;
  size_t RowCount = 0;
  std::vector<std::u16string> Items;
};

std::vector<TSlicerItemsMemo>& SlicerItemsMemos() {
  static std::vector<TSlicerItemsMemo> memos;
  return memos;
}

// The sheet a sheet-range cache reads, as its rebuild finds it.
const TWorksheet* CacheSourceSheet(TWorkbook& AWorkbook, const TPivotCache& ACache) {
  if (ACache.SourceKind != pcsWorksheet) return nullptr;
  const TWorksheet* sheet = AWorkbook.FindSheet(ACache.SourceSheet);
  return sheet != nullptr ? sheet : AWorkbook.ActiveSheet();
}

std::vector<std::u16string> ListSlicerItems(const TPivotCache& ACache, int32_t AField) {
  std::vector<std::u16string> items;
  if (AField < 0 || AField >= ACache.FieldCount()) return items;
  std::unordered_set<std::u16string> seen;
  for (const std::vector<TCellValue>& row : ACache.Rows) {
    if (static_cast<size_t>(AField) >= row.size()) continue;
    std::u16string text = row[static_cast<size_t>(AField)].ToDisplayString();
    if (text.empty()) continue;
    if (!seen.insert(AsciiUpperCase(text)).second) continue;
    items.push_back(std::move(text));
  }
  return items;
}

}  // namespace

std::vector<std::u16string> SlicerUniqueItems(TWorkbook* AWorkbook, const TSheetSlicer& ASlicer) {
  if (AWorkbook == nullptr) return {};
  TPivotCache* cache = AWorkbook->PivotCaches().FindById(ASlicer.CacheId);
  if (cache == nullptr) return {};
  const int32_t field = ASlicer.FieldIndex;
  const TWorksheet* source = CacheSourceSheet(*AWorkbook, *cache);
  std::vector<TSlicerItemsMemo>& memos = SlicerItemsMemos();
  if (source != nullptr)
    for (const TSlicerItemsMemo& memo : memos)
      if (memo.Workbook == AWorkbook && memo.Cache == cache && memo.Field == field && memo.SheetId == source->Id() &&
          memo.SheetVersion == source->ContentVersion() && memo.SourceSheet == cache->SourceSheet &&
          memo.SourceRange == cache->SourceRange && memo.RowCount == cache->Rows.size() &&
          memo.FieldNames == cache->FieldNames())
        return memo.Items;
  TPivotEngine::RebuildCache(AWorkbook, cache);
  std::vector<std::u16string> items = ListSlicerItems(*cache, field);
  if (source == nullptr) return items;
  std::erase_if(memos, [&](const TSlicerItemsMemo& AMemo) {
    return AMemo.Workbook == AWorkbook && AMemo.Cache == cache && AMemo.Field == field;
  });
  if (memos.size() >= 64) memos.clear();
  memos.push_back({AWorkbook, cache, field, cache->SourceSheet, cache->SourceRange, source->Id(),
                   source->ContentVersion(), cache->FieldNames(), cache->Rows.size(), items});
  return items;
}

}  // namespace corvanite
