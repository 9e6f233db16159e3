#include "Corvanite.Formula.Builtins.Sparkline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Formula.Builtins.Shared.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

std::u16string OptionKey(const TCellValue& AValue) { return AsciiLowerCase(Trim(AValue.ToDisplayString())); }

// An option of the options argument: a two-column table of names and
// values, or any other range read as name, value, name, value...
std::optional<TCellValue> SparklineOption(const TFormulaArg& AOptions, std::u16string_view AName) {
  if (!AOptions.IsRange) return std::nullopt;
  if (AOptions.ColCount == 2) {
    for (int32_t r = 0; r < AOptions.RowCount; ++r)
      if (OptionKey(AOptions.CellAt(r, 0)) == AName) return AOptions.CellAt(r, 1);
    return std::nullopt;
  }
  const uint64_t count = ArgCellCount(AOptions);
  for (size_t i = 0; i + 1 < count; i += 2)
    if (OptionKey(ArgCellAt(AOptions, i)) == AName) return ArgCellAt(AOptions, i + 1);
  return std::nullopt;
}

TCellValue EvalSparkline(const TBuiltinCall& ACall) {
  const TFormulaArg& options = ACall.Arg(1);
  const std::optional<TCellValue> type = SparklineOption(options, u"charttype");
  const std::u16string chart = type ? OptionKey(*type) : u"line";
  double maximum = 0;
  if (const std::optional<TCellValue> max = SparklineOption(options, u"max")) {
    if (max->Kind == cvkNumber)
      maximum = max->Number;
    else if (!TryTextToNumber(max->ToDisplayString(), maximum))
      maximum = 0;
  }
  const std::optional<TCellValue> color = SparklineOption(options, u"color1");
  TSparklineData data;
  data.Color = color ? ParseSparklineColor(color->ToDisplayString()) : kDefaultSparklineColor;
  ForEachCell(ACall.Args[0], [&](const TCellValue& AValue) {
    if (double number = 0; TryValueToNumber(AValue, number)) data.Values.push_back(number);
  });
  // The cell shows nothing: an empty text, since an empty result reads as 0.
  const TCellValue shown = TCellValue::FromText({});
  if (data.Values.empty()) return shown;
  data.Value = data.Values.back();
  if (maximum > 0) {
    data.MaxVal = maximum;
  } else {
    for (double v : data.Values) data.MaxVal = std::max(data.MaxVal, std::fabs(v));
    if (data.MaxVal == 0) data.MaxVal = 1;
  }
  data.Kind = chart == u"bar" ? spkBar : chart == u"column" ? spkColumn : chart == u"winloss" ? spkWinLoss : spkLine;
  TWorksheet* sheet = ACall.Context.Sheet;
  if (sheet != nullptr && ACall.Context.EvalCol >= 1 && ACall.Context.EvalRow >= 1) {
    TCell cell = sheet->GetCellAt(ACall.Context.EvalCol, ACall.Context.EvalRow);
    if (cell.Sparkline != data) {
      cell.Sparkline = std::move(data);
      sheet->SetCell(TCellAddress::Create(ACall.Context.EvalCol, ACall.Context.EvalRow), cell);
    }
  }
  return shown;
}

constexpr TBuiltinFunction kSparklineFunctions[] = {
    {u"SPARKLINE", &EvalSparkline, Params(pArray, pArray.Opt())},
};

}  // namespace

std::span<const TBuiltinFunction> SparklineFunctions() noexcept { return kSparklineFunctions; }

uint32_t ParseSparklineColor(std::u16string_view AText) {
  std::u16string_view text = TrimView(AText);
  if (!text.empty() && text.front() == u'#') text.remove_prefix(1);
  char16_t hex[6] = {};
  if (text.size() == 3) {
    for (size_t i = 0; i < 3; ++i) hex[2 * i] = hex[2 * i + 1] = text[i];
  } else if (text.size() == 6) {
    std::copy(text.begin(), text.end(), hex);
  } else {
    return kDefaultSparklineColor;
  }
  uint32_t channels[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(hex[static_cast<size_t>(2 * i)]);
    const int low = HexDigit(hex[static_cast<size_t>(2 * i + 1)]);
    if (high < 0 || low < 0) return kDefaultSparklineColor;
    channels[i] = static_cast<uint32_t>(high * 16 + low);
  }
  return channels[2] * 65536 + channels[1] * 256 + channels[0];
}

}  // namespace corvanite
