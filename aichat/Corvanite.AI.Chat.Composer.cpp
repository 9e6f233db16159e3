#include "Corvanite.AI.Chat.Composer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "Corvanite.AI.Chat.Internal.h"

namespace corvanite {

namespace {

constexpr int32_t kFrameWidth = 360;
constexpr int32_t kFrameHeight = 132;
constexpr int32_t kProgressRowHeight = 28;
constexpr int32_t kMinFrameHeight = 100;

QFont PixelFont(const QString& AFamily, int APixelSize) {
  QFont font(AFamily);
  font.setPixelSize(APixelSize);
  return font;
}

// A label that ends its text with an ellipsis when it is wider than the label.
class TElidedLabel final : public QLabel {
 public:
  explicit TElidedLabel(QWidget* AParent) : QLabel(AParent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                          foregroundRole());
  }
};

void FillWith(QWidget& AWidget, uint32_t AColor) {
  QPalette palette = AWidget.palette();
  palette.setColor(QPalette::Window, aichat::ToQColor(AColor));
  AWidget.setPalette(palette);
  AWidget.setAutoFillBackground(true);
}

}  // namespace

TCorvaniteAIChatComposer::TCorvaniteAIChatComposer(QWidget* AParent) : QWidget(AParent) {
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(8, 6, 8, 4);
  frame->setSpacing(0);

  FProgressHost = new QWidget(this);
  FProgressHost->setObjectName(QStringLiteral("ProgressHost"));
  auto* row = new QVBoxLayout(FProgressHost);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FLblProgress = new TElidedLabel(FProgressHost);
  FLblProgress->setObjectName(QStringLiteral("LblProgress"));
  FLblProgress->setText(QStringLiteral("Working..."));
  FLblProgress->setFixedHeight(14);
  FLblProgress->setFont(PixelFont(QStringLiteral("Segoe UI"), 11));
  QPalette grey = FLblProgress->palette();
  grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
  FLblProgress->setPalette(grey);
  FProgressBar = new QProgressBar(FProgressHost);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  FProgressBar->setFixedHeight(10);
  FProgressBar->setTextVisible(false);
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  row->addWidget(FLblProgress);
  row->addWidget(FProgressBar);
  row->addStretch(1);
  frame->addWidget(FProgressHost);

  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("Memo"));
  FMemo->setFont(PixelFont(QStringLiteral("Segoe UI"), 13));
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->installEventFilter(this);
  frame->addWidget(FMemo, 1);

  FButtons = new QWidget(this);
  FButtons->setObjectName(QStringLiteral("Buttons"));
  FButtons->setFixedHeight(32);
  auto* buttons = new QHBoxLayout(FButtons);
  buttons->setContentsMargins(0, 3, 0, 3);
  buttons->setSpacing(8);
  FBtnSend = new QPushButton(QStringLiteral("Send  (Ctrl+Enter)"), FButtons);
  FBtnSend->setObjectName(QStringLiteral("BtnSend"));
  FBtnSend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  FBtnStop = new QPushButton(QStringLiteral("Stop"), FButtons);
  FBtnStop->setObjectName(QStringLiteral("BtnStop"));
  FBtnStop->setFixedWidth(100);
  FBtnStop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  FBtnStop->setEnabled(false);
  buttons->addWidget(FBtnSend, 1);
  buttons->addWidget(FBtnStop);
  frame->addWidget(FButtons);

  QObject::connect(FBtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
  QObject::connect(FBtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });

  resize(kFrameWidth, kFrameHeight);
  setFixedHeight(kFrameHeight);
  FProgressHost->hide();
  SetRowHeight(0);
}

TCorvaniteAIChatComposer::~TCorvaniteAIChatComposer() = default;

void TCorvaniteAIChatComposer::SetRowHeight(int32_t AHeight) {
  FRowHeight = AHeight;
  FProgressHost->setFixedHeight(AHeight);
}

void TCorvaniteAIChatComposer::ApplyChrome(uint32_t APanelBg, uint32_t AEditBg, uint32_t AText,
                                           std::u16string_view AFontName) {
  FillWith(*this, APanelBg);
  FillWith(*FButtons, APanelBg);
  FillWith(*FProgressHost, APanelBg);
  QPalette label = FLblProgress->palette();
  label.setColor(QPalette::WindowText, aichat::ToQColor(AText));
  FLblProgress->setPalette(label);
  QPalette memo = FMemo->palette();
  memo.setColor(QPalette::Base, aichat::ToQColor(AEditBg));
  memo.setColor(QPalette::Text, aichat::ToQColor(AText));
  FMemo->setPalette(memo);
  if (!AFontName.empty()) {
    QFont font = FMemo->font();
    font.setFamily(aichat::ToQString(AFontName));
    FMemo->setFont(font);
  }
}

void TCorvaniteAIChatComposer::Clear() { FMemo->clear(); }

void TCorvaniteAIChatComposer::SetBusy(bool ABusy) {
  FBtnSend->setEnabled(!ABusy);
  FBtnStop->setEnabled(ABusy);
  FMemo->setReadOnly(ABusy);
  if (!ABusy) ClearProgress();
}

bool TCorvaniteAIChatComposer::GetBusy() const { return !FBtnSend->isEnabled(); }

void TCorvaniteAIChatComposer::SetProgress(int32_t APercent, std::u16string_view AStatus, bool AIndeterminate) {
  if (FProgressHost->isHidden() || FRowHeight < kProgressRowHeight) {
    if (FRowHeight < kProgressRowHeight) setFixedHeight(height() + kProgressRowHeight - FRowHeight);
    SetRowHeight(kProgressRowHeight);
    FProgressHost->show();
  }
  const int32_t percent = std::clamp(APercent, 0, 100);
  const QString status = aichat::ToQString(AStatus);
  if (AIndeterminate) {
    FLblProgress->setText(status);
    // A busy indicator: Qt's marquee.
    FProgressBar->setRange(0, 0);
    FProgressBar->setValue(0);
  } else {
    FLblProgress->setText(QString::number(percent) + QStringLiteral("%  ") + status);
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(percent);
  }
}

void TCorvaniteAIChatComposer::ClearProgress() {
  const int32_t h = FRowHeight;
  FProgressHost->hide();
  SetRowHeight(0);
  if (h > 0) setFixedHeight(std::max(kMinFrameHeight, height() - h));
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FLblProgress->clear();
}

std::u16string TCorvaniteAIChatComposer::GetText() const {
  // Line breaks as CR LF, as a memo's text has them.
  const QString text = FMemo->toPlainText();
  std::u16string result;
  result.reserve(static_cast<size_t>(text.size()));
  for (const QChar c : text) {
    if (c == u'\n') result += u'\r';
    result += static_cast<char16_t>(c.unicode());
  }
  return result;
}

void TCorvaniteAIChatComposer::SetText(std::u16string_view AText) { FMemo->setPlainText(aichat::ToQString(AText)); }

bool TCorvaniteAIChatComposer::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FMemo && AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ControlModifier)) {
      // Acts like the Send button, which a busy composer has disabled.
      if (FBtnSend->isEnabled()) BtnSendClick();
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TCorvaniteAIChatComposer::BtnSendClick() {
  if (OnSend) OnSend(this);
}

void TCorvaniteAIChatComposer::BtnStopClick() {
  if (OnStop) OnStop(this);
}

}  // namespace corvanite
