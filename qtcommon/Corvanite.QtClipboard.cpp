#include "Corvanite.QtClipboard.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include "Corvanite.Base.Text.h"
#include "Corvanite.HtmlRichText.h"

namespace corvanite {

namespace {

const QString kHtmlPayloadMime = QStringLiteral("application/x-corvanite-html-format");
const QString kPngMime = QStringLiteral("image/png");

// A named format's MIME type: our own for every name but the picture's.
QString MimeOf(std::u16string_view AFormat) {
  if (AFormat == kHtmlClipboardFormat) return kHtmlPayloadMime;
  if (AFormat == kPngClipboardFormat) return kPngMime;
  QString mime = QStringLiteral("application/x-corvanite-");
  for (const char16_t c : AFormat) mime += IsAsciiLetter(c) || IsAsciiDigit(c) ? QChar(AsciiLower(c)) : QChar(u'-');
  return mime;
}

const QMimeData* Offered() {
  if (QGuiApplication::instance() == nullptr) return nullptr;
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? clipboard->mimeData() : nullptr;
}

std::vector<uint8_t> BytesOf(const QByteArray& AData) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(AData.constData()),
                              reinterpret_cast<const uint8_t*>(AData.constData()) + AData.size());
}

}  // namespace

TQtClipboardBackend::TQtClipboardBackend() = default;
TQtClipboardBackend::~TQtClipboardBackend() = default;

bool TQtClipboardBackend::Open() {
  if (FOpen || QGuiApplication::instance() == nullptr || QGuiApplication::clipboard() == nullptr) return false;
  FOpen = true;
  return true;
}

void TQtClipboardBackend::Close() {
  if (!FOpen) return;
  FOpen = false;
  if (FPending) QGuiApplication::clipboard()->setMimeData(FPending.release());
}

void TQtClipboardBackend::Clear() {
  if (FOpen) FPending = std::make_unique<QMimeData>();
}

bool TQtClipboardBackend::SetText(std::u16string_view AText) {
  if (!FOpen) return false;
  if (!FPending) FPending = std::make_unique<QMimeData>();
  FPending->setText(QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size())));
  return true;
}

bool TQtClipboardBackend::SetData(std::u16string_view AFormat, const std::vector<uint8_t>& ABytes) {
  if (!FOpen) return false;
  if (!FPending) FPending = std::make_unique<QMimeData>();
  const QByteArray data(reinterpret_cast<const char*>(ABytes.data()), static_cast<qsizetype>(ABytes.size()));
  FPending->setData(MimeOf(AFormat), data);
  if (AFormat == kHtmlClipboardFormat) {
    // Other programs read the document itself.
    std::u16string html;
    if (TryReadHtmlClipboardPayload(std::string_view(data.constData(), static_cast<size_t>(data.size())), html))
      FPending->setHtml(QString::fromUtf16(html.data(), static_cast<qsizetype>(html.size())));
  }
  return true;
}

bool TQtClipboardBackend::HasFormat(std::u16string_view AFormat) {
  const QMimeData* data = Offered();
  if (data == nullptr) return false;
  if (data->hasFormat(MimeOf(AFormat))) return true;
  if (AFormat == kHtmlClipboardFormat) return data->hasHtml();
  if (AFormat == kPngClipboardFormat) return data->hasImage();
  return false;
}

bool TQtClipboardBackend::HasText() {
  const QMimeData* data = Offered();
  return data != nullptr && data->hasText();
}

bool TQtClipboardBackend::GetText(std::u16string& AText) {
  AText.clear();
  const QMimeData* data = Offered();
  if (!FOpen || data == nullptr || !data->hasText()) return false;
  const QString text = data->text();
  AText.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  return true;
}

bool TQtClipboardBackend::GetData(std::u16string_view AFormat, std::vector<uint8_t>& ABytes) {
  ABytes.clear();
  const QMimeData* data = Offered();
  if (!FOpen || data == nullptr) return false;
  const QString mime = MimeOf(AFormat);
  if (data->hasFormat(mime)) {
    ABytes = BytesOf(data->data(mime));
    return true;
  }
  if (AFormat == kHtmlClipboardFormat && data->hasHtml()) {
    ABytes = BytesOf(data->html().toUtf8());
    return true;
  }
  if (AFormat == kPngClipboardFormat && data->hasImage()) {
    // Decoded by Qt under its allocation limit; oversized pictures are refused.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || image.width() > kMaxClipboardImageSide || image.height() > kMaxClipboardImageSide) return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return false;
    ABytes = BytesOf(png);
    return true;
  }
  return false;
}

void EnsureQtClipboardBackend() {
  if (!ClipboardBackend()) SetClipboardBackend(std::make_shared<TQtClipboardBackend>());
}

}  // namespace corvanite
