#pragma once
// Small value types the grid engine passes between its parts and the drawing
// surfaces. Geometry is in client pixels of a surface, x to the right and y
// downward.

namespace corvanite {

struct TGridPoint {
  float X = 0;
  float Y = 0;

  [[nodiscard]] static constexpr TGridPoint Create(float AX, float AY) noexcept { return {AX, AY}; }
};

// Left, top, right and bottom edges, never origin and size; stored as given.
struct TGridRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  [[nodiscard]] static constexpr TGridRect Create(float ALeft, float ATop, float ARight, float ABottom) noexcept {
    return {ALeft, ATop, ARight, ABottom};
  }
  [[nodiscard]] constexpr float Width() const noexcept { return Right - Left; }
  [[nodiscard]] constexpr float Height() const noexcept { return Bottom - Top; }
  // Half-open: the right and bottom edges lie outside.
  [[nodiscard]] constexpr bool Contains(float AX, float AY) const noexcept {
    return Left <= AX && AX < Right && Top <= AY && AY < Bottom;
  }
  // Rectangles that only touch do not intersect.
  [[nodiscard]] constexpr bool Intersects(const TGridRect& AOther) const noexcept {
    return AOther.Right > Left && Right > AOther.Left && AOther.Bottom > Top && Bottom > AOther.Top;
  }
  // An empty rectangle is not special: a union with (0, 0, 0, 0) reaches the origin.
  [[nodiscard]] constexpr TGridRect Union(const TGridRect& AOther) const noexcept {
    return {Left < AOther.Left ? Left : AOther.Left, Top < AOther.Top ? Top : AOther.Top,
            Right > AOther.Right ? Right : AOther.Right, Bottom > AOther.Bottom ? Bottom : AOther.Bottom};
  }
  [[nodiscard]] constexpr TGridRect Inflate(float AD) const noexcept {
    return {Left - AD, Top - AD, Right + AD, Bottom + AD};
  }
  constexpr bool operator==(const TGridRect&) const noexcept = default;
};

}  // namespace corvanite
