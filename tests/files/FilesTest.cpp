/*
 * Runs saving through a temporary file and opening for shared reading against the real file
 * system. A save test writes a target, calls SaveToFileViaTemp or one of the format writers, then
 * checks bytes, mode bits and the names left in the folder. Failures come from the file system
 * itself or from a hook that stays installed until it is cleared with nullptr, so a test clears it
 * before its checks. The shared-read tests point XDG_RUNTIME_DIR at a scratch folder, where any
 * private copy then shows up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Workbook.h"
#include "FileTestSupport.h"

namespace corvanite {
namespace {

using testing_files::FolderEntries;
using testing_files::ReadAllBytes;
using testing_files::TTempFolder;
using testing_files::WriteAllBytes;

// The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
// type: a regular file's 0100600 compares as 0600.
mode_t ModeOf(const std::string& APath) {
  struct stat st {};
  EXPECT_EQ(::stat(APath.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Catches only the library's Exception; another type escapes and fails the test. The fallback text
// equals no expected message, so a call that raises nothing shows as a mismatch.
std::u16string MessageOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

// The text is captured by value because the returned procedure outlives AText, which is bound to a
// temporary in calls such as Writes("first").
TWriteStreamProc Writes(const std::string& AText) {
  return [AText](std::ostream& AOut) { AOut << AText; };
}

TEST(SaveToFileViaTemp, NewAndExistingTargetsKeepTheirModeAndLeaveNoTemporary) {
  TTempFolder dir;
  const std::string target = dir.File("Book.cvn");

  SaveToFileViaTemp(U16(target), Writes("first"));
  EXPECT_EQ(ReadAllBytes(target), "first");
  // The mask can be read only by setting it, so the next line puts the old one back at once. With
  // a mask of 022 a new file is expected to have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(ModeOf(target), 0666 & ~mask);

  // From here the target exists, and its own mode has to win over the mask. A second mode, 0640,
  // follows below so that a fixed 0600 could not pass.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  std::string big(300000, 'x');  // larger than one write buffer
  SaveToFileViaTemp(U16(target), Writes(big));
  EXPECT_EQ(ReadAllBytes(target), big);
  EXPECT_EQ(ModeOf(target), 0600u);

  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  SaveToFileViaTemp(U16(target), Writes("third"));
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Book.cvn"});
}

TEST(SaveToFileViaTemp, FailedWriterLeavesTargetByteIdenticalAndRemovesTemporary) {
  TTempFolder dir;
  const std::string target = dir.File("Book.cvn");
  WriteAllBytes(target, "original content");

  // The second writer sets only the stream's state and throws nothing itself, so the save has to
  // turn a bad stream into an exception. Both cases share one target, so the second also relies on
  // the first having left it whole.
  const std::vector<std::pair<const char*, TWriteStreamProc>> failures = {
      {"raises after half the content",
       [](std::ostream& AOut) {
         AOut << std::string(100000, 'n');
         throw Exception(u"writer failed");
       }},
      {"leaves the stream bad", [](std::ostream& AOut) {
         AOut << "partial";
         AOut.setstate(std::ios::badbit);
       }}};
  for (const auto& [what, proc] : failures) {
    SCOPED_TRACE(what);
    EXPECT_THROW(SaveToFileViaTemp(U16(target), proc), Exception);
    EXPECT_EQ(ReadAllBytes(target), "original content");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Book.cvn"});
  }
}

TEST(SaveToFileViaTemp, PlantedTemporaryNameIsNeverFollowed) {
  TTempFolder dir;
  const std::string target = dir.File("Book.cvn");
  const std::string victim = dir.File("victim.txt");
  WriteAllBytes(victim, "secret");
  // The fixed name an older save would have used, planted as a link.
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("Book.cvn.corvanite.tmp").c_str()), 0);

  SaveToFileViaTemp(U16(target), Writes("new"));
  EXPECT_EQ(ReadAllBytes(target), "new");
  // Had the bytes gone through the planted link, they would have landed in this file.
  EXPECT_EQ(ReadAllBytes(victim), "secret");
}

// A failed rename says why (a folder in the way; through the seam, an
// immutable or busy target), and the complete content waits in the temporary file.
TEST(SaveToFileViaTemp, FailedReplacementGivesTheSystemsReasonAndKeepsCompleteContent) {
  const struct {
    const char* What;
    int Fault;
    const char* Reason;
  } cases[] = {{"target is a folder", 0, "Is a directory"},
               {"immutable target", EPERM, "Operation not permitted"},
               {"busy target", EBUSY, "Device or resource busy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFolder dir;
    const std::string target = dir.File("Book.cvn");
    if (c.Fault == 0) {
      std::filesystem::create_directory(target);  // a rename over it must fail
    } else {
      WriteAllBytes(target, "original");
    }
    // The hook receives the name of a step and returns the errno to pretend, or 0 to let the step
    // run. With Fault 0 the real rename runs into the folder. It captures c by reference, so it is
    // removed within the same pass.
    SetSaveFaultForTesting([&](std::string_view AStep) { return AStep == "rename" ? c.Fault : 0; });
    const std::u16string message = MessageOf([&] { SaveToFileViaTemp(U16(target), Writes("complete")); });
    SetSaveFaultForTesting(nullptr);
    const std::u16string head = u"Cannot save to \"" + U16(target) + u"\": " + U16(c.Reason) +
                                u".\r\nYour changes were saved to:\r\n";
    // This must stop the test on a mismatch: the substr below throws when the message is shorter
    // than head.
    ASSERT_EQ(message.substr(0, head.size()), head);
    const std::string temp = U8(message.substr(head.size()));
    // rfind with position 0 is a starts-with test: the temporary file lies beside the target and
    // its name begins with the target's.
    EXPECT_EQ(temp.rfind(target, 0), 0u);
    EXPECT_TRUE(temp.ends_with(".corvanite.tmp"));
    EXPECT_EQ(ReadAllBytes(temp), "complete");
    if (c.Fault != 0) {
      EXPECT_EQ(ReadAllBytes(target), "original");
    }
  }
}

// A full disk (the seam fails every write with ENOSPC) is told with the
// file's name and the system's reason by every writer; the old file stays whole.
TEST(SaveToFileViaTemp, FullDiskNamesTheFileAndTheReason) {
  TWorkbook book;
  TCell cell;
  cell.Value = TCellValue::FromText(std::u16string(200000, u'x'));
  book.GetSheet(0)->SetCell(TCellAddress{1, 1}, cell);
  // The label doubles as the file extension, so the first case saves to Book.cvn. The last entry
  // skips the formats and calls SaveToFileViaTemp directly.
  const std::vector<std::pair<const char*, std::function<void(const std::u16string&)>>> writers = {
      {"cvn", [&](const std::u16string& AName) { TCvnIO::SaveToFile(book, AName); }},
      {"xlsx", [&](const std::u16string& AName) { TXlsxWriter::SaveToFile(book, AName); }},
      {"ods", [&](const std::u16string& AName) { TOdsWriter::SaveToFile(book, AName); }},
      {"csv", [&](const std::u16string& AName) { TCsvIO::SaveToFile(&book, AName, 0); }},
      {"plain", [&](const std::u16string& AName) { SaveToFileViaTemp(AName, Writes(std::string(100000, 'n'))); }}};
  for (const auto& [what, save] : writers) {
    SCOPED_TRACE(what);
    TTempFolder dir;
    const std::string target = dir.File(std::string("Book.") + what);
    WriteAllBytes(target, "original");
    SetSaveFaultForTesting([](std::string_view AStep) { return AStep == "write" ? ENOSPC : 0; });
    const std::u16string message = MessageOf([&] { save(U16(target)); });
    SetSaveFaultForTesting(nullptr);
    // Unlike after a failed rename, the message ends with the reason: the content is incomplete,
    // so no temporary file is offered, and the folder listing below shows that none remains.
    EXPECT_EQ(message, u"Cannot save to \"" + U16(target) + u"\": No space left on device");
    EXPECT_EQ(ReadAllBytes(target), "original");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Book." + std::string(what)});
  }
}

// Saving through a link writes the file it names, beside it; the link stays.
TEST(SaveToFileViaTemp, SymbolicLinksAreFollowedToTheirTarget) {
  TTempFolder dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string real = dir.File("real/Book.cvn");
  WriteAllBytes(real, "old");
  // A relative link is resolved from the folder that holds it, not from the current directory, so
  // this one leads to real/Book.cvn inside the scratch folder.
  ASSERT_EQ(::symlink("real/Book.cvn", dir.File("hop").c_str()), 0);
  ASSERT_EQ(::symlink("hop", dir.File("Book.cvn").c_str()), 0);  // a link to a link
  SaveToFileViaTemp(U16(dir.File("Book.cvn")), Writes("new"));
  EXPECT_EQ(ReadAllBytes(real), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Book.cvn")));
  EXPECT_EQ(FolderEntries(dir.File("real")), std::vector<std::string>{"Book.cvn"});

  // A dangling link creates the file it names.
  ASSERT_EQ(::symlink(dir.File("real/New.cvn").c_str(), dir.File("New.cvn").c_str()), 0);
  SaveToFileViaTemp(U16(dir.File("New.cvn")), Writes("created"));
  EXPECT_EQ(ReadAllBytes(dir.File("real/New.cvn")), "created");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("New.cvn")));

  // A loop of links is refused, nothing written.
  ASSERT_EQ(::symlink("LoopB", dir.File("LoopA").c_str()), 0);
  ASSERT_EQ(::symlink("LoopA", dir.File("LoopB").c_str()), 0);
  // LoopA leads to LoopB and back, so following the links never reaches a file; the reason is the
  // system's text for ELOOP.
  EXPECT_EQ(MessageOf([&] { SaveToFileViaTemp(U16(dir.File("LoopA")), Writes("x")); }),
            u"Cannot save to \"" + U16(dir.File("LoopA")) + u"\": Too many levels of symbolic links");
}

TEST(SaveToFileViaTemp, NameWithoutFolderSavesInCurrentDirectory) {
  TTempFolder dir;
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before the scratch folder is deleted.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  SaveToFileViaTemp(u"Book.cvn", Writes("here"));
  std::filesystem::current_path(previous);
  EXPECT_EQ(ReadAllBytes(dir.File("Book.cvn")), "here");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Book.cvn"});
}

// Keeps source files and private copies in separate scratch folders, so that listing FRuntime
// shows just what the opening code put there.
class OpenSharedReadStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // An unset variable is kept apart from an empty one, so that TearDown can unset it again. The
    // value is copied because the setenv below may invalidate the pointer from getenv.
    FOldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
  }
  void TearDown() override {
    // The open override and the fixed clock live outside the fixture. They are reset here because
    // TearDown also runs after an ASSERT has ended a test early.
    SetSharedOpenFuncForTesting(nullptr);
    ResetClock();
    if (FOldRuntime)
      ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  TTempFolder FRuntime;
  TTempFolder FData;
  std::optional<std::string> FOldRuntime;
};

TEST_F(OpenSharedReadStreamTest, ReadableFileIsReadInPlaceAndSeeks) {
  const std::string path = FData.File("Budget.xlsx");
  WriteAllBytes(path, "0123456789");
  TFileReadStreamPtr stream;
  // Starts with the opposite of the expected value, which proves that the call sets it.
  bool isCopy = true;
  OpenSharedReadStream(U16(path), stream, isCopy);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(isCopy);
  EXPECT_EQ(stream->Size(), 10);
  stream->seekg(0, std::ios::end);
  EXPECT_EQ(stream->tellg(), 10);
  stream->seekg(3);
  char buf[4] = {};
  // Three bytes from offset 3 are "345" and leave the position at 6; the fourth element of buf
  // stays zero and ends the string.
  stream->read(buf, 3);
  EXPECT_EQ(std::string(buf), "345");
  EXPECT_EQ(stream->tellg(), 6);
  EXPECT_TRUE(FolderEntries(FRuntime.Path()).empty());
}

TEST_F(OpenSharedReadStreamTest, MissingFileOrFolderRaisesFileNotFound) {
  // The second name exists but is a folder, and it must give the same message. In both cases the
  // outputs are set, null and false, although the call raises.
  for (const std::string& name : {FData.File("nothing.cvn"), FData.Path().string()}) {
    TFileReadStreamPtr stream;
    bool isCopy = true;
    EXPECT_EQ(MessageOf([&] { OpenSharedReadStream(U16(name), stream, isCopy); }), u"File not found: " + U16(name));
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(isCopy);
  }
}

TEST_F(OpenSharedReadStreamTest, UnopenableFileIsReadThroughPrivateCopyDeletedOnClose) {
  const std::string path = FData.File("Budget.xlsx");
  WriteAllBytes(path, "workbook bytes");
  // Stands in for the system's open: -1 with errno set, as for a file that is in use.
  SetSharedOpenFuncForTesting([](const std::string&) {
    errno = EBUSY;
    return -1;
  });
  // 14:05:09.042 on some day.
  SetFixedDateTime(46000.0 + (14 * 3600 + 5 * 60 + 9 + 0.042) / 86400.0);

  TFileReadStreamPtr stream;
  bool isCopy = false;
  OpenSharedReadStream(U16(path), stream, isCopy);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(isCopy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "workbook bytes");

  const std::string folder = FRuntime.File("corvanite");
  EXPECT_EQ(ModeOf(folder), 0700u);
  // The fixed time 14:05:09.042 appears in the name as 140509042, before the original file name.
  EXPECT_EQ(stream->Path(), folder + "/corvanite_140509042_Budget.xlsx");
  EXPECT_EQ(ModeOf(stream->Path()), 0600u);

  // A second copy in the same millisecond gets its own file.
  TFileReadStreamPtr second;
  // The clock is still fixed, so the time part is the same for both copies and something else has
  // to keep the names apart.
  OpenSharedReadStream(U16(path), second, isCopy);
  EXPECT_NE(second->Path(), stream->Path());
  EXPECT_EQ(FolderEntries(folder).size(), 2u);

  // Destroying a stream deletes its copy; the folder itself stays.
  stream.reset();
  second.reset();
  EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(OpenSharedReadStreamTest, PerUserFolderOpenToOthersIsRefused) {
  const std::string folder = FRuntime.File("corvanite");
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  // mkdir applies the process's mask, so 0777 could become 0755; chmod sets the exact mode that
  // must be refused.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_THROW((void)UserTempFolder(), Exception);
}

}  // namespace
}  // namespace corvanite
