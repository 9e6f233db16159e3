#pragma once
// The Qt Quick kit's combo box: a box showing the chosen item whose list pops
// up as an item over the window's content, below the box. Neither the box
// nor its list takes the focus, so an editor beside it keeps typing.

#include <QQuickPaintedItem>
#include <QStringList>

#include <functional>

#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TFmxComboList;

class CORVANITE_QT_API TFmxComboBox : public QQuickPaintedItem {
 public:
  explicit TFmxComboBox(QQuickItem* AParent = nullptr);
  ~TFmxComboBox() override;

  [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }
  void SetItems(const QStringList& AItems);
  void AddItem(const QString& AText);
  // The first item equal to the text (letter case ignored), or -1.
  [[nodiscard]] int IndexOf(const QString& AText) const;
  // -1 for none; raising OnChange only when the index changes.
  [[nodiscard]] int ItemIndex() const noexcept { return FItemIndex; }
  void SetItemIndex(int AIndex);
  [[nodiscard]] QString Selected() const;
  std::function<void()> OnChange;

  [[nodiscard]] bool DroppedDown() const;
  void DropDown();
  void CloseUp();
  // The open list (nullptr while closed), for hosts and tests.
  [[nodiscard]] TFmxComboList* List() const noexcept { return FList; }

  void paint(QPainter* APainter) override;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  friend class TFmxComboList;
  QStringList FItems;
  int FItemIndex = -1;
  TFmxComboList* FList = nullptr;
};

// The popped-up list: one row per item; a press on a row chooses it, a press
// outside the rows closes the list.
class CORVANITE_QT_API TFmxComboList : public QQuickPaintedItem {
 public:
  TFmxComboList(TFmxComboBox* AOwner, QQuickItem* AParent);
  [[nodiscard]] static constexpr qreal RowHeight() { return 20; }
  void paint(QPainter* APainter) override;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  TFmxComboBox* FOwner;
};

}  // namespace corvanite
