#include "Corvanite.IO.Pdf.Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.IO.Pdf.Fonts.h"
#include "Corvanite.IO.Pdf.Images.h"
#include "Corvanite.IO.Pdf.Writer.h"

namespace corvanite {

namespace {

constexpr double kBezierArc = 0.5522848;

std::string ImageDict(int32_t AWidth, int32_t AHeight, std::string_view AColorSpace) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(AWidth) + " /Height " + std::to_string(AHeight) +
         " /ColorSpace " + std::string(AColorSpace) + " /BitsPerComponent 8";
}

}  // namespace

// ---- pictures -------------------------------------------------------------

const std::string& TPdfImageCache::ImageFor(std::span<const uint8_t> ABytes) {
  const size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(ABytes.data()), ABytes.size()));
  const auto [first, last] = FImages.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (std::equal(it->second.first.begin(), it->second.first.end(), ABytes.begin(), ABytes.end()))
      return it->second.second;
  std::string name = Write(ABytes);
  return FImages.emplace(hash, std::make_pair(std::vector<uint8_t>(ABytes.begin(), ABytes.end()), std::move(name)))
      ->second.second;
}

std::string TPdfImageCache::Write(std::span<const uint8_t> ABytes) {
  const std::string name = FWriter.AllocImageResourceName();
  const int32_t id = FWriter.AllocObject();
  // The sides and the export's budget are checked on the header, before any decoding.
  const auto admit = [this](int64_t AWidth, int64_t AHeight) {
    if (AWidth < 1 || AHeight < 1 || AWidth > kMaxSide || AHeight > kMaxSide) return false;
    if (FPixels + AWidth * AHeight > kMaxPixelsPerExport) return false;
    FPixels += AWidth * AHeight;
    return true;
  };
  if (IsJpeg(ABytes)) {
    TJpegInfo info;
    if (!TryJpegInfo(ABytes, info)) return {};
    std::string space;
    switch (info.Components) {
      case 1: space = "/DeviceGray"; break;
      case 3: space = "/DeviceRGB"; break;
      case 4: space = info.Adobe ? "/DeviceCMYK /Decode [1 0 1 0 1 0 1 0]" : "/DeviceCMYK"; break;
      default: return {};
    }
    if (!admit(info.Width, info.Height)) return {};
    FWriter.WriteStreamObject(id, ImageDict(info.Width, info.Height, space) + " /Filter /DCTDecode", ABytes);
  } else {
    int32_t width = 0;
    int32_t height = 0;
    if (!TryImageSize(ABytes, width, height) || !admit(width, height)) return {};
    TDecodedImage image;
    if (!DecodeImageRGB(ABytes, image, kMaxSide)) return {};
    std::string dict = ImageDict(image.Width, image.Height, "/DeviceRGB");
    if (image.HasAlpha) {
      const int32_t mask = FWriter.AllocObject();
      FWriter.WriteFlateStreamObject(mask, ImageDict(image.Width, image.Height, "/DeviceGray"), image.Alpha);
      dict += " /SMask " + std::to_string(mask) + " 0 R";
    }
    FWriter.WriteFlateStreamObject(id, dict, image.RGB);
  }
  return FWriter.RegisterImage(name, id);
}

// ---- the surface ----------------------------------------------------------

TPdfGridCanvas::TPdfGridCanvas(TPdfWriter& AWriter, TPdfFontCache& AFonts, int32_t ADPI, float APageHeightPx,
                               TPdfImageCache* AImages)
    : FWriter(AWriter), FFonts(AFonts), FDPI(std::max(1, ADPI)), FPageHeightPx(APageHeightPx), FImages(AImages) {
  if (FImages == nullptr) {
    FOwnImages = std::make_unique<TPdfImageCache>(AWriter);
    FImages = FOwnImages.get();
  }
}

TPdfGridCanvas::~TPdfGridCanvas() = default;

void TPdfGridCanvas::BeginPage(float AWidthPx, float AHeightPx) {
  FPageHeightPx = AHeightPx;
  FWriter.BeginPage(static_cast<float>(PxToPt(AWidthPx)), static_cast<float>(PxToPt(AHeightPx)));
  FClipDepth = 0;
  FState = TState{};
  FSaved.clear();
}

void TPdfGridCanvas::EndPage() {
  while (FClipDepth > 0) PopClip();
  FWriter.EndPage();
}

std::string& TPdfGridCanvas::Out() { return FWriter.PageContent(); }

