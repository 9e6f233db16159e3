#include "GridViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

namespace {

// Every widget test paints with the Fusion style and a pinned font, whatever the machine's defaults.
// The application is made here when no other environment made it first.
class TFusionStyleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "corvanite-widget-tests";
      static char* argv[] = {name, nullptr};
      FApplication = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The widgets' own texts (lists, buttons) in one installed font, whatever the machine's default.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

const auto* const kFusionEnvironment = ::testing::AddGlobalTestEnvironment(new TFusionStyleEnvironment);

int ColorByte(uint32_t AColor, int AShift) { return static_cast<int>((AColor >> AShift) & 0xFFu); }

}  // namespace

QImage RenderWidget(QWidget& AWidget) {
  QImage image(AWidget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  AWidget.render(&image);
  return image;
}

bool SameColor(QRgb APixel, uint32_t AColor, int ATolerance) {
  return std::abs(qRed(APixel) - ColorByte(AColor, 0)) <= ATolerance &&
         std::abs(qGreen(APixel) - ColorByte(AColor, 8)) <= ATolerance &&
         std::abs(qBlue(APixel) - ColorByte(AColor, 16)) <= ATolerance;
}

void SaveSnapshot(const QImage& AImage, const std::string& AName) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string suite = info != nullptr ? info->test_suite_name() : "none";
  const std::string test = info != nullptr ? info->name() : "none";
  const std::string dir = std::string(CORVANITE_SNAPSHOT_DIR) + "/" + suite;
  QDir().mkpath(QString::fromStdString(dir));
  AImage.save(QString::fromStdString(dir + "/" + test + "-" + AName + ".png"), "PNG");
}

TActiveGridView::TActiveGridView(int AWidth, int AHeight) : Sheet(*Book.ActiveSheet()) {
  View.resize(AWidth, AHeight);
  View.SetWorkbook(&Book);
  View.show();
  View.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&View));
  View.setFocus(Qt::OtherFocusReason);
  Flush();
}

QWidget* TActiveGridView::Focused() const {
  QWidget* focused = QApplication::focusWidget();
  return focused != nullptr ? focused : const_cast<TCorvaniteGridView*>(&View);
}

void TActiveGridView::Key(int AKey, Qt::KeyboardModifiers AModifiers) {
  QTest::keyClick(Focused(), static_cast<Qt::Key>(AKey), AModifiers);
}

void TActiveGridView::Type(const char* AText) {
  // One character at a time: the first one may move the focus into the editor.
  for (const QChar c : QString::fromUtf8(AText)) QTest::keyClicks(Focused(), QString(c));
}

void TActiveGridView::Flush() {
  QApplication::processEvents();
  QApplication::processEvents();
}

void TActiveGridView::Select(int32_t ACol, int32_t ARow) { Grid().SelectMergedCell(ACol, ARow); }

QPoint TActiveGridView::CellCenter(int32_t ACol, int32_t ARow) {
  const TGridRect r = Grid().GetCellRect(ACol, ARow);
  const QRect g = View.GridClientRect();
  return QPoint(g.left() + static_cast<int>((r.Left + r.Right) / 2), g.top() + static_cast<int>((r.Top + r.Bottom) / 2));
}

void TActiveGridView::PutText(int32_t ACol, int32_t ARow, const std::u16string& AText) {
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromText(AText);
  Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

void TActiveGridView::PutNumber(int32_t ACol, int32_t ARow, double AValue, const std::u16string& AFormat) {
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromNumber(AValue);
  if (AFormat != u"General") {
    cell.FormatOverride = Book.StyleSheet().GetCellXf(0);
    cell.FormatOverride.NumberFormat = AFormat;
    cell.HasFormatOverride = true;
  }
  Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

void TActiveGridView::PutFormula(int32_t ACol, int32_t ARow, const std::u16string& AFormula) {
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromFormula(AFormula);
  Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

TCell TActiveGridView::CellAt(int32_t ACol, int32_t ARow) const { return Sheet.GetCellAt(ACol, ARow); }

}  // namespace corvanite::test
