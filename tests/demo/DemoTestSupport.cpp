#include "DemoTestSupport.h"

#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetDisplayText(TCellAddress::FromA1(AA1), &ABook.StyleSheet());
}

double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  const TCellValue value = ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1));
  return value.Kind == cvkNumber ? value.Number : 0;
}

std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1)).ToDisplayString();
}

}  // namespace corvanite::test
