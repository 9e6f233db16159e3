#pragma once
// Shared by the demo's tests: the application (offscreen, Fusion style, one
// pinned font), cell reading helpers and a scratch folder.

#include <QImage>

#include <filesystem>
#include <string>

namespace corvanite {
class TWorksheet;
class TWorkbook;
}  // namespace corvanite

namespace corvanite::test {

// The text the cell shows through its number format.
[[nodiscard]] std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1);
// The effective value as a number (0 for anything else).
[[nodiscard]] double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1);
[[nodiscard]] std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1);

// A fresh folder under the system's temporary folder, removed with the object.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Writes a PNG under the build's snapshot folder for a person to look at.
void SaveSnapshot(const QImage& AImage, const std::string& AName);

}  // namespace corvanite::test