void TPdfGridCanvas::Num(double AValue) {
  std::string& out = Out();
  AppendPdfNum(out, AValue);
  out += ' ';
}
void TPdfGridCanvas::X(double AValue) { Num(PxToPt(AValue)); }
void TPdfGridCanvas::Y(double AValue) { Num(PdfY(AValue)); }

void TPdfGridCanvas::Save() {
  Out() += "q\n";
  FSaved.push_back(FState);
}

void TPdfGridCanvas::Restore() {
  Out() += "Q\n";
  if (FSaved.empty()) {
    FState = TState{};
    return;
  }
  FState = FSaved.back();
  FSaved.pop_back();
}

// A neutral colour as one grey level, which renders the same and is shorter.
void TPdfGridCanvas::AppendColor(uint32_t AColor, const char* ARgbOp, const char* AGreyOp) {
  std::string& out = Out();
  const uint32_t red = AColor & 0xFFu;
  if (red == ((AColor >> 8) & 0xFFu) && red == ((AColor >> 16) & 0xFFu)) {
    AppendPdfNum(out, red / 255.0);
    out += AGreyOp;
    return;
  }
  AppendPdfColorRGB(out, AColor);
  out += ARgbOp;
}

void TPdfGridCanvas::SetFillColor(uint32_t AColor) {
  AColor &= 0xFFFFFFu;
  if (FState.Fill == AColor) return;
  FState.Fill = AColor;
  AppendColor(AColor, " rg\n", " g\n");
}

void TPdfGridCanvas::SetStrokeColor(uint32_t AColor) {
  AColor &= 0xFFFFFFu;
  if (FState.Stroke == AColor) return;
  FState.Stroke = AColor;
  AppendColor(AColor, " RG\n", " G\n");
}

void TPdfGridCanvas::LineWidth(float AWidth) {
  const double width = std::max(0.1, PxToPt(AWidth));
  if (FState.Width == width) return;
  FState.Width = width;
  std::string& out = Out();
  AppendPdfNum(out, width);
  out += " w\n";
}

void TPdfGridCanvas::RoundEnds(bool ARound) {
  if (FState.Round == ARound) return;
  FState.Round = ARound;
  Out() += ARound ? "1 J 1 j\n" : "0 J 0 j\n";
}

void TPdfGridCanvas::SetFont(const TPdfFontFace& AFace, double ASize) {
  if (FState.Font == &AFace && FState.Size == ASize) return;
  FState.Font = &AFace;
  FState.Size = ASize;
  std::string& out = Out();
  out += '/';
  out += AFace.ResourceName();
  out += ' ';
  AppendPdfNum(out, ASize);
  out += " Tf\n";
}

const std::string& TPdfGridCanvas::EnsureAlpha(uint8_t AAlpha, TInkBlendMode ABlend) {
  const auto key = std::make_pair(AAlpha, ABlend);
  if (const auto it = FGSCache.find(key); it != FGSCache.end()) return it->second;
  const std::string name = FWriter.AllocExtGStateResourceName();
  const int32_t id = FWriter.AllocObject();
  const std::string alpha = PdfNum(AAlpha / 255.0);
  FWriter.WriteDictionaryObject(id, "<< /Type /ExtGState /ca " + alpha + " /CA " + alpha +
                                        (ABlend == ibmMultiply ? " /BM /Multiply" : "") + " >>");
  return FGSCache.emplace(key, FWriter.RegisterExtGState(name, id)).first->second;
}

void TPdfGridCanvas::FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  if (!(ALeft < ARight) || !(ATop < ABottom)) return;
  SetFillColor(AColor);
  X(ALeft);
  Y(ABottom);
  X(ARight - ALeft);
  Num(PxToPt(ABottom - ATop));
  Out() += "re f\n";
}

void TPdfGridCanvas::FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                                   uint8_t AAlpha) {
  if (AAlpha == 0) return;
  if (AAlpha == 255) {
    FillRect(ALeft, ATop, ARight, ABottom, AColor);
    return;
  }
  const std::string& gs = EnsureAlpha(AAlpha);
  Save();
  Out() += "/" + gs + " gs\n";
  FillRect(ALeft, ATop, ARight, ABottom, AColor);
  Restore();
}

void TPdfGridCanvas::DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) {
  SetStrokeColor(AColor);
  LineWidth(AWidth);
  RoundEnds(false);
  X(AX1);
  Y(AY1);
  Out() += "m ";
  X(AX2);
  Y(AY2);
  Out() += "l S\n";
}

