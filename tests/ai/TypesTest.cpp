/*
 * Checks the plain value types behind the AI chat: configuration defaults, message constructors,
 * role words, the questions a response answers about itself, and image attachments. The image
 * tests follow the data from raw bytes or a file through the size limit and type detection to
 * Base64 text. They also pin the exact error messages, which MessageOf collects from the thrown
 * exception. Only the file tests touch the disk, in a temporary folder that their fixture creates
 * and removes.
 */
#include "Corvanite.AI.Types.h"

#include "Corvanite.Base.Base64.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace corvanite {
namespace {

using test::MessageOf;

// Several fields are given other values first, so a field that Default() left behind would show up
// in the checks.
TEST(AITypes, DefaultConfigResetsEveryField) {
  TCorvaniteAIConfig config;
  config.Provider = aipAnthropic;
  config.ApiKey = std::u16string(u"secret");
  config.Model = std::u16string(u"m");
  config.ReasoningEffort = std::u16string(u"high");
  config.MaxTokens = 5;
  config = TCorvaniteAIConfig::Default();
  EXPECT_EQ(config.Provider, aipOpenAICompatible);
  EXPECT_EQ(config.BaseUrl, u"https://api.openai.com/v1");
  EXPECT_TRUE(config.ApiKey.empty());
  EXPECT_TRUE(config.Model.empty());
  EXPECT_TRUE(config.ReasoningEffort.empty());
  EXPECT_EQ(config.MaxTokens, 0);
  EXPECT_DOUBLE_EQ(config.Temperature, 0.2);
  EXPECT_EQ(config.MaxToolRounds, 40);
  EXPECT_EQ(config.TimeoutMs, 120000);
}

// Checks the role each constructor sets, and that the fields belonging to another kind of message
// stay empty.
TEST(AITypes, MessageConstructorsSetOnlyTheirFields) {
  const TCorvaniteAIMessage tool = TCorvaniteAIMessage::ToolResult(u"c1", u"set_cells", u"done");
  EXPECT_EQ(tool.Role, airTool);
  EXPECT_EQ(tool.ToolCallId, u"c1");
  EXPECT_EQ(tool.ToolName, u"set_cells");
  EXPECT_EQ(tool.Content, u"done");
  EXPECT_TRUE(tool.ToolCalls.empty());

  TCorvaniteAIToolCall call;
  call.Id = std::u16string(u"x");
  // The text may be empty when there are tool calls, and two calls with the same id are both kept.
  const TCorvaniteAIMessage assistant = TCorvaniteAIMessage::AssistantTools(u"", {call, call});
  EXPECT_EQ(assistant.Role, airAssistant);
  EXPECT_EQ(assistant.ToolCalls.size(), 2u);
  EXPECT_TRUE(assistant.ToolCallId.empty());

  EXPECT_EQ(TCorvaniteAIMessage::System(u"s").Role, airSystem);
  EXPECT_FALSE(TCorvaniteAIMessage::User(u"u").HasImages());
  // The image part is blank, so HasImages depends on the list having an entry and not on the entry
  // holding data.
  EXPECT_TRUE(TCorvaniteAIMessage::UserWithImages(u"u", {TCorvaniteAIImagePart{}}).HasImages());
  // A new call starts with an empty JSON object as its arguments, so the text parses even if
  // nobody fills it in.
  EXPECT_EQ(TCorvaniteAIToolCall{}.ArgumentsJson, u"{}");
}

TEST(AITypes, RoleWords) {
  EXPECT_EQ(CorvaniteAIRoleToString(airSystem), u"system");
  EXPECT_EQ(CorvaniteAIRoleToString(airUser), u"user");
  EXPECT_EQ(CorvaniteAIRoleToString(airAssistant), u"assistant");
  EXPECT_EQ(CorvaniteAIRoleToString(airTool), u"tool");
  // A value outside the enumeration falls back to "user" and gives neither an error nor an empty
  // word.
  EXPECT_EQ(CorvaniteAIRoleToString(static_cast<TCorvaniteAIRole>(9)), u"user");
}

TEST(AITypes, ResponseEmptyAndTruncated) {
  // Calls is the number of tool calls to create; the last two members are the expected answers.
  struct Case {
    std::u16string Content;
    int Calls;
    std::u16string Finish;
    bool Empty;
    bool Truncated;
  };
  // A response with only white space is empty, but one tool call is enough to make it count as
  // non-empty. The finish reason is compared as a whole word regardless of case: "Length" and
  // "MAX_TOKENS" mean truncated, "lengthy" does not.
  const Case cases[] = {
      {u"", 1, u"stop", false, false},
      {u" \r\n\t ", 0, u"MAX_TOKENS", true, true},
      {u"hi", 0, u"Length", false, true},
      {u"", 0, u"", true, false},
      {u"x", 0, u"lengthy", false, false},
  };
  for (const Case& c : cases) {
    TCorvaniteAIChatResponse response;
    response.Content = c.Content;
    // Default calls are enough here, because the checks depend only on how many there are.
    response.ToolCalls.resize(static_cast<size_t>(c.Calls));
    response.FinishReason = c.Finish;
    EXPECT_EQ(response.IsEmpty(), c.Empty) << U8(c.Content) << " " << U8(c.Finish);
    EXPECT_EQ(response.WasTruncated(), c.Truncated) << U8(c.Finish);
    EXPECT_EQ(response.HasToolCalls(), c.Calls > 0);
  }
}

TEST(AITypes, GuessMimeBytesBeforeName) {
  struct Case {
    const char16_t* Name;
    std::vector<uint8_t> Bytes;
    const char16_t* Mime;
  };
  // The leading bytes win over the name, and the extension is used only when they match nothing. A
  // RIFF file must also say WEBP at offset 8, so the WAVE row falls through to its name.
  // Extensions match in any case, a dot in a folder name does not count, and the last resort is
  // image/png.
  const Case cases[] = {
      {u"a.gif", {0xFF, 0xD8, 0xFF}, u"image/jpeg"},
      {u"a.jpg", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, u"image/png"},
      {u"a.jpg", {0x89, 0x50, 0x4E, 0x47}, u"image/jpeg"},  // PNG needs 8 bytes
      {u"a.png", {'G', 'I', 'F', '8'}, u"image/gif"},
      {u"a.png", {'B', 'M', 0}, u"image/bmp"},
      {u"a.gif", {'B', 'M'}, u"image/gif"},  // sniffing needs 3 bytes
      {u"x", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, u"image/webp"},
      {u"x.bin", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, u"image/png"},
      {u"PHOTO.JPEG", {}, u"image/jpeg"},
      {u"a.Webp", {1, 2, 3}, u"image/webp"},
      {u"a.BMP", {}, u"image/bmp"},
      {u"dir.gif/file", {}, u"image/png"},
      {u"noext", {}, u"image/png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TCorvaniteAIImagePart::GuessMime(c.Name, c.Bytes), c.Mime) << U8(c.Name);
}

TEST(AITypes, ImageFromBytes) {
  // A hundred bytes encode to 136 Base64 characters, long enough to reveal an encoder that wraps
  // at 76.
  const std::vector<uint8_t> bytes(100, 0x41);
  const TCorvaniteAIImagePart part = TCorvaniteAIImagePart::FromBytes(bytes, u"  image/x-test ", u"dir/a.png");
  // The given type is trimmed and then used as it stands, although the file name ends in .png.
  EXPECT_EQ(part.MimeType, u"image/x-test");
  EXPECT_EQ(part.FileName, u"dir/a.png");
  // One line, even past 76 characters, and it decodes back.
  EXPECT_EQ(part.Base64Data.find(u'\n'), std::u16string::npos);
  EXPECT_EQ(Base64Decode(U8(part.Base64Data)), bytes);
  // The prefix up to the comma is 25 characters, so 28 takes in the first three of the data. The
  // byte 0x41 repeated encodes as QUFB, hence QUF.
  EXPECT_EQ(part.DataUrl().substr(0, 28), u"data:image/x-test;base64,QUF");
  // With no type given it is guessed, and the JPEG bytes outrank the .png name.
  EXPECT_EQ(TCorvaniteAIImagePart::FromBytes({0xFF, 0xD8, 0xFF}, u"", u"a.png").MimeType, u"image/jpeg");

  EXPECT_EQ(MessageOf([] { (void)TCorvaniteAIImagePart::FromBytes({}, u"", u""); }), u"Image data is empty");
  // The limit is inclusive: 8388608 bytes is exactly 8 MB and passes, while one byte more is
  // refused. The size in the message is rounded up, so that one byte reads as 9 MB.
  EXPECT_NO_THROW((void)TCorvaniteAIImagePart::FromBytes(std::vector<uint8_t>(8388608, 1), u"", u""));
  EXPECT_EQ(MessageOf([] { (void)TCorvaniteAIImagePart::FromBytes(std::vector<uint8_t>(8388609, 1), u"", u""); }),
            u"Image is too large (9 MB). Max is 8 MB.");
}

// Provides a temporary folder for real image files and removes it, with its contents, after the
// test.
class AIImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    FDir = std::filesystem::temp_directory_path() / ("corvanite-ai-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::u16string Write(const std::string& AName, const std::vector<uint8_t>& ABytes) {
    const std::filesystem::path path = FDir / AName;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ABytes.data()),
                                                static_cast<std::streamsize>(ABytes.size()));
    return U16(path.string());
  }
  static std::u16string NotFound(const std::u16string& APath) {
    std::u16string text(u"Image file not found: ");
    text += APath;
    return text;
  }
  std::filesystem::path FDir;
};

