#pragma once
// The one line-breaking routine of the drawing surfaces and the renderer, so
// that a wrapped text breaks alike on screen, on paper and in PDF; and the
// box of a rotated text line that every surface aligns.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvanite {

// A non-owning reference to a callable that measures the advance width of a
// text as one line, in surface units. The callable must outlive the call.
class TTextMeasureRef {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, TTextMeasureRef>>>
  TTextMeasureRef(F&& AMeasure) noexcept  // NOLINT: implicit by design
      : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(AMeasure)))),
        FCall([](void* AObject, std::u16string_view AText) -> float {
          return static_cast<float>((*static_cast<std::remove_reference_t<F>*>(AObject))(AText));
        }) {}

  float operator()(std::u16string_view AText) const { return FCall(FObject, AText); }

 private:
  void* FObject;
  float (*FCall)(void*, std::u16string_view);
};

// Cuts a text at carriage return plus line feed, line feed alone and carriage
// return alone; empty parts are kept, and an empty text is one empty part.
// The parts are views into AText.
void SplitTextParagraphs(std::u16string_view AText, std::vector<std::u16string_view>& AParts);

// The lines a text is drawn in: its paragraphs, and with AWrap each paragraph
// broken to AWidth (below 1 counts as 1). Words are cut at spaces and tabs and
// joined by one space while the line stays within the width; a word wider
// than the width on an empty line is broken between characters (at least one
// character a line, never inside a surrogate pair); runs of spaces and tabs
// become one space inside a line and nothing at a break. Never empty.
void BreakTextLines(std::u16string_view AText, bool AWrap, float AWidth, TTextMeasureRef AMeasure,
                    std::vector<std::u16string>& ALines);

// The bounding box of a text line of width ATextWidth and height ALineHeight
// turned by a text-rotation code: 1 to 90 counter-clockwise by that many
// degrees, 91 to 180 clockwise by the code minus 90. A side below 1 falls back
// to the unturned width (height). Other codes give the unturned box.
struct TRotatedTextBox {
  float Width = 0;
  float Height = 0;
};
[[nodiscard]] TRotatedTextBox RotatedTextBox(float ATextWidth, float ALineHeight, int32_t ARotation) noexcept;

// The angle in degrees, clockwise on the screen, at which a rotation code
// turns a line: negative for 1 to 90, positive for 91 to 180, else 0.
[[nodiscard]] double RotationDegreesClockwise(int32_t ARotation) noexcept;

}  // namespace corvanite