void TPdfGridCanvas::DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) {
  SetStrokeColor(AColor);
  LineWidth(AWidth);
  RoundEnds(false);
  X(ALeft);
  Y(ABottom);
  X(ARight - ALeft);
  Num(PxToPt(ABottom - ATop));
  Out() += "re S\n";
}

void TPdfGridCanvas::PolyPath(std::span<const float> AXs, std::span<const float> AYs, size_t ACount) {
  for (size_t i = 0; i < ACount; ++i) {
    X(AXs[i]);
    Y(AYs[i]);
    Out() += i == 0 ? "m\n" : "l\n";
  }
}

void TPdfGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) {
  const size_t count = std::min(AXs.size(), AYs.size());
  if (count < 3) return;
  SetFillColor(AColor);
  PolyPath(AXs, AYs, count);
  Out() += "h f\n";
}

void TPdfGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                   float AWidth) {
  const size_t count = std::min(AXs.size(), AYs.size());
  if (count < 2) return;
  SetStrokeColor(AColor);
  LineWidth(AWidth);
  RoundEnds(false);
  PolyPath(AXs, AYs, count);
  Out() += "h S\n";
}

void TPdfGridCanvas::FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float, uint32_t AColor) {
  FillRect(ALeft, ATop, ARight, ABottom, AColor);
}

void TPdfGridCanvas::StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float, uint32_t AColor,
                                     float AWidth) {
  DrawRect(ALeft, ATop, ARight, ABottom, AColor, AWidth);
}

void TPdfGridCanvas::EllipsePath(float ALeft, float ATop, float ARight, float ABottom, const char* AEnd) {
  const double cx = (double{ALeft} + ARight) / 2;
  const double cy = (double{ATop} + ABottom) / 2;
  const double rx = (double{ARight} - ALeft) / 2;
  const double ry = (double{ABottom} - ATop) / 2;
  const double kx = kBezierArc * rx;
  const double ky = kBezierArc * ry;
  X(cx + rx);
  Y(cy);
  Out() += "m\n";
  const double arcs[4][6] = {{cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry},
                             {cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy},
                             {cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry},
                             {cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 6; j += 2) {
      X(arcs[i][j]);
      Y(arcs[i][j + 1]);
    }
    Out() += i < 3 ? "c\n" : AEnd;
  }
}

void TPdfGridCanvas::DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                                 float AWidth) {
  if (!(ARight > ALeft) || !(ABottom > ATop)) return;
  SetStrokeColor(AColor);
  LineWidth(AWidth);
  RoundEnds(false);
  EllipsePath(ALeft, ATop, ARight, ABottom, "c S\n");
}

void TPdfGridCanvas::FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  if (!(ARight > ALeft) || !(ABottom > ATop)) return;
  SetFillColor(AColor);
  EllipsePath(ALeft, ATop, ARight, ABottom, "c f\n");
}

void TPdfGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                  float AWidth, uint8_t AAlpha, TInkBlendMode ABlend) {
  const size_t count = std::min(AXs.size(), AYs.size());
  if (count < 2 || AAlpha == 0) return;
  // A highlighter multiplies, so the text it marks stays visible.
  const bool state = AAlpha < 255 || ABlend == ibmMultiply;
  if (state) {
    const std::string& gs = EnsureAlpha(AAlpha, ABlend);
    Save();
    Out() += "/" + gs + " gs\n";
  }
  SetStrokeColor(AColor);
  LineWidth(AWidth);
  RoundEnds(true);
  for (size_t i = 0; i < count; ++i) {
    X(AXs[i]);
    Y(AYs[i]);
    Out() += i == 0 ? "m\n" : "l\n";
  }
  Out() += "S\n";
  if (state) Restore();
}

float TPdfGridCanvas::TextWidth(std::u16string_view AText, std::u16string_view AFontName, float AFontSize,
                                bool ABold) {
  return static_cast<float>(FFonts.GetFace(AFontName, ABold, false).TextWidthPx(AText, AFontSize, FDPI));
}

float TPdfGridCanvas::TextHeight(std::u16string_view AFontName, float AFontSize, bool ABold) {
  return static_cast<float>(FFonts.GetFace(AFontName, ABold, false).TextHeightPx(AFontSize, FDPI));
}

