#pragma once
// The item kit of the Qt Quick control: the few plain items its parts are
// built from (Qt Quick offers no public C++ controls): a rectangle (fill,
// one-pixel stroke, corner radii, hit-testable or not), a label, a button
// with hover and pressed looks, and an align helper that lays children along
// the top, bottom, left and right of their parent and lets one fill the rest.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QQuickPaintedItem>
#include <QString>

#include <functional>

#include "Corvanite.Qt.Export.h"

namespace corvanite {

class CORVANITE_QT_API TFmxRectangle : public QQuickPaintedItem {
 public:
  explicit TFmxRectangle(QQuickItem* AParent = nullptr);

  [[nodiscard]] QColor Fill() const { return FFill; }
  void SetFill(const QColor& AValue);
  // The one-pixel stroke along the inside of the edges; transparent for none.
  [[nodiscard]] QColor Stroke() const { return FStroke; }
  void SetStroke(const QColor& AValue);
  [[nodiscard]] qreal RadiusX() const { return FRadiusX; }
  [[nodiscard]] qreal RadiusY() const { return FRadiusY; }
  void SetRadii(qreal AX, qreal AY);
  // A rectangle that is not hit-testable lets presses through to what lies below.
  [[nodiscard]] bool HitTest() const { return FHitTest; }
  void SetHitTest(bool AValue);

  void paint(QPainter* APainter) override;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  QColor FFill = Qt::white;
  QColor FStroke = Qt::transparent;
  qreal FRadiusX = 0;
  qreal FRadiusY = 0;
  bool FHitTest = false;
};

class CORVANITE_QT_API TFmxLabel : public QQuickPaintedItem {
 public:
  explicit TFmxLabel(QQuickItem* AParent = nullptr);

  [[nodiscard]] QString Text() const { return FText; }
  void SetText(const QString& AValue);
  [[nodiscard]] QFont Font() const { return FFont; }
  void SetFont(const QFont& AValue);
  [[nodiscard]] QColor Color() const { return FColor; }
  void SetColor(const QColor& AValue);
  // Qt alignment flags within the label's box; left and vertically centred at creation.
  [[nodiscard]] Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment AValue);
  // Breaks the text into lines at word boundaries to fit the width; off at creation.
  [[nodiscard]] bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue);

  void paint(QPainter* APainter) override;

 private:
  QString FText;
  bool FWordWrap = false;
  QFont FFont;
  QColor FColor = Qt::black;
  Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class CORVANITE_QT_API TFmxButton : public QQuickPaintedItem {
 public:
  explicit TFmxButton(QQuickItem* AParent = nullptr);

  [[nodiscard]] QString Text() const { return FText; }
  void SetText(const QString& AValue);
  [[nodiscard]] QFont Font() const { return FFont; }
  void SetFont(const QFont& AValue);
  // The looks: face colours at rest, under the mouse and pressed, text and frame colours.
  void SetColors(const QColor& AFace, const QColor& AHot, const QColor& APressed, const QColor& AText,
                 const QColor& AFrame);
  [[nodiscard]] bool Hot() const { return FHot; }
  [[nodiscard]] bool Pressed() const { return FPressed; }
  // Raised when a left press is released over the button.
  std::function<void()> OnClick;

  void paint(QPainter* APainter) override;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void hoverEnterEvent(QHoverEvent* AEvent) override;
  void hoverLeaveEvent(QHoverEvent* AEvent) override;
  void mouseUngrabEvent() override;

 private:
  QString FText;
  QFont FFont;
  QColor FFace{0xE1, 0xE1, 0xE1};
  QColor FHotFace{0xE5, 0xF1, 0xFB};
  QColor FPressedFace{0xCC, 0xE4, 0xF7};
  QColor FTextColor = Qt::black;
  QColor FFrame{0xAD, 0xAD, 0xAD};
  bool FHot = false;
  bool FPressed = false;
};

enum class TFmxAlign { None, Top, Bottom, Left, Right, Client };

// Sets a child's alignment and lays its parent out again; the parent then
// lays its aligned children out whenever it or one of them changes size.
// Children are laid in their order among the parent's children: each top,
// bottom, left or right child takes its height (width) from the edge of what
// is left, and client children fill what remains.
CORVANITE_QT_API void FmxSetAlign(QQuickItem* AChild, TFmxAlign AAlign);
[[nodiscard]] CORVANITE_QT_API TFmxAlign FmxAlignOf(const QQuickItem* AChild);
// The space an aligned child keeps free around itself inside what is left
// (none at creation); it lays the parent out again.
CORVANITE_QT_API void FmxSetMargins(QQuickItem* AChild, const QMarginsF& AMargins);
[[nodiscard]] CORVANITE_QT_API QMarginsF FmxMarginsOf(const QQuickItem* AChild);
// Lays out the aligned children of AParent now.
CORVANITE_QT_API void FmxRealign(QQuickItem* AParent);

}  // namespace corvanite
