#pragma once
// Shared helpers of the XLSX writer tests: saving a workbook to bytes or a
// temporary file, reading the package back part by part, and running an
// outside program when it is installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.Workbook.h"

namespace corvanite::xlsx_writer_test {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanite-xlsxw-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  [[nodiscard]] std::string File(const std::string& AName) const { return (FPath / AName).string(); }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }

 private:
  std::filesystem::path FPath;
};

inline std::string SaveToBytes(TWorkbook& AWorkbook, const TXlsxSaveOptions& AOptions = {}) {
  std::ostringstream out(std::ios::binary);
  TXlsxWriter::SaveToStream(AWorkbook, out, AOptions);
  return out.str();
}

inline std::unique_ptr<TZipReader> OpenPackage(const std::string& ABytes) {
  return TZipReader::OpenMemory(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
}

inline std::string PartText(TZipReader& AZip, const std::string& AName) {
  const std::vector<uint8_t> bytes = AZip.ReadPart(AName);
  return std::string(bytes.begin(), bytes.end());
}

inline TXmlDocumentPtr PartXml(TZipReader& AZip, const std::string& AName) {
  return LoadXmlDocument(AZip.ReadPart(AName));
}

inline bool HaveProgram(const char* AName) {
  const std::string cmd = std::string("command -v ") + AName + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline bool HavePythonModule(const char* AModule) {
  if (!HaveProgram("python3")) return false;
  const std::string cmd = std::string("python3 -c 'import ") + AModule + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command and returns its standard output; AStatus gets the exit code.
inline std::string RunCommand(const std::string& ACommand, int& AStatus) {
  std::string output;
  FILE* pipe = ::popen(ACommand.c_str(), "r");
  if (pipe == nullptr) {
    AStatus = -1;
    return output;
  }
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  AStatus = ::pclose(pipe);
  return output;
}

inline std::string ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& APath, const std::string& AData) {
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  out << AData;
}

}  // namespace corvanite::xlsx_writer_test
