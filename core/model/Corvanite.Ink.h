#pragma once
// Pen strokes and brush of an ink drawing, read from its InkML document.

#include <cstdint>
#include <vector>

namespace corvanite {

// One sample in trace units: the raw values of the first two channels.
struct TInkPoint {
  double X = 0;
  double Y = 0;
  friend bool operator==(const TInkPoint&, const TInkPoint&) = default;
};

struct TInkStroke {
  std::vector<TInkPoint> Points;
};

struct TInkBrush {
  double WidthCm = 0.053;
  double HeightCm = 0.001;
  uint32_t Color = 0;  // $00BBGGRR
  // Trace units per unit of length along X, in the units the file states.
  double Resolution = 1000.0;
  bool Highlighter = false;
  bool TipRectangle = false;
  bool Pencil = false;
};

struct TInkData {
  std::vector<TInkStroke> Strokes;
  TInkBrush Brush;

  // True when a stroke has two or more points.
  [[nodiscard]] bool HasStrokes() const noexcept;
};

// How a channel's trace value is read: as it stands, or as its first or
// second difference.
enum TChanMode : uint8_t { cmExplicit, cmDiff1, cmDiff2 };

// A trace value with its prefix ('!', '\'', '"' or 0 for none).
struct TTok {
  char16_t Prefix = 0;
  int64_t Value = 0;
};

// Fills AData (defaults first) and returns AData.HasStrokes(). Malformed XML
// gives false; nothing raises.
[[nodiscard]] bool ParseInkMl(const std::vector<uint8_t>& ABytes, TInkData& AData);

}  // namespace corvanite
