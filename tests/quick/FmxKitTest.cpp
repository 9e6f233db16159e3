// The Qt Quick control's item kit and dialogs.
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Dialogs.Fmx.h"
#include "Corvanite.Fmx.Kit.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

TEST(FmxKit, AlignLaysChildrenAlongTheEdgesAndFillsTheRest) {
  QQuickItem parent;
  parent.setSize(QSizeF(300, 200));
  auto* top = new TFmxRectangle(&parent);
  top->setHeight(40);
  auto* client = new TFmxRectangle(&parent);
  auto* left = new TFmxRectangle(&parent);
  left->setWidth(50);
  auto* bottom = new TFmxRectangle(&parent);
  bottom->setHeight(20);
  auto* right = new TFmxRectangle(&parent);
  right->setWidth(30);
  FmxSetAlign(top, TFmxAlign::Top);
  FmxSetAlign(client, TFmxAlign::Client);
  FmxSetAlign(left, TFmxAlign::Left);
  FmxSetAlign(bottom, TFmxAlign::Bottom);
  FmxSetAlign(right, TFmxAlign::Right);
  const auto rect = [](const QQuickItem* AItem) { return QRectF(AItem->position(), AItem->size()); };
  EXPECT_EQ(rect(top), QRectF(0, 0, 300, 40));
  EXPECT_EQ(rect(left), QRectF(0, 40, 50, 160));
  EXPECT_EQ(rect(bottom), QRectF(50, 180, 250, 20));
  EXPECT_EQ(rect(right), QRectF(270, 40, 30, 140));
  EXPECT_EQ(rect(client), QRectF(50, 40, 220, 140));
  // The parent's resize and a child's new size lay everything out again; hidden children take no room.
  parent.setSize(QSizeF(400, 300));
  EXPECT_EQ(rect(client), QRectF(50, 40, 320, 240));
  top->setHeight(60);
  EXPECT_EQ(rect(client), QRectF(50, 60, 320, 220));
  left->setVisible(false);
  EXPECT_EQ(rect(client), QRectF(0, 60, 370, 220));
  EXPECT_EQ(FmxAlignOf(right), TFmxAlign::Right);
  EXPECT_EQ(FmxAlignOf(&parent), TFmxAlign::None);
}

TEST(FmxKit, RectangleStrokeRadiiAndHitTesting) {
  TFmxRectangle rect;
  rect.setSize(QSizeF(20, 10));
  rect.SetFill(Qt::red);
  rect.SetStroke(Qt::black);
  QImage image = test::WhiteImage(20, 10);
  {
    QPainter painter(&image);
    rect.paint(&painter);
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(19, 9), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(10, 5), qRgb(255, 0, 0));
  rect.SetStroke(Qt::transparent);
  rect.SetRadii(5, 5);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    rect.paint(&painter);
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(10, 0), qRgb(255, 0, 0));
  EXPECT_EQ(rect.acceptedMouseButtons(), Qt::NoButton);
  rect.SetHitTest(true);
  EXPECT_NE(rect.acceptedMouseButtons(), Qt::NoButton);
}

TEST(FmxKit, ButtonClicksAndShowsItsStates) {
  QQuickWindow window;
  window.resize(200, 100);
  auto* button = new TFmxButton(window.contentItem());
  button->setPosition(QPointF(10, 10));
  button->setSize(QSizeF(80, 24));
  button->SetText(QStringLiteral("OK"));
  int clicks = 0;
  button->OnClick = [&] { ++clicks; };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  EXPECT_TRUE(button->Pressed());
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  EXPECT_FALSE(button->Pressed());
  EXPECT_EQ(clicks, 1);
  // Released elsewhere: no click.
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
  EXPECT_EQ(clicks, 1);
  QTest::mouseMove(&window, QPoint(150, 80));
  QTRY_VERIFY(!button->Hot());
  const QImage shot = window.grabWindow();
  test::SaveSnapshot(shot, "KitButton");
  EXPECT_EQ(shot.pixel(12, 12), QColor(0xE1, 0xE1, 0xE1).rgb());
}

TEST(FmxKit, LabelDrawsItsText) {
  TFmxLabel label;
  label.setSize(QSizeF(80, 20));
  label.SetText(QStringLiteral("Page 1"));
  QImage image = test::WhiteImage(80, 20);
  {
    QPainter painter(&image);
    label.paint(&painter);
  }
  const QRect ink = test::InkBox(image);
  EXPECT_FALSE(ink.isEmpty());
  EXPECT_LT(ink.left(), 4);
}

TEST(FmxDialogs, InputQueryReportsOnceThroughItsCallback) {
  TScriptedDialogs script;
  script.AnswerInput({false, {}});
  const std::vector<std::string> values{"a", "b"};
  std::vector<bool> outcomes;
  CorvaniteInputQuery("Name", {"First", "Second"}, values,
                      [&](bool AAccepted, const std::vector<std::string>&) { outcomes.push_back(AAccepted); });
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  script.AnswerInput({true, {"x", "y"}});
  std::vector<std::string> got;
  CorvaniteInputQuery("Name", {"First", "Second"}, values,
                      [&](bool AAccepted, const std::vector<std::string>& AValues) {
                        outcomes.push_back(AAccepted);
                        got = AValues;
                      });
  EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
  EXPECT_EQ(got, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
  // Without a callback the dialog is shown and nothing else happens.
  CorvaniteInputQuery("Name", {"Only"}, {"v"}, nullptr);
  EXPECT_EQ(script.InputPrompts().size(), 3u);
}

TEST(FmxDialogs, MessageDialogReturnsTheClosingButton) {
  TScriptedDialogs script;
  script.AnswerMessage(mrNo);
  EXPECT_EQ(CorvaniteMessageDialog("Replace?", TMsgDlgType::mtConfirmation, kMbYesNo, TMsgDlgBtn::mbYes, 0), mrNo);
  EXPECT_EQ(CorvaniteMessageDialog("Done", TMsgDlgType::mtInformation, kMbOK, TMsgDlgBtn::mbOK, 7), mrOk);
  ASSERT_EQ(script.Messages().size(), 2u);
  EXPECT_EQ(script.Messages()[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(script.Messages()[0].Default, TMsgDlgBtn::mbYes);
}

}  // namespace
}  // namespace corvanite
