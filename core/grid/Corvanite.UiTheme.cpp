/*
 * Keeps a theme's values, fills them from a preset and converts them to and from name and value
 * texts. One property list, expanded with a different macro each time, drives presets, copying,
 * storing and reading, so these cannot drift apart. Bulk changes run through InUpdate, which holds
 * OnChanged back until the outermost EndUpdate. The lower part chooses the theme in force: one set
 * for the calling thread, or else a shared default.
 */
#include "Corvanite.UiTheme.h"

#include <array>
#include <charconv>
#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Indexed by the preset's enum value when storing and turned back into it when reading, so the
// order must match the enum.
constexpr std::array<std::u16string_view, 4> kPresetNames = {u"utpExcelLight", u"utpExcelDark",
                                                             u"utpCorvaniteBrand", u"utpExcelDarkGray"};

// Which kinds declare the ExcelLight value as their stored default.
constexpr bool kHasDefault_COLOR = true;
constexpr bool kHasDefault_BYTE = true;
constexpr bool kHasDefault_INTEGER = true;
// Floats and strings have no stored default, so they are written even when they equal the
// ExcelLight value.
constexpr bool kHasDefault_SINGLE = false;
constexpr bool kHasDefault_STRING = false;

// Value texts of the stored form: colours as $00BBGGRR, integers in decimal,
// floats in their shortest round-trip form, strings as they stand.
std::u16string AsciiText(std::string_view AText) { return std::u16string(AText.begin(), AText.end()); }

std::u16string ValueText_COLOR(uint32_t AValue) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text(9, u'$');
  // Fills the digits from the right, four bits at a time, so leading zeros stay: 0xFF8000 becomes
  // $00FF8000.
  for (int i = 8; i >= 1; --i, AValue >>= 4) text[static_cast<size_t>(i)] = kHex[AValue & 0xFu];
  return text;
}
std::u16string ValueText_INTEGER(int32_t AValue) { return AsciiText(std::to_string(AValue)); }
std::u16string ValueText_BYTE(uint8_t AValue) { return AsciiText(std::to_string(AValue)); }
std::u16string ValueText_SINGLE(float AValue) {
  char buffer[32];
  // The shortest form of a float fits well within 32 characters, so the error code is not looked
  // at.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, AValue).ptr;
  return AsciiText(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}
std::u16string ValueText_STRING(const std::u16string& AValue) { return AValue; }

// ASCII text of a value, or empty when it holds anything else.
std::string AsciiOf(std::u16string_view AText) {
  std::string out;
  for (const char16_t c : AText) {
    // Refuses instead of narrowing: U+0131 cut to one byte would be 0x31 and read as the digit 1.
    // Callers take the empty result as a failed read.
    if (c > 0x7F) return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Succeeds only when the whole text is one number in range: "12a" fails, and so does "256" for a
// byte. AValue may already hold the leading digits on failure, so callers pass a scratch variable.
template <typename T>
bool ReadInteger(std::u16string_view AText, T& AValue, int ABase = 10) {
  const std::string text = AsciiOf(AText);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), AValue, ABase);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool ReadValue_COLOR(std::u16string_view AText, uint32_t& AValue) {
  // A dollar sign selects hexadecimal: "$10" and "16" both give 16. A lone "$" leaves nothing to
  // parse and fails.
  if (!AText.empty() && AText.front() == u'$') return ReadInteger(AText.substr(1), AValue, 16);
  return ReadInteger(AText, AValue);
}
bool ReadValue_INTEGER(std::u16string_view AText, int32_t& AValue) { return ReadInteger(AText, AValue); }
bool ReadValue_BYTE(std::u16string_view AText, uint8_t& AValue) { return ReadInteger(AText, AValue); }
bool ReadValue_SINGLE(std::u16string_view AText, float& AValue) {
  const std::string text = AsciiOf(AText);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), AValue);
  return ec == std::errc{} && end == text.data() + text.size();
}
bool ReadValue_STRING(std::u16string_view AText, std::u16string& AValue) {
  AValue.assign(AText);
  return true;
}

// Names that older stored forms carry and that are read and dropped.
constexpr std::array<std::u16string_view, 10> kDiscardedLegacyNames = {
    u"AiBackground", u"AiRoleYou", u"AiRoleAgent", u"AiRoleTool", u"AiRoleSystem",
    u"AiRoleError",  u"AiBody",    u"AiCode",      u"AiCardBackground", u"AiCardBorder"};

// Each thread has its own choice, which starts out null and then means the default theme.
thread_local TCorvaniteUiTheme* GActiveUiTheme = nullptr;

