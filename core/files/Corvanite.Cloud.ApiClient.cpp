#include "Corvanite.Cloud.ApiClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

void CheckDocumentId(const std::u16string& AId) {
  bool onlyDots = !AId.empty();
  for (const char16_t c : AId) {
    if (c == u'/' || c == u'\\' || c == u':' || c == u'\0') throw Exception(u"Invalid document id: " + AId);
    if (c != u'.') onlyDots = false;
  }
  if (onlyDots) throw Exception(u"Invalid document id: " + AId);
}

std::string TempBase() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  std::error_code ec;
  std::string base = std::filesystem::temp_directory_path(ec).string();
  return ec || base.empty() ? std::string("/tmp") : base;
}

}  // namespace

TCorvaniteCloudApiClient::TCorvaniteCloudApiClient(std::u16string ABaseUrl) : FBaseUrl(std::move(ABaseUrl)) {}

void TCorvaniteCloudApiClient::SetAuthToken(std::u16string AToken) { FAuthToken = std::move(AToken); }

bool TCorvaniteCloudApiClient::Login(const std::u16string&, const std::u16string&) {
  FAuthToken.clear();
  return false;
}

std::vector<TCloudDocumentInfo> TCorvaniteCloudApiClient::ListDocuments() const { return {}; }

std::u16string TCorvaniteCloudApiClient::DocumentFolder() {
  std::string base = TempBase();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/corvanite-cloud-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception(U16("Cannot create folder \"" + folder + "\": " + std::strerror(errno)));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    throw Exception(U16("Cannot use folder \"" + folder + "\": " + std::strerror(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw Exception(U16("Cannot use folder \"" + folder + "\": not a private folder of this user"));
  return U16(folder);
}

std::u16string TCorvaniteCloudApiClient::DocumentFileName(const std::u16string& ADocId) {
  CheckDocumentId(ADocId);
  return DocumentFolder() + u"/" + ADocId + u".cvn";
}

void TCorvaniteCloudApiClient::DownloadDocument(const std::u16string& ADocId, TWorkbook& AWorkbook) {
  const std::u16string fileName = DocumentFileName(ADocId);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(U8(fileName), ec)) return;
  TCvnIO::LoadFromFile(AWorkbook, fileName);
}

void TCorvaniteCloudApiClient::UploadDocument(const std::u16string& ADocId, TWorkbook& AWorkbook) {
  TCvnIO::SaveToFile(AWorkbook, DocumentFileName(ADocId));
}

}  // namespace corvanite
