// The demo program: for now a window with the spreadsheet control showing the
// sample workbook (or the file named on the command line).
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <exception>

#include "Corvanite.Demo.Samples.h"
#include "Corvanite.Spreadsheet.h"

namespace {

// The window's logo: the product's initial on a blue rounded square.
QImage DemoLogo() {
  QImage logo(64, 64, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x44, 0x72, 0xC4));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  QFont font;
  font.setPixelSize(40);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("C"));
  return logo;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  corvanite::TCorvanite sheet;
  sheet.setWindowTitle(QStringLiteral("Corvanite Demo"));
  sheet.resize(1200, 800);
  try {
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
      sheet.LoadFromFile(arguments.at(1).toStdU16String());
    else
      corvanite::BuildSampleWorkbook(sheet, DemoLogo());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "CorvaniteDemo: %s\n", error.what());
    return 1;
  }
  sheet.show();
  return QApplication::exec();
}