// Runs AWork between ATheme's BeginUpdate and EndUpdate; the EndUpdate also
// runs when AWork throws (then without raising from the handler twice).
template <typename F>
void InUpdate(TCorvaniteUiTheme& ATheme, F&& AWork) {
  ATheme.BeginUpdate();
  try {
    AWork();
  } catch (...) {
    // Balances BeginUpdate on the failing path as well; a count left above zero would keep
    // OnChanged silent from then on.
    ATheme.EndUpdate();
    throw;
  }
  ATheme.EndUpdate();
}

}  // namespace

TCorvaniteUiTheme::TCorvaniteUiTheme(TObject* AOwner) : FOwner(AOwner) { ApplyExcelLight(); }

void TCorvaniteUiTheme::SetPreset(TCorvaniteUiThemePreset AValue) {
  // Choosing the current preset again does nothing and keeps values changed one by one;
  // ApplyPreset writes them all anew.
  if (AValue != FPreset) ApplyPreset(AValue);
}

void TCorvaniteUiTheme::ApplyPreset(TCorvaniteUiThemePreset APreset) {
  // Values past the last preset become ExcelLight, which relies on utpExcelDarkGray staying the
  // highest enum value.
  if (APreset > utpExcelDarkGray) APreset = utpExcelLight;
  InUpdate(*this, [&] { ApplyPresetValues(APreset); });
}

// Writes the fields directly and does not notify, so it is to be called within an update, as
// ApplyPreset does.
void TCorvaniteUiTheme::ApplyPresetValues(TCorvaniteUiThemePreset APreset) {
  FPreset = APreset;
  switch (APreset) {
// Each macro picks one preset column of the property list and turns every entry into an assignment
// to its field. They are undefined again after the switch.
#define CORVANITE_UI_THEME_DARK(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) F##NAME = CORVANITE_UI_THEME_TYPE_##KIND(DARK);
#define CORVANITE_UI_THEME_BRAND(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) F##NAME = CORVANITE_UI_THEME_TYPE_##KIND(BRAND);
#define CORVANITE_UI_THEME_DARKGRAY(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) \
  F##NAME = CORVANITE_UI_THEME_TYPE_##KIND(DARKGRAY);
#define CORVANITE_UI_THEME_LIGHT(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) F##NAME = CORVANITE_UI_THEME_TYPE_##KIND(LIGHT);
    case utpExcelDark:
      CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_DARK)
      break;
    case utpCorvaniteBrand:
      CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_BRAND)
      break;
    case utpExcelDarkGray:
      CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_DARKGRAY)
      break;
    default:
      CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_LIGHT)
      break;
#undef CORVANITE_UI_THEME_DARK
#undef CORVANITE_UI_THEME_BRAND
#undef CORVANITE_UI_THEME_DARKGRAY
#undef CORVANITE_UI_THEME_LIGHT
  }
}

void TCorvaniteUiTheme::EndUpdate() {
  // The guard keeps a surplus call from driving the count below zero; such a call still notifies.
  // With nested updates only the outermost one does, whether or not a value changed.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Changed();
}

void TCorvaniteUiTheme::Changed() {
  // Silent while an update is open, since EndUpdate calls it again at the end.
  if (FUpdateCount < 1 && OnChanged) OnChanged(this);
}

uint32_t TCorvaniteUiTheme::ChartSeriesColor(int32_t AIndex) const noexcept {
  // The colours repeat after six: index 7 gives FChartSeries2. A negative remainder lands in the
  // default branch, so -1 gives FChartSeries6.
  switch (AIndex % 6) {
    case 0: return FChartSeries1;
    case 1: return FChartSeries2;
    case 2: return FChartSeries3;
    case 3: return FChartSeries4;
    case 4: return FChartSeries5;
    default: return FChartSeries6;
  }
}

// Copies the preset and the listed properties past the setters, so ADest notifies once, through
// its own handler. Owner, handler and legacy font data stay as they are; assigning a theme to
// itself does nothing.
void TCorvaniteUiTheme::AssignTo(TCorvaniteUiTheme& ADest) const {
  if (&ADest == this) return;
  InUpdate(ADest, [&] {
    ADest.FPreset = FPreset;
#define CORVANITE_UI_THEME_COPY(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) ADest.F##NAME = F##NAME;
    CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_COPY)
#undef CORVANITE_UI_THEME_COPY
  });
}

// Hands over the font found in an older stored form just once: the flag is cleared, so a second
// call returns false, though it still fills both outputs with the same values.
bool TCorvaniteUiTheme::TakeLegacyFormulaBarFont(std::u16string& AName, float& ASize) {
  const bool had = FHasLegacyFormulaBarFont;
  AName = FLegacyFormulaBarFontName;
  ASize = FLegacyFormulaBarFontSize;
  FHasLegacyFormulaBarFont = false;
  return had;
}

