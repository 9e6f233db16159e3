// The local cloud placeholder: documents as native files in a private
// folder under TEMP, and the patch numbering of the sync engine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cloud.ApiClient.h"
#include "Corvanite.Cloud.SyncEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;
namespace fs = std::filesystem;

namespace {

class Cloud : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvanite-cloudtest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FTemp = pattern;
    if (const char* old = std::getenv("TEMP")) FOldTemp = old, FHadTemp = true;
    ::setenv("TEMP", FTemp.c_str(), 1);
    FFolder = FTemp / ("corvanite-cloud-" + std::to_string(::getuid()));
  }
  void TearDown() override {
    if (FHadTemp)
      ::setenv("TEMP", FOldTemp.c_str(), 1);
    else
      ::unsetenv("TEMP");
    fs::remove_all(FTemp);
  }

  fs::path FTemp;
  fs::path FFolder;
  std::string FOldTemp;
  bool FHadTemp = false;
};

void Put(TWorkbook& AWorkbook, int32_t ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  AWorkbook.GetSheet(ASheet)->SetCell(TCellAddress{ACol, ARow}, cell);
}

}  // namespace

TEST_F(Cloud, LoginFailsAndTheListIsEmpty) {
  TCorvaniteCloudApiClient client(u"https://example.invalid/api");
  client.SetAuthToken(u"token");
  EXPECT_EQ(client.AuthToken(), u"token");
  EXPECT_FALSE(client.Login(u"user", u"secret"));
  EXPECT_TRUE(client.AuthToken().empty());
  EXPECT_TRUE(client.ListDocuments().empty());
  EXPECT_EQ(client.BaseUrl(), u"https://example.invalid/api");
}

