/*
 * Gives a file test a scratch directory whose lifetime is that of a C++ object, and reads and
 * writes files in binary mode so that results compare byte for byte.
 */
#pragma once
// A private folder per test, removed afterwards, and whole-file helpers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvanite::testing_files {

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanite-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; only afterwards does pattern hold the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  // Two copies would both delete the same folder, the first while the other still uses it.
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the process.
    std::filesystem::remove_all(FPath, ec);
  }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }
  [[nodiscard]] std::string File(const std::string& AName) const { return (FPath / AName).string(); }

 private:
  std::filesystem::path FPath;
};

inline std::string ReadAllBytes(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAllBytes(const std::string& APath, const std::string& AData) {
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  out << AData;
}

// The names in the folder (files and links), sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& AFolder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace corvanite::testing_files