// Checks that FromFile takes the bytes and bare file name of a regular file, and refuses missing
// paths, folders and empty files.
TEST_F(AIImageFile, ReadsRegularFilesOnly) {
  // GIF bytes under a .png name, so the type below can only have come from the content. The six
  // bytes make eight Base64 characters without padding.
  const std::u16string gif = Write("pic.png", {'G', 'I', 'F', '8', '9', 'a'});
  const TCorvaniteAIImagePart part = TCorvaniteAIImagePart::FromFile(gif);
  EXPECT_EQ(part.MimeType, u"image/gif");
  EXPECT_EQ(part.FileName, u"pic.png");
  EXPECT_EQ(part.Base64Data, u"R0lGODlh");

  const std::u16string missing = U16((FDir / "none.png").string());
  EXPECT_EQ(MessageOf([&] { (void)TCorvaniteAIImagePart::FromFile(missing); }), NotFound(missing));
  // The folder does exist, but it is reported in the same words as a missing file.
  const std::u16string folder = U16(FDir.string());
  EXPECT_EQ(MessageOf([&] { (void)TCorvaniteAIImagePart::FromFile(folder); }), NotFound(folder));
  EXPECT_EQ(MessageOf([&] { (void)TCorvaniteAIImagePart::FromFile(Write("empty.png", {})); }), u"Image data is empty");
}

TEST_F(AIImageFile, OversizedFileIsRefusedBeforeReading) {
  // A sparse file: the size is checked, nothing is read.
  const std::filesystem::path path = FDir / "big.png";
  // resize_file needs an existing file, so an empty one is created first and then stretched. One
  // byte over 20 MB is reported as 21 MB, rounded up as for FromBytes.
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, 20u * 1024 * 1024 + 1);
  EXPECT_EQ(MessageOf([&] { (void)TCorvaniteAIImagePart::FromFile(U16(path.string())); }),
            u"Image is too large (21 MB). Max is 8 MB.");
}

}  // namespace
}  // namespace corvanite