TEST_F(Cloud, UploadAndDownloadRoundTrip) {
  TCorvaniteCloudApiClient client(u"");
  TWorkbook source;
  source.GetSheet(0)->Name = u"Data";
  source.AddSheet(u"Second");
  Put(source, 0, 1, 1, TCellValue::FromText(u"hello"));
  Put(source, 0, 2, 3, TCellValue::FromNumber(42.5));
  Put(source, 1, 1, 1, TCellValue::FromFormula(u"=Data!B3*2"));
  client.UploadDocument(u"book1", source);

  const fs::path file = FFolder / "book1.cvn";
  ASSERT_TRUE(fs::is_regular_file(file));
  struct stat st {};
  ASSERT_EQ(::stat(FFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the folder keeps others out

  TWorkbook copy;
  client.DownloadDocument(u"book1", copy);
  ASSERT_EQ(copy.SheetCount(), 2);
  EXPECT_EQ(copy.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(copy.GetSheet(1)->Name, u"Second");
  EXPECT_EQ(copy.GetSheet(0)->FindCell(1, 1).Text(), u"hello");
  EXPECT_EQ(copy.GetSheet(0)->FindCell(2, 3).Number(), 42.5);
  EXPECT_EQ(copy.GetSheet(1)->FindCell(1, 1).Formula(), u"=Data!B3*2");

  // A document that does not exist leaves the workbook alone.
  client.DownloadDocument(u"missing", copy);
  EXPECT_EQ(copy.GetSheet(0)->FindCell(1, 1).Text(), u"hello");
}

TEST_F(Cloud, BadIdsAreRefusedBeforeAnyFileIsTouched) {
  TCorvaniteCloudApiClient client(u"");
  TWorkbook wb;
  Put(wb, 0, 1, 1, TCellValue::FromText(u"keep"));
  const std::u16string bad[] = {u"../escape", u"a/b", u"a\\b", u"c:book", u".", u"..", u"...",
                                std::u16string(u"a\0b", 3), u"/abs"};
  for (const std::u16string& id : bad) {
    for (const bool upload : {true, false}) {
      try {
        if (upload)
          client.UploadDocument(id, wb);
        else
          client.DownloadDocument(id, wb);
        ADD_FAILURE() << U8(id);
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid document id: " + id);
      }
    }
  }
  EXPECT_FALSE(fs::exists(FFolder));
  EXPECT_TRUE(fs::is_empty(FTemp));
  EXPECT_EQ(wb.GetSheet(0)->FindCell(1, 1).Text(), u"keep");

  // Dots inside a name are fine.
  client.UploadDocument(u"v1.2..final", wb);
  EXPECT_TRUE(fs::is_regular_file(FFolder / "v1.2..final.cvn"));
}

TEST_F(Cloud, FolderOpenToOthersIsRefused) {
  fs::create_directory(FFolder);
  fs::permissions(FFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  TCorvaniteCloudApiClient client(u"");
  TWorkbook wb;
  EXPECT_THROW(client.UploadDocument(u"doc", wb), Exception);
  EXPECT_FALSE(fs::exists(FFolder / "doc.cvn"));
}

TEST_F(Cloud, SyncEngineNumbersPatches) {
  TCorvaniteCloudApiClient client(u"");
  TWorkbook remote;
  remote.AddSheet(u"Two");
  Put(remote, 0, 1, 1, TCellValue::FromText(u"remote"));
  client.UploadDocument(u"doc", remote);

  TWorkbook wb;
  TCorvaniteSyncEngine engine(&wb, &client);
  engine.Connect(u"doc");
  EXPECT_EQ(engine.DocumentId(), u"doc");
  EXPECT_EQ(engine.LocalVersion(), 0);
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.GetSheet(0)->FindCell(1, 1).Text(), u"remote");

  TCellPatch patch;
  patch.Address = TCellAddress{2, 2};
  patch.Value = TCellValue::FromNumber(1);
  patch.Version = 99;
  engine.PushPatch(patch);
  engine.PushPatch(patch);
  ASSERT_EQ(engine.PendingPatches().size(), 2u);
  EXPECT_EQ(engine.PendingPatches()[0].Version, 1);
  EXPECT_EQ(engine.PendingPatches()[1].Version, 2);
  EXPECT_FALSE(wb.GetSheet(0)->HasCell(TCellAddress{2, 2}));  // pushing changes nothing

  // A styled cell is replaced by a fresh one holding the remote value.
  TCell styled;
  styled.Value = TCellValue::FromText(u"old");
  styled.StyleIndex = 3;
  wb.GetSheet(1)->SetCell(TCellAddress{1, 1}, styled);
  TCellPatch remotePatch;
  remotePatch.SheetIndex = 1;
  remotePatch.Address = TCellAddress{1, 1};
  remotePatch.Value = TCellValue::FromText(u"v2");
  remotePatch.Version = 2;
  engine.ApplyRemotePatch(remotePatch);  // not newer: ignored
  EXPECT_EQ(wb.GetSheet(1)->FindCell(1, 1).Text(), u"old");
  remotePatch.Value = TCellValue::FromText(u"v3");
  remotePatch.Version = 3;
  engine.ApplyRemotePatch(remotePatch);
  EXPECT_EQ(wb.GetSheet(1)->FindCell(1, 1).Text(), u"v3");
  EXPECT_EQ(wb.GetSheet(1)->FindCell(1, 1).StyleIndex(), 0);
  EXPECT_EQ(engine.LocalVersion(), 3);

  // A patch for a sheet that does not exist changes no cell but moves the version.
  remotePatch.SheetIndex = 9;
  remotePatch.Version = 5;
  engine.ApplyRemotePatch(remotePatch);
  EXPECT_EQ(engine.LocalVersion(), 5);

  engine.Sync();
  EXPECT_TRUE(engine.PendingPatches().empty());
  TWorkbook check;
  client.DownloadDocument(u"doc", check);
  EXPECT_EQ(check.GetSheet(1)->FindCell(1, 1).Text(), u"v3");
}