void TPdfGridCanvas::TextMetrics(std::u16string_view AFontName, float AFontSize, bool ABold, float& AAscent,
                                 float& ADescent) {
  TPdfFontFace& face = FFonts.GetFace(AFontName, ABold, false);
  AAscent = static_cast<float>(face.AscentPx(AFontSize, FDPI));
  ADescent = static_cast<float>(face.DescentPx(AFontSize, FDPI));
}

float TPdfGridCanvas::TextCapHeight(std::u16string_view AFontName, float AFontSize, bool ABold) {
  return static_cast<float>(FFonts.GetFace(AFontName, ABold, false).CapHeightPx(AFontSize, FDPI));
}

void TPdfGridCanvas::PushClip(float ALeft, float ATop, float ARight, float ABottom) {
  const double pad = std::max(1.5, FDPI * 2.0 / 72);
  const double left = ALeft - pad;
  const double top = ATop - pad;
  const double right = ARight + pad;
  const double bottom = ABottom + pad;
  Save();
  X(left);
  Y(bottom);
  X(right - left);
  Num(PxToPt(bottom - top));
  Out() += "re W n\n";
  ++FClipDepth;
}

void TPdfGridCanvas::PopClip() {
  if (FClipDepth <= 0) return;
  Restore();
  --FClipDepth;
}

// ---- text -----------------------------------------------------------------

void TPdfGridCanvas::DrawTextLine(TPdfFontFace& AFace, std::u16string_view AText, double AX, double ABaselineY,
                                  uint32_t AColor, float AFontSize, bool ARightToLeft) {
  size_t pieces = 0;
  if (!AFace.EncodePieces(AText, FPieces, pieces, ARightToLeft) || pieces == 0) return;
  SetFillColor(AColor);
  std::string& out = Out();
  out += "BT\n";
  ShowPieces(pieces, TPdfFontFace::DrawnSize(AFontSize), PxToPt(AX), PdfY(ABaselineY));
  out += "ET\n";
}

void TPdfGridCanvas::ShowPieces(size_t ACount, double ASize, double AX, double AY) {
  // Each face's glyphs in its own font; the text position runs on across
  // them, except where a piece is placed: the first, a moved mark and the
  // piece after it, and every slanted piece with its neighbours (the text
  // matrix is set whole for them).
  std::string& out = Out();
  double lineX = 0, lineY = 0;  // the line matrix's translation; BT starts at the identity
  bool place = true, slanted = false, stroked = false;
  for (size_t i = 0; i < ACount; ++i) {
    const TPdfTextPiece& piece = FPieces[i];
    const TFontFileRef& file = piece.Face->File();
    const double x = AX + piece.X * ASize, y = AY + piece.Y * ASize;
    SetFont(*piece.Face, ASize);
    if (file.SyntheticItalic || slanted) {
      out += file.SyntheticItalic ? "1 0 0.2 1 " : "1 0 0 1 ";
      Num(x);
      Num(y);
      out += "Tm\n";
      lineX = x, lineY = y;
      slanted = file.SyntheticItalic;
    } else if (place || piece.Offset) {
      Num(x - lineX);
      Num(y - lineY);
      out += "Td\n";
      lineX = x, lineY = y;
    }
    place = piece.Offset;
    if (file.SyntheticBold != stroked) {
      stroked = file.SyntheticBold;
      if (stroked) {
        SetStrokeColor(FState.Fill);
        LineWidth(static_cast<float>(ASize / 30 * FDPI / 72));
      }
      out += stroked ? "2 Tr\n" : "0 Tr\n";
    }
    out += '<';
    out += piece.Hex;
    out += "> Tj\n";
  }
  // The rendering mode outlives the text object.
  if (stroked) out += "0 Tr\n";
}