std::vector<std::pair<std::u16string, std::u16string>> TCorvaniteUiTheme::StoredValues() const {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  // Preset goes first because applying it on reading overwrites all properties; any value read
  // before it would be lost.
  values.emplace_back(u"Preset", std::u16string(kPresetNames[FPreset]));
// Stringizing NAME makes the property's name its stored key, so renaming a property changes the
// stored form.
#define CORVANITE_UI_THEME_STORE(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY)                      \
  if (!kHasDefault_##KIND || !(F##NAME == CORVANITE_UI_THEME_TYPE_##KIND(LIGHT))) \
    values.emplace_back(u## #NAME, ValueText_##KIND(F##NAME));
  CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_STORE)
#undef CORVANITE_UI_THEME_STORE
  return values;
}

// Returns true when the name is known and its value could be used, which includes legacy names
// that are dropped; false leaves the theme unchanged.
bool TCorvaniteUiTheme::ReadStoredValue(std::u16string_view AName, std::u16string_view AValue) {
  if (AName == u"Preset") {
    for (size_t i = 0; i < kPresetNames.size(); ++i) {
      if (AValue == kPresetNames[i]) {
        SetPreset(static_cast<TCorvaniteUiThemePreset>(i));
        return true;
      }
    }
    return false;
  }
// Each entry becomes one name comparison. The value is parsed into a local first, so a bad text
// does not reach the property, and a good one goes through the setter.
#define CORVANITE_UI_THEME_READ(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) \
  if (AName == u## #NAME) {                                               \
    CORVANITE_UI_THEME_TYPE_##KIND value{};                               \
    if (!ReadValue_##KIND(AValue, value)) return false;                   \
    Set##NAME(value);                                                     \
    return true;                                                          \
  }
  CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_READ)
#undef CORVANITE_UI_THEME_READ
  if (AName == u"UiFontName" || AName == u"FormulaBarFontName") {
    // Set aside for TakeLegacyFormulaBarFont instead of going into a property; the older and newer
    // key fill the same slot, so the later one wins.
    FLegacyFormulaBarFontName.assign(AValue);
    FHasLegacyFormulaBarFont = true;
    return true;
  }
  if (AName == u"UiFontSize" || AName == u"FormulaBarFontSize") {
    // Parsed into a local so that an unreadable size keeps the one already held and does not raise
    // the flag.
    float size = 0;
    if (!ReadValue_SINGLE(AValue, size)) return false;
    FLegacyFormulaBarFontSize = size;
    FHasLegacyFormulaBarFont = true;
    return true;
  }
  for (const std::u16string_view name : kDiscardedLegacyNames)
    if (AName == name) return true;
  return false;
}

std::u16string TCorvaniteUiTheme::SaveToText() const {
  std::u16string text;
  // One entry per line, as in "Preset=utpExcelDark", in the order StoredValues gives, so the
  // preset stays in front.
  for (const auto& [name, value] : StoredValues()) text.append(name).append(1, u'=').append(value).append(1, u'\n');
  return text;
}

void TCorvaniteUiTheme::LoadFromText(std::u16string_view AText) {
  // The updates opened by single entries nest inside this one, so a whole load ends in one
  // notification.
  InUpdate(*this, [&] {
  while (!AText.empty()) {
    size_t eol = AText.find(u'\n');
    std::u16string_view line = AText.substr(0, eol);
    // The last line needs no newline: when none is found, the rest of the text is the line and
    // nothing remains.
    AText.remove_prefix(eol == std::u16string_view::npos ? AText.size() : eol + 1);
    // Text with CR LF line ends would otherwise leave a CR at the end of each value and make
    // numbers unreadable.
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    // Splits at the first equals sign, so a value may contain more of them. Lines without one are
    // skipped, and entries that ReadStoredValue refuses do not stop the load.
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    (void)ReadStoredValue(line.substr(0, eq), line.substr(eq + 1));
  }
  });
}

TCorvaniteUiTheme& CorvaniteDefaultUiTheme() {
  // Created on first use, which the language guards against concurrent calls. The object itself is
  // shared by all threads, unlike the active pointer.
  static const std::unique_ptr<TCorvaniteUiTheme> theme = std::make_unique<TCorvaniteUiTheme>();
  return *theme;
}

TCorvaniteUiTheme& ActiveUiTheme() {
  return GActiveUiTheme != nullptr ? *GActiveUiTheme : CorvaniteDefaultUiTheme();
}

// Affects the calling thread only and takes no ownership: the theme must stay alive until another
// one, or null for the default, is set.
void SetActiveUiTheme(TCorvaniteUiTheme* ATheme) noexcept { GActiveUiTheme = ATheme; }

}  // namespace corvanite
