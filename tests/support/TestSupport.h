#pragma once
// Small helpers the test folders share.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

// The message of the exception the action raises, or "(no exception)".
template <typename F>
std::u16string MessageOf(F&& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no exception)";
}

inline TCell NumberCell(double AValue) {
  TCell c;
  c.Value = TCellValue::FromNumber(AValue);
  return c;
}

inline void PutCell(TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

inline std::vector<uint8_t> BytesOf(std::string_view AText) { return {AText.begin(), AText.end()}; }
inline std::string TextOf(const std::vector<uint8_t>& ABytes) { return {ABytes.begin(), ABytes.end()}; }

// The workbook in the native format, and back.
inline std::string SaveNativeText(const TWorkbook& ABook) {
  std::ostringstream out;
  TCvnIO::SaveToStream(ABook, out);
  return out.str();
}
inline void LoadNativeText(TWorkbook& ABook, const std::string& AText, const std::u16string& AName = u"test.cvn") {
  std::istringstream in(AText);
  TCvnIO::LoadFromStream(ABook, in, AName);
}

// A file under tests/data/xlsx.
inline std::u16string XlsxFixturePath(const char* AName) {
  return U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/" + AName);
}

}  // namespace corvanite::test