void TPdfGridCanvas::DrawText(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                              uint32_t AColor, std::u16string_view AFontName, float AFontSize, bool ABold,
                              bool AItalic, int32_t AHAlign, int32_t AVAlign, bool AWrap, int32_t ARotation, bool ARTL,
                              uint8_t AAlpha) {
  const double width = double{ARight} - ALeft;
  const double height = double{ABottom} - ATop;
  if (AAlpha == 0 || AText.empty() || (width <= 1 && height <= 1)) return;
  TPdfFontFace& face = FFonts.GetFace(AFontName, ABold, AItalic);
  const double asc = face.AscentPx(AFontSize, FDPI);
  const double lh = face.TextHeightPx(AFontSize, FDPI);
  // The text's clip, pushed only where a line would reach outside the
  // rectangle: inside it, clipping changes nothing.
  const double padX = std::max(2.0, asc * 0.18);
  const double padY = std::max(2.0, asc * 0.22);
  const auto clip = [&] {
    PushClip(static_cast<float>(ALeft - padX), static_cast<float>(ATop - padY), static_cast<float>(ARight + padX),
             static_cast<float>(ABottom + padY));
  };
  const auto inside = [&](double AX, double ATopY, double AWidth, double AHeight) {
    return AX >= ALeft && AX + AWidth <= ARight && ATopY >= ATop && ATopY + AHeight <= ABottom;
  };
  const int32_t depth = FClipDepth;
  const auto alignX = [&](double ALineWidth, double AAvailable) {
    if (AHAlign == 1) return ALeft + std::max(0.0, (AAvailable - ALineWidth) / 2);
    if (AHAlign == 2) return ARight - ALineWidth;
    return double{ALeft};
  };
  const auto blockTop = [&](double ABlock) {
    if (AVAlign == 1) return ATop + (height - ABlock) / 2;
    if (AVAlign == 2) return ABottom - ABlock;
    return double{ATop};
  };
  const bool hasBreaks = AText.find_first_of(u"\r\n") != std::u16string_view::npos;

  if (ARotation == 255) {
    clip();
    // Stacked: one character (a surrogate pair kept whole) a line.
    size_t count = 0;
    for (size_t i = 0; i < AText.size(); ++i)
      if (!(AText[i] >= 0xDC00 && AText[i] <= 0xDFFF && i > 0 && AText[i - 1] >= 0xD800 && AText[i - 1] <= 0xDBFF))
        ++count;
    double top = blockTop(lh * static_cast<double>(count));
    for (size_t i = 0; i < AText.size() && top < ABottom;) {
      const size_t n = (AText[i] >= 0xD800 && AText[i] <= 0xDBFF && i + 1 < AText.size()) ? 2 : 1;
      const std::u16string_view ch = AText.substr(i, n);
      DrawTextLine(face, ch, alignX(face.TextWidthPx(ch, AFontSize, FDPI), width), top + asc, AColor, AFontSize);
      top += lh;
      i += n;
    }
  } else if (ARotation >= 1 && ARotation <= 180) {
    clip();
    // One turned line; its turned bounding box is what is aligned in the cell.
    const double w = face.TextWidthPx(AText, AFontSize, FDPI);
    const double h = lh;
    const TRotatedTextBox box = RotatedTextBox(static_cast<float>(w), static_cast<float>(h), ARotation);
    const double bw = box.Width;
    const double bh = box.Height;
    double x = ALeft;
    if (AHAlign == 2) x = ARight - bw;
    else if (AHAlign != 0) x = ALeft + std::max(0.0, (width - bw) / 2);
    double top = ATop;
    if (AVAlign == 2) top = ABottom - bh;
    else if (AVAlign != 0) top = ATop + std::max(0.0, (height - bh) / 2);
    const double degrees = ARotation <= 90 ? ARotation : -(ARotation - 90.0);
    const double a = degrees * std::numbers::pi / 180;
    size_t pieces = 0;
    if (face.EncodePieces(AText, FPieces, pieces) && pieces > 0) {
      std::string& out = Out();
      Save();
      out += "1 0 0 1 ";
      X(x + bw / 2);
      Y(top + bh / 2);
      out += "cm\n";
      Num(std::cos(a));
      Num(std::sin(a));
      Num(-std::sin(a));
      Num(std::cos(a));
      out += "0 0 cm\n";
      SetFillColor(AColor);
      out += "BT\n";
      ShowPieces(pieces, TPdfFontFace::DrawnSize(AFontSize), PxToPt(-w / 2), PxToPt(h / 2 - asc));
      out += "ET\n";
      Restore();
    }
  } else if (!AWrap && !hasBreaks) {
    const double available = std::max(1.0, width);
    double top = ATop;
    if (AVAlign == 1) top = ATop + (height - lh) / 2;
    else if (AVAlign != 0) top = ABottom - lh;
    const double w = face.TextWidthPx(AText, AFontSize, FDPI);
    const double x = alignX(w, available);
    if (!inside(x, top, w, lh)) clip();
    DrawTextLine(face, AText, x, top + asc, AColor, AFontSize, ARTL);
  } else {
    const double available = std::max(1.0, width);
    const auto measure = [&](std::u16string_view ALine) { return face.TextWidthPx(ALine, AFontSize, FDPI); };
    BreakTextLines(AText, AWrap, static_cast<float>(available), measure, FLines);
    const double first = blockTop(lh * static_cast<double>(FLines.size()));
    FLineX.clear();
    bool fits = true;
    double top = first;
    for (const std::u16string& line : FLines) {
      if (top >= ABottom) break;
      const double w = face.TextWidthPx(line, AFontSize, FDPI);
      FLineX.push_back(alignX(w, available));
      fits = fits && inside(FLineX.back(), top, w, lh);
      top += lh;
    }
    if (!fits) clip();
    top = first;
    for (size_t i = 0; i < FLineX.size(); ++i, top += lh) DrawTextLine(face, FLines[i], FLineX[i], top + asc, AColor, AFontSize, ARTL);
  }
  if (FClipDepth > depth) PopClip();
}

