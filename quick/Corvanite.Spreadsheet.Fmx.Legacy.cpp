// Qt Quick spreadsheet control: the properties older host forms stored (read,
// never written back), the legacy formula-bar font a theme carries over, and
// colour identifiers.
#include <QColor>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace {

struct TColorIdent {
  std::u16string_view Name;
  uint32_t Value;  // $00BBGGRR
};

constexpr std::array<TColorIdent, 21> kColorIdents{{
    {u"clBlack", 0x000000},   {u"clMaroon", 0x000080},     {u"clGreen", 0x008000},   {u"clOlive", 0x008080},
    {u"clNavy", 0x800000},    {u"clPurple", 0x800080},     {u"clTeal", 0x808000},    {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0},  {u"clRed", 0x0000FF},        {u"clLime", 0x00FF00},    {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},    {u"clFuchsia", 0xFF00FF},    {u"clAqua", 0xFFFF00},    {u"clLtGray", 0xC0C0C0},
    {u"clDkGray", 0x808080},  {u"clWhite", 0xFFFFFF},      {u"clMoneyGreen", 0xC0DCC0},
    {u"clSkyBlue", 0xF0CAA6}, {u"clCream", 0xF0FBFF},
}};

QString LegacyName(std::u16string_view AName) {
  return QString::fromUtf16(AName.data(), static_cast<qsizetype>(AName.size()));
}

bool ReadLegacyNumber(const QVariant& AValue, double& ANumber) {
  bool ok = false;
  ANumber = AValue.toDouble(&ok);
  return ok && std::isfinite(ANumber);
}

}  // namespace

// --- Host font ----------------------------------------------------------------------

bool TFmxCorvaniteHostFont::ApplyLegacyProperty(std::u16string_view AName, const QVariant& AValue) {
  for (const std::u16string_view skipped : {u"Charset", u"Color", u"Pitch", u"Quality", u"Orientation"})
    if (AName == skipped) return true;
  if (AName == u"Height") {
    bool ok = false;
    const qlonglong height = AValue.toLongLong(&ok);
    if (ok && height != 0) SetSize(static_cast<float>(std::llabs(height) * 72.0 / 96.0));
    return true;
  }
  if (AName == u"Name") {
    const std::u16string name = AValue.toString().toStdU16String();
    if (!name.empty()) SetFamily(name);
    return true;
  }
  return false;
}

void TFmxCorvaniteHostFont::ApplyLegacyProperties(const QVariantMap& AValues) {
  for (auto it = AValues.cbegin(); it != AValues.cend(); ++it) ApplyLegacyProperty(it.key().toStdU16String(), it.value());
}

// --- Component ----------------------------------------------------------------------

void TFmxCorvanite::ApplyLegacyProperties(const QVariantMap& AValues) {
  const bool wasLoading = FLoading;
  {
    // Read as a form load reads them: the font handlers wait for the end.
    const TScopedValue<bool> loading(FLoading, true);
    for (auto it = AValues.cbegin(); it != AValues.cend(); ++it) {
      const std::u16string name = it.key().toStdU16String();
      const QVariant& value = it.value();
      double number = 0;
      if (const size_t dot = name.find(u'.'); dot != std::u16string::npos) {
        const std::u16string_view owner = std::u16string_view(name).substr(0, dot);
        const std::u16string_view property = std::u16string_view(name).substr(dot + 1);
        if (owner == u"FormulaBarFont") FFormulaBarFont->ApplyLegacyProperty(property, value);
        else if (owner == u"SheetTabFont") FSheetTabFont->ApplyLegacyProperty(property, value);
        else if (owner == u"DefaultFont") FDefaultFont->ApplyLegacyProperty(property, value);
      } else if (name == u"UiFontName") {
        FFormulaBarFont->SetFamily(value.toString().toStdU16String());
      } else if (name == u"UiFontSize") {
        if (ReadLegacyNumber(value, number)) FFormulaBarFont->SetSize(static_cast<float>(number));
      } else if (name == u"DefaultFontName") {
        FDefaultFont->SetFamily(value.toString().toStdU16String());
      } else if (name == u"DefaultFontSize") {
        if (ReadLegacyNumber(value, number)) FDefaultFont->SetSize(static_cast<float>(std::clamp(number, 1.0, 409.0)));
      } else if (name == u"DefaultFontBold") {
        FDefaultFont->SetStyleBit(fsBold, value.toBool());
      } else if (name == u"DefaultFontItalic") {
        FDefaultFont->SetStyleBit(fsItalic, value.toBool());
      } else if (name == u"DefaultFontUnderline") {
        FDefaultFont->SetStyleBit(fsUnderline, value.toBool());
      } else if (name == u"DefaultFontColor") {
        bool ok = false;
        uint32_t color = static_cast<uint32_t>(value.toLongLong(&ok));
        if (!ok) continue;
        if (color <= 0xFFFFFFu) color |= 0xFF000000u;
        TCellFontInfo font = GetDefaultFont();
        font.Color = TColorRef::FromARGB(color);
        ApplyDefaultFont(font);
      } else if (name == u"ScrollableTopRow") {
        if (ReadLegacyNumber(value, number)) SetScrollableTopRow(static_cast<int32_t>(number));
      } else if (name == u"ScrollableLeftCol") {
        if (ReadLegacyNumber(value, number)) SetScrollableLeftCol(static_cast<int32_t>(number));
      }
    }
  }
  // A QML load finishes in componentComplete; otherwise this is where the form load ends.
  if (wasLoading) return;
  ApplyLegacyFormulaBarFont();
  ApplyHostDefaultFont();
  ApplyChromeFonts();
  LayoutChildren();
  Q_EMIT fontsChanged();
}

void TFmxCorvanite::ApplyLegacyFormulaBarFont() {
  std::u16string name;
  float size = 0;
  if (FAppearance == nullptr || !FAppearance->TakeLegacyFormulaBarFont(name, size)) return;
  // The bar takes the font once, from ApplyChromeFonts.
  TNotifyEvent handler = std::move(FFormulaBarFont->OnChanged);
  FFormulaBarFont->OnChanged = nullptr;
  struct TReattach {
    TFmxCorvaniteHostFont& Font;
    TNotifyEvent& Handler;
    ~TReattach() { Font.OnChanged = std::move(Handler); }
  } reattach{*FFormulaBarFont, handler};
  if (!name.empty()) FFormulaBarFont->SetFamily(name);
  if (size > 0) FFormulaBarFont->SetSize(size);
}

bool TFmxCorvanite::ColorFromIdentifier(std::u16string_view AIdent, uint32_t& AColor) {
  for (const TColorIdent& ident : kColorIdents) {
    if (SameTextAscii(AIdent, ident.Name)) {
      AColor = ident.Value;
      return true;
    }
  }
  if (AIdent.size() < 4 || AIdent.substr(0, 3) != u"cla") return false;
  // Qt's colour names stand for the alpha-colour names; only letters, so no "#rgb" form slips in.
  const std::u16string_view rest = AIdent.substr(3);
  if (!std::all_of(rest.begin(), rest.end(), [](char16_t C) { return IsAsciiLetter(C); })) return false;
  const QString qtName = LegacyName(rest);
  if (!QColor::isValidColor(qtName)) return false;
  const QRgb argb = QColor(qtName).rgba();
  AColor = (static_cast<uint32_t>(qBlue(argb)) << 16) | (static_cast<uint32_t>(qGreen(argb)) << 8) |
           static_cast<uint32_t>(qRed(argb));
  return true;
}

}  // namespace corvanite
