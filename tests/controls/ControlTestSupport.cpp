// The two controls' harnesses.
#include "ControlTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace corvanite::test {

namespace {

// The application is the widget tests' (offscreen, the Fusion style and a
// pinned font); Qt Quick renders in software, asked for before it starts.
const bool kControlsSoftwareQuick = [] {
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  return true;
}();

QWidget* FocusedOr(QWidget& AFallback) {
  QWidget* widget = QApplication::focusWidget();
  return widget != nullptr ? widget : &AFallback;
}

}  // namespace

// --- Qt Widgets ------------------------------------------------------------------------

TWidgetsControl::TWidgetsControl(int AWidth, int AHeight) {
  FControl.SetPixelsPerInchOverride(96);
  FControl.resize(AWidth, AHeight);
}

void TWidgetsControl::Show() {
  FControl.show();
  FControl.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&FControl));
  View().setFocus(Qt::OtherFocusReason);
  Flush();
}

void TWidgetsControl::Key(int AKey, Qt::KeyboardModifiers AModifiers) {
  QTest::keyClick(FocusedOr(View()), static_cast<Qt::Key>(AKey), AModifiers);
}

void TWidgetsControl::Type(const QString& AText) {
  // One character at a time: the first one may move the focus into the editor.
  for (const QChar c : AText) QTest::keyClicks(FocusedOr(View()), QString(c));
}

void TWidgetsControl::Click(QPoint AAt, bool ATwice, Qt::KeyboardModifiers AModifiers) {
  if (ATwice)
    QTest::mouseDClick(&View(), Qt::LeftButton, AModifiers, AAt);
  else
    QTest::mouseClick(&View(), Qt::LeftButton, AModifiers, AAt);
}

void TWidgetsControl::Drag(QPoint AFrom, QPoint ATo) {
  QTest::mousePress(&View(), Qt::LeftButton, {}, AFrom);
  QTest::mouseMove(&View(), (AFrom + ATo) / 2);
  QTest::mouseMove(&View(), ATo);
  QTest::mouseRelease(&View(), Qt::LeftButton, {}, ATo);
}

void TWidgetsControl::Wheel(int ADelta, Qt::KeyboardModifiers AModifiers) {
  const QPointF at(200, 150);
  QWheelEvent wheel(at, View().mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, AModifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&View(), &wheel);
}

QSize TWidgetsControl::ViewSize() { return View().size(); }

void TWidgetsControl::Flush() {
  QApplication::processEvents();
  QApplication::processEvents();
}

// --- Qt Quick --------------------------------------------------------------------------

TQuickControl::TQuickControl(int AWidth, int AHeight) : FControl(new TFmxCorvanite(FWindow.contentItem())) {
  FWindow.resize(AWidth, AHeight);
  FControl->setSize(QSizeF(AWidth, AHeight));
}

void TQuickControl::Show() {
  FWindow.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
  FControl->forceActiveFocus();
  Flush();
}

void TQuickControl::Key(int AKey, Qt::KeyboardModifiers AModifiers) {
  QTest::keyClick(&FWindow, static_cast<Qt::Key>(AKey), AModifiers);
}

void TQuickControl::Type(const QString& AText) {
  for (const QChar c : AText) QTest::keyClick(&FWindow, c.toLatin1());
}

QPoint TQuickControl::InWindow(QPoint AAt) { return View().mapToScene(QPointF(AAt)).toPoint(); }

void TQuickControl::Click(QPoint AAt, bool ATwice, Qt::KeyboardModifiers AModifiers) {
  if (ATwice)
    QTest::mouseDClick(&FWindow, Qt::LeftButton, AModifiers, InWindow(AAt));
  else
    QTest::mouseClick(&FWindow, Qt::LeftButton, AModifiers, InWindow(AAt));
}

void TQuickControl::Drag(QPoint AFrom, QPoint ATo) {
  QTest::mousePress(&FWindow, Qt::LeftButton, {}, InWindow(AFrom));
  QTest::mouseMove(&FWindow, InWindow((AFrom + ATo) / 2));
  QTest::mouseMove(&FWindow, InWindow(ATo));
  QTest::mouseRelease(&FWindow, Qt::LeftButton, {}, InWindow(ATo));
}

void TQuickControl::Wheel(int ADelta, Qt::KeyboardModifiers AModifiers) {
  const QPointF at = QPointF(InWindow(QPoint(200, 150)));
  QWheelEvent wheel(at, FWindow.mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, AModifiers,
                    Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(&FWindow, &wheel);
}

QSize TQuickControl::ViewSize() { return QSize(static_cast<int>(View().width()), static_cast<int>(View().height())); }

void TQuickControl::Flush() {
  QGuiApplication::processEvents();
  QGuiApplication::processEvents();
}

}  // namespace corvanite::test
