#pragma once
// What the chat panel's sources share; not part of its interface.

#include <QColor>
#include <QString>

#include <cstdint>
#include <string_view>

namespace corvanite::aichat {

// $00BBGGRR, opaque.
[[nodiscard]] inline QColor ToQColor(uint32_t AColor) {
  return QColor(static_cast<int>(AColor & 0xFFu), static_cast<int>((AColor >> 8) & 0xFFu),
                static_cast<int>((AColor >> 16) & 0xFFu));
}

[[nodiscard]] inline QString ToQString(std::u16string_view AText) {
  return QString(reinterpret_cast<const QChar*>(AText.data()), static_cast<qsizetype>(AText.size()));
}

}  // namespace corvanite::aichat
