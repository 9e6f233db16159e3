#pragma once
// A local stand-in for a cloud document service. No network is used:
// documents are native workbook files in a private folder of the user under
// the temporary folder; log-in always fails and the document list is empty.

#include <string>
#include <vector>

namespace corvanite {

class TWorkbook;

struct TCloudDocumentInfo {
  std::u16string Id;
  std::u16string Title;
  double ModifiedAt = 0;  // date serial
};

class TCorvaniteCloudApiClient {
 public:
  explicit TCorvaniteCloudApiClient(std::u16string ABaseUrl);

  // Kept in memory only and not used further.
  void SetAuthToken(std::u16string AToken);
  // Always fails: clears the stored token; the arguments are not kept.
  bool Login(const std::u16string& AUser, const std::u16string& APassword);
  [[nodiscard]] std::vector<TCloudDocumentInfo> ListDocuments() const;
  // Loads the document into the workbook when its file exists; otherwise
  // the workbook is left as it is.
  void DownloadDocument(const std::u16string& ADocId, TWorkbook& AWorkbook);
  // Saves the workbook as the document's file.
  void UploadDocument(const std::u16string& ADocId, TWorkbook& AWorkbook);

  [[nodiscard]] const std::u16string& BaseUrl() const noexcept { return FBaseUrl; }
  [[nodiscard]] const std::u16string& AuthToken() const noexcept { return FAuthToken; }

  // The folder of the documents: "corvanite-cloud-<uid>" in the folder that
  // TEMP names (else TMPDIR, else the system's temporary folder), created
  // for the owner only and refused when it is a link, not ours or open to
  // others.
  [[nodiscard]] static std::u16string DocumentFolder();
  // The document's file, DocumentFolder + "/" + id + ".cvn". The id is
  // checked first: one holding "/", "\", ":" or NUL, or made only of dots,
  // raises "Invalid document id: <id>" before any file is touched.
  [[nodiscard]] static std::u16string DocumentFileName(const std::u16string& ADocId);

 private:
  std::u16string FBaseUrl;
  std::u16string FAuthToken;
};

}  // namespace corvanite
