/*
 * Draws a drop-down box and runs its list as a separate painted item that exists only while it is
 * open. A press on the box opens or closes the list; opening creates it under the window's content
 * item, and a press on the list turns the y position into a row, closes the list and then sets the
 * index on the box. The list keeps no items of its own but reads the box's items and index when it
 * paints, so the box has to outlive it. A non-null FList is what marks the list as open.
 */
#include "Corvanite.Fmx.ComboBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

namespace corvanite {

TFmxComboBox::TFmxComboBox(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setActiveFocusOnTab(false);
}

// The list is a child of the window's content, not of the box, so it would stay behind if it were
// not closed here.
TFmxComboBox::~TFmxComboBox() { CloseUp(); }

void TFmxComboBox::SetItems(const QStringList& AItems) {
  FItems = AItems;
  // The old index could point at another text or past the end, so the choice is dropped, without
  // raising OnChange.
  FItemIndex = -1;
  update();
}

void TFmxComboBox::AddItem(const QString& AText) {
  FItems.append(AText);
  update();
}

int TFmxComboBox::IndexOf(const QString& AText) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].compare(AText, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TFmxComboBox::SetItemIndex(int AIndex) {
  // Out-of-range indexes become -1: with three items, 3 and -5 both clear the choice.
  const int index = AIndex < 0 || AIndex >= FItems.size() ? -1 : AIndex;
  if (index == FItemIndex) return;
  FItemIndex = index;
  update();
  if (OnChange) OnChange();
}

QString TFmxComboBox::Selected() const { return FItemIndex >= 0 ? FItems[FItemIndex] : QString(); }

bool TFmxComboBox::DroppedDown() const { return FList != nullptr; }

void TFmxComboBox::DropDown() {
  if (FList != nullptr || window() == nullptr || FItems.isEmpty()) return;
  QQuickItem* content = window()->contentItem();
  FList = new TFmxComboList(this, content);
  // The list has the content item as its parent, so the box's bottom left corner is converted to
  // that item's coordinates.
  const QPointF at = mapToItem(content, QPointF(0, height()));
  FList->setPosition(at);
  FList->setSize(QSizeF(width(), TFmxComboList::RowHeight() * FItems.size()));
  FList->setZ(1e6);
}

void TFmxComboBox::CloseUp() {
  if (FList == nullptr) return;
  // The list's own press handler calls this, so the list is hidden at once but deleted only when
  // control is back in the event loop.
  TFmxComboList* list = FList;
  FList = nullptr;
  list->setVisible(false);
  list->deleteLater();
}

void TFmxComboBox::paint(QPainter* APainter) {
  const QRectF box = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
  APainter->fillRect(box, Qt::white);
  APainter->setPen(QColor(0xAD, 0xAD, 0xAD));
  APainter->drawRect(box);
  APainter->setPen(Qt::black);
  // The 16 units kept free on the right hold the arrow, which spans width - 13 to width - 5.
  APainter->drawText(box.adjusted(4, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, Selected());
  const qreal cx = width() - 9, cy = height() / 2;
  const QPointF arrow[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  APainter->setBrush(Qt::black);
  APainter->drawPolygon(arrow, 3);
}

void TFmxComboBox::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (DroppedDown())
    CloseUp();
  else
    DropDown();
}

TFmxComboList::TFmxComboList(TFmxComboBox* AOwner, QQuickItem* AParent) : QQuickPaintedItem(AParent), FOwner(AOwner) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setActiveFocusOnTab(false);
}

void TFmxComboList::paint(QPainter* APainter) {
  APainter->fillRect(boundingRect(), Qt::white);
  const QStringList& items = FOwner->Items();
  for (int i = 0; i < items.size(); ++i) {
    const QRectF row(0, i * RowHeight(), width(), RowHeight());
    if (i == FOwner->ItemIndex()) APainter->fillRect(row, QColor(0xCC, 0xE4, 0xF7));
    APainter->setPen(Qt::black);
    APainter->drawText(row.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, items[i]);
  }
  APainter->setPen(QColor(0xAD, 0xAD, 0xAD));
  APainter->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
}

void TFmxComboList::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  // A press at y = 45 gives 45 / 20 = 2.25, which is cut to row 2.
  const int row = static_cast<int>(AEvent->position().y() / RowHeight());
  TFmxComboBox* owner = FOwner;
  // Closes first, so an OnChange handler already sees the list closed.
  owner->CloseUp();
  if (row >= 0 && row < owner->Items().size()) owner->SetItemIndex(row);
}

}  // namespace corvanite
