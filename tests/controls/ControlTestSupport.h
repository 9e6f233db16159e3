#pragma once
// What the tests run against both spreadsheet controls share: a harness per
// control (the Qt Widgets TCorvanite and the Qt Quick TFmxCorvanite) that
// owns it, shows it with the grid view focused, and sends keys, typing,
// clicks, drags and wheel turns to it as a person would; and the typed
// fixture that runs a test once per control.
#include <QPoint>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <Qt>

#include <memory>
#include <string>

#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.Spreadsheet.h"

namespace corvanite::test {

// The Qt Widgets control, a top-level widget of its own at 96 pixels per inch.
class TWidgetsControl {
 public:
  using TSpreadsheet = TCorvanite;
  using TGridView = TCorvaniteGridView;
  using TClipboard = TCorvaniteClipboard;
  static constexpr const char* kName = "Widgets";

  explicit TWidgetsControl(int AWidth = 800, int AHeight = 500);
  TCorvanite& Control() { return FControl; }
  TCorvaniteGridView& View() { return *FControl.GridView(); }

  // Shows the control, waits until its window is active and focuses the grid view.
  void Show();
  void Hide() { FControl.hide(); }
  // Keys go to whatever has the focus (the grid view, or the editor once it opened).
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  void Type(const QString& AText);
  // Points are the grid view's own (headers included).
  void Click(QPoint AAt, bool ATwice = false, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  void Drag(QPoint AFrom, QPoint ATo);
  void Wheel(int ADelta, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  [[nodiscard]] QSize ViewSize();
  // Lets queued calls and paints run.
  static void Flush();

 private:
  TCorvanite FControl;
};

// The Qt Quick control, filling the content item of a window of its own.
class TQuickControl {
 public:
  using TSpreadsheet = TFmxCorvanite;
  using TGridView = TFmxCorvaniteGridView;
  using TClipboard = TFmxCorvaniteClipboard;
  static constexpr const char* kName = "Quick";

  explicit TQuickControl(int AWidth = 800, int AHeight = 500);
  TFmxCorvanite& Control() { return *FControl; }
  TFmxCorvaniteGridView& View() { return *FControl->GridView(); }

  void Show();
  void Hide() { FWindow.hide(); }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  void Type(const QString& AText);
  void Click(QPoint AAt, bool ATwice = false, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  void Drag(QPoint AFrom, QPoint ATo);
  void Wheel(int ADelta, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  [[nodiscard]] QSize ViewSize();
  static void Flush();

 private:
  // The grid view's point in the window.
  [[nodiscard]] QPoint InWindow(QPoint AAt);

  QQuickWindow FWindow;
  TFmxCorvanite* FControl;  // owned by the window's content item
};

// Names the typed tests' instances after the control ("SpreadsheetFiles/Widgets.…").
struct TControlNames {
  template <class THarness>
  static std::string GetName(int) {
    return THarness::kName;
  }
};

using TBothControls = ::testing::Types<TWidgetsControl, TQuickControl>;

// A test of behaviour both controls share: Harness owns the control of the
// instance's type; Control() is it.
template <class THarness>
class ControlTest : public ::testing::Test {
 protected:
  THarness Harness;
  typename THarness::TSpreadsheet& Control() { return Harness.Control(); }
};

}  // namespace corvanite::test
