#pragma once
// The PDF drawing surface: every IGridCanvas operation as content-stream
// operators of one page of a TPdfWriter. It works in pixels of a page at a
// resolution and writes points with the y axis flipped. Text is drawn and
// measured with the document's embedded fonts; translucency and the
// highlighter's multiply blend use one graphics state per alpha and blend;
// pictures become image XObjects (JPEG data as it is, other formats decoded,
// with an alpha mask where they are translucent), each picture written once
// per export through the export's image cache.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Grid.Renderer.h"
#include "Corvanite.IO.Pdf.Fonts.h"

namespace corvanite {

class TPdfWriter;
class TPdfFontCache;
class TPdfFontFace;

// The pictures of one export: each distinct picture is decoded and written
// once, and the export decodes at most a budget of pixels.
class TPdfImageCache {
 public:
  static constexpr int32_t kMaxSide = 8192;
  static constexpr int64_t kMaxPixelsPerExport = 64ll * 1024 * 1024;

  explicit TPdfImageCache(TPdfWriter& AWriter) : FWriter(AWriter) {}
  TPdfImageCache(const TPdfImageCache&) = delete;
  TPdfImageCache& operator=(const TPdfImageCache&) = delete;

  // The resource name of the picture's XObject, written on first use;
  // empty when the picture is not drawn (unknown or damaged data, a side
  // above kMaxSide, or the export's pixel budget spent).
  [[nodiscard]] const std::string& ImageFor(std::span<const uint8_t> ABytes);
  [[nodiscard]] int64_t PixelsUsed() const noexcept { return FPixels; }

 private:
  std::string Write(std::span<const uint8_t> ABytes);

  TPdfWriter& FWriter;
  std::multimap<size_t, std::pair<std::vector<uint8_t>, std::string>> FImages;  // by hash of the bytes
  int64_t FPixels = 0;
};

class TPdfGridCanvas final : public IGridCanvas {
 public:
  // AImages may be null: the surface then keeps pictures for itself.
  TPdfGridCanvas(TPdfWriter& AWriter, TPdfFontCache& AFonts, int32_t ADPI, float APageHeightPx,
                 TPdfImageCache* AImages = nullptr);
  TPdfGridCanvas(const TPdfGridCanvas&) = delete;
  TPdfGridCanvas& operator=(const TPdfGridCanvas&) = delete;
  ~TPdfGridCanvas() override;

  // Opens a writer page of the size in points; the page height is the base of the y flip.
  void BeginPage(float AWidthPx, float AHeightPx);
  // Closes the clip levels still open, then the page.
  void EndPage();

  void FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) override;
  void FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, uint8_t AAlpha) override;
  void DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) override;
  void DrawText(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, int32_t AHAlign,
                int32_t AVAlign, bool AWrap, int32_t ARotation, bool ARTL, uint8_t AAlpha) override;
  void DrawTextOutlined(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                        uint32_t AFillColor, uint32_t AOutlineColor, float AOutlineWidthPx,
                        std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, int32_t AHAlign,
                        int32_t AVAlign, int32_t AFillPattern, uint32_t AFillBackColor) override;
  void DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                        std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, float AClipLeft,
                        float AClipTop, float AClipRight, float AClipBottom, bool ARTL) override;
  void DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) override;
  void DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight, float ABottom,
                  int32_t ARotation, uint8_t AOpacity) override;
  void FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) override;
  void StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth) override;
  void FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius, uint32_t AColor) override;
  void StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius, uint32_t AColor,
                       float AWidth) override;
  void DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) override;
  void FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) override;
  void DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth,
                    uint8_t AAlpha, TInkBlendMode ABlend) override;
  [[nodiscard]] float TextWidth(std::u16string_view AText, std::u16string_view AFontName, float AFontSize,
                                bool ABold) override;
  [[nodiscard]] float TextHeight(std::u16string_view AFontName, float AFontSize, bool ABold) override;
  void TextMetrics(std::u16string_view AFontName, float AFontSize, bool ABold, float& AAscent,
                   float& ADescent) override;
  [[nodiscard]] float TextCapHeight(std::u16string_view AFontName, float AFontSize, bool ABold) override;
  void PushClip(float ALeft, float ATop, float ARight, float ABottom) override;
  void PopClip() override;

 private:
  [[nodiscard]] double PxToPt(double AValue) const noexcept { return AValue * 72.0 / FDPI; }
  [[nodiscard]] double PdfY(double AValue) const noexcept { return PxToPt(FPageHeightPx - AValue); }
  std::string& Out();
  void Num(double AValue);     // a number and a space
  void X(double AValue);       // an x coordinate and a space
  void Y(double AValue);       // a y coordinate and a space
  // The graphics state's colours, line width, caps and font are written
  // only when they change; q and Q save and restore what is known of them.
  void Save();
  void Restore();
  void AppendColor(uint32_t AColor, const char* ARgbOp, const char* AGreyOp);
  void SetFillColor(uint32_t AColor);
  void SetStrokeColor(uint32_t AColor);
  void LineWidth(float AWidth);
  void RoundEnds(bool ARound);
  void SetFont(const TPdfFontFace& AFace, double ASize);
  // Shows the first ACount pieces of FPieces inside a text object that is
  // at the identity matrix, the line's origin at AX, AY (points of text
  // space). A face whose file lacks the asked weight (slant) is stroked as
  // well as filled (slanted by the text matrix), as the screen draws it.
  void ShowPieces(size_t ACount, double ASize, double AX, double AY);
  const std::string& EnsureAlpha(uint8_t AAlpha, TInkBlendMode ABlend = ibmNormal);
  void EllipsePath(float ALeft, float ATop, float ARight, float ABottom, const char* AEnd);
  void PolyPath(std::span<const float> AXs, std::span<const float> AYs, size_t ACount);
  // One line with its left end at AX and baseline at ABaselineY, a
  // right-to-left paragraph when ARightToLeft.
  void DrawTextLine(TPdfFontFace& AFace, std::u16string_view AText, double AX, double ABaselineY, uint32_t AColor,
                    float AFontSize, bool ARightToLeft = false);

  TPdfWriter& FWriter;
  TPdfFontCache& FFonts;
  int32_t FDPI = 96;
  float FPageHeightPx = 0;
  int32_t FClipDepth = 0;
  struct TState {
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // no colour: colours keep the top byte 0
    uint32_t Fill = kUnknown;
    uint32_t Stroke = kUnknown;
    double Width = -1;
    bool Round = false;
    const TPdfFontFace* Font = nullptr;
    double Size = -1;
  };
  TState FState;
  std::vector<TState> FSaved;
  std::map<std::pair<uint8_t, TInkBlendMode>, std::string> FGSCache;
  std::unique_ptr<TPdfImageCache> FOwnImages;
  TPdfImageCache* FImages = nullptr;
  std::vector<TPdfTextPiece> FPieces;
  std::vector<std::u16string> FLines;
  std::vector<double> FLineX;
};

}  // namespace corvanite
