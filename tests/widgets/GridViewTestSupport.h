#pragma once
// Helpers of the widget tests: a widget rendered into an image, colour
// comparisons in surface form ($00BBGGRR) and PNG snapshots under the build
// tree (snapshots/<suite>/<test>-<name>.png) for a person to look at.
#include <QImage>
#include <QRgb>
#include <QWidget>

#include <Qt>

#include <cstdint>
#include <string>

#include "Corvanite.GridView.h"
#include "Corvanite.Workbook.h"

namespace corvanite::test {

// The widget painted into a white image of its size (Fusion style, as every widget test runs).
[[nodiscard]] QImage RenderWidget(QWidget& AWidget);
// True when every channel of the pixel lies within ATolerance of the surface colour.
[[nodiscard]] bool SameColor(QRgb APixel, uint32_t AColor, int ATolerance = 2);
void SaveSnapshot(const QImage& AImage, const std::string& AName);

// A shown, active grid view over a workbook of its own, for input tests:
// keys go through QTest to whichever widget has the focus (the view, or the
// editor once it opened), presses to cell centres.
struct TActiveGridView {
  TWorkbook Book;
  TWorksheet& Sheet;
  TCorvaniteGridView View;

  explicit TActiveGridView(int AWidth = 640, int AHeight = 400);
  TGridController& Grid() { return *View.Controller(); }
  TCorvaniteInplaceRichEdit& Editor() { return *View.RichEditor(); }
  [[nodiscard]] QWidget* Focused() const;
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  void Type(const char* AText);
  // Lets queued calls and paints run.
  static void Flush();
  void Select(int32_t ACol, int32_t ARow);
  // The client point in the middle of the cell.
  [[nodiscard]] QPoint CellCenter(int32_t ACol, int32_t ARow);
  void PutText(int32_t ACol, int32_t ARow, const std::u16string& AText);
  void PutNumber(int32_t ACol, int32_t ARow, double AValue, const std::u16string& AFormat = u"General");
  void PutFormula(int32_t ACol, int32_t ARow, const std::u16string& AFormula);
  [[nodiscard]] TCell CellAt(int32_t ACol, int32_t ARow) const;
};

}  // namespace corvanite::test