void TPdfGridCanvas::DrawTextOutlined(std::u16string_view AText, float ALeft, float ATop, float ARight,
                                      float ABottom, uint32_t AFillColor, uint32_t AOutlineColor,
                                      float AOutlineWidthPx, std::u16string_view AFontName, float AFontSize,
                                      bool ABold, bool AItalic, int32_t AHAlign, int32_t AVAlign,
                                      int32_t AFillPattern, uint32_t AFillBackColor) {
  if (AText.empty()) return;
  if (AOutlineWidthPx > 0) {
    const double r = std::max(1.0f, AOutlineWidthPx);
    for (int i = 0; i < 16; ++i) {
      const double a = i * std::numbers::pi / 8;
      const float dx = static_cast<float>(std::cos(a) * r);
      const float dy = static_cast<float>(std::sin(a) * r);
      DrawText(AText, ALeft + dx, ATop + dy, ARight + dx, ABottom + dy, AOutlineColor, AFontName, AFontSize, ABold,
               AItalic, AHAlign, AVAlign, false, 0, false, 255);
    }
  }
  const uint32_t fill = AFillPattern > 0 && AFillBackColor != 0 ? AFillBackColor : AFillColor;
  DrawText(AText, ALeft, ATop, ARight, ABottom, fill, AFontName, AFontSize, ABold, AItalic, AHAlign, AVAlign, false,
           0, false, 255);
}

void TPdfGridCanvas::DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                                      std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic,
                                      float AClipLeft, float AClipTop, float AClipRight, float AClipBottom,
                                      bool ARTL) {
  if (AText.empty()) return;
  TPdfFontFace& face = FFonts.GetFace(AFontName, ABold, AItalic);
  const double asc = face.AscentPx(AFontSize, FDPI);
  const double padX = std::max(2.0, asc * 0.18);
  const double padY = std::max(2.0, asc * 0.22);
  PushClip(static_cast<float>(AClipLeft - padX), static_cast<float>(AClipTop - padY),
           static_cast<float>(AClipRight + padX), static_cast<float>(AClipBottom + padY));
  DrawTextLine(face, AText, AX, ABaselineY, AColor, AFontSize, ARTL);
  PopClip();
}

// ---- pictures on the page -------------------------------------------------

void TPdfGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight,
                                float ABottom, int32_t ARotation, uint8_t AOpacity) {
  if (ABytes.empty() || AOpacity == 0 || !(ALeft < ARight) || !(ATop < ABottom)) return;
  const std::string& name = FImages->ImageFor(ABytes);
  if (name.empty()) return;
  const double cx = (double{ALeft} + ARight) / 2;
  const double cy = (double{ATop} + ABottom) / 2;
  const double w = double{ARight} - ALeft;
  const double h = double{ABottom} - ATop;
  int32_t rotation = ARotation % 360;
  if (rotation < 0) rotation += 360;
  std::string& out = Out();
  Save();
  if (AOpacity != 255) out += "/" + EnsureAlpha(AOpacity) + " gs\n";
  out += "1 0 0 1 ";
  X(cx);
  Y(cy);
  out += "cm\n";
  if (rotation != 0) {
    const double a = -rotation * std::numbers::pi / 180;
    Num(std::cos(a));
    Num(std::sin(a));
    Num(-std::sin(a));
    Num(std::cos(a));
    out += "0 0 cm\n";
  }
  const bool turned = rotation == 90 || rotation == 270;
  const double sw = turned ? h : w;
  const double sh = turned ? w : h;
  Num(PxToPt(sw));
  out += "0 0 ";
  Num(PxToPt(sh));
  Num(PxToPt(-sw / 2));
  Num(PxToPt(-sh / 2));
  out += "cm\n/" + name + " Do\n";
  Restore();
}

}  // namespace corvanite
