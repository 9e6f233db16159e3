/*
 * Checks the chat transcript, its items, the colour theme and the Markdown parser through their
 * public calls, without drawing anything. The transcript tests hook a counter to the change
 * callback, so they verify how often a change is reported as well as what the items hold
 * afterwards. Most of the other tests are tables of inputs and expected results run through one
 * loop, and a new case is usually just a new row. The Markdown tests call the same parse function
 * and compare lines and styled runs. The tests share no state: each builds its own objects, so
 * they can run in any order.
 */
#include "Corvanite.AI.Chat.Markdown.h"
#include "Corvanite.AI.Chat.Model.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvanite {
namespace {

// Every call carries the same arguments, so a test can check that they reach the transcript item
// without passing them in. An empty id stands for a call that has none and must be matched by
// name.
TCorvaniteAIToolCall ChatCall(std::u16string_view AId, std::u16string_view AName) {
  TCorvaniteAIToolCall call;
  call.Id = AId;
  call.Name = AName;
  call.ArgumentsJson = u"{\"a\":1}";
  return call;
}

// Counts change notifications and remembers who sent the last one. The handler captures this
// counter by address, so the counter must stay in place while the transcript can still report
// changes. Tests set Count back to zero to measure a single step.
struct TChatChangeCounter {
  int Count = 0;
  TCorvaniteAIChatTranscript* Sender = nullptr;
  void Attach(TCorvaniteAIChatTranscript& ATranscript) {
    ATranscript.OnChanged = [this](TCorvaniteAIChatTranscript* ASender) {
      ++Count;
      Sender = ASender;
    };
  }
};

TEST(AIChatTranscript, AddsKeepTheirPointersAndABadIndexIsOutOfRange) {
  TCorvaniteAIChatTranscript transcript;
  TChatChangeCounter changes;
  changes.Attach(transcript);
  TCorvaniteAIChatItem* system = transcript.AddSystem(u"s");
  TCorvaniteAIChatItem* user = transcript.AddUser(u"u");
  TCorvaniteAIChatItem* assistant = transcript.AddAssistant(u"a");
  TCorvaniteAIChatItem* error = transcript.AddError(u"e");
  EXPECT_EQ(changes.Count, 4);
  EXPECT_EQ(changes.Sender, &transcript);
  ASSERT_EQ(transcript.Count(), 4);
  // Later appends do not move earlier items.
  for (int i = 0; i < 100; ++i) (void)transcript.AddUser(u"more");
  EXPECT_EQ(transcript.Items(0), system);
  EXPECT_EQ(transcript.Items(1), user);
  EXPECT_EQ(transcript.Items(2), assistant);
  EXPECT_EQ(transcript.Items(3), error);
  const std::pair<TCorvaniteAIChatItem*, TCorvaniteAIChatItemKind> kinds[] = {
      {system, cikSystem}, {user, cikUser}, {assistant, cikAssistant}, {error, cikError}};
  for (const auto& [item, kind] : kinds) EXPECT_EQ(item->GetKind(), kind);
  EXPECT_EQ(assistant->GetText(), u"a");
  EXPECT_THROW((void)transcript.Items(-1), std::out_of_range);
  // The transcript holds 4 + 100 = 104 items here, so 103 is the last valid index and 104 is the
  // first one past the end.
  EXPECT_THROW((void)transcript.Items(104), std::out_of_range);
  transcript.Clear();
  EXPECT_EQ(transcript.Count(), 0);
  // Clear reports one change however many items it drops: 4 + 100 adds + 1 = 105.
  EXPECT_EQ(changes.Count, 105);
  EXPECT_THROW((void)transcript.Items(0), std::out_of_range);
}

TEST(AIChatTranscript, StatusIsClampedUpdatedInPlaceAndClearedOnlyAtTheEnd) {
  TCorvaniteAIChatTranscript transcript;
  TChatChangeCounter changes;
  changes.Attach(transcript);
  // A percentage above the range is stored as 100; the -5 in the next call becomes 0.
  TCorvaniteAIChatItem* status = transcript.SetStatus(u"Thinking", 150, false);
  EXPECT_EQ(status->GetKind(), cikStatus);
  EXPECT_EQ(status->GetProgressPercent(), 100);
  // The status is still the last item, so the second call rewrites it and returns the same pointer
  // instead of appending. It still reports a change, which makes two in all.
  EXPECT_EQ(transcript.SetStatus(u"Running", -5, true), status);
  EXPECT_EQ(transcript.Count(), 1);
  EXPECT_EQ(status->GetText(), u"Running");
  EXPECT_EQ(status->GetProgressPercent(), 0);
  EXPECT_TRUE(status->GetProgressIndeterminate());
  EXPECT_EQ(changes.Count, 2);

  (void)transcript.AddAssistant(u"later");
  changes.Count = 0;
  transcript.ClearStatus();  // the status is no longer last
  EXPECT_EQ(transcript.Count(), 2);
  // A ClearStatus that removes nothing must stay silent as well; the older status remains at index
  // 0.
  EXPECT_EQ(changes.Count, 0);
  // A status after the assistant item is a new one, which ClearStatus removes.
  TCorvaniteAIChatItem* second = transcript.SetStatus(u"Again", 40, false);
  EXPECT_EQ(transcript.Count(), 3);
  EXPECT_EQ(second->GetProgressPercent(), 40);
  transcript.ClearStatus();
  EXPECT_EQ(transcript.Count(), 2);
  EXPECT_EQ(transcript.Items(1)->GetKind(), cikAssistant);
  // One change for appending the new status and one for removing it. The second pointer must not
  // be used after the removal.
  EXPECT_EQ(changes.Count, 2);
}

TEST(AIChatTranscript, CompleteToolFindsTheRunningItemOrAppendsOne) {
  TCorvaniteAIChatTranscript transcript;
  TChatChangeCounter changes;
  changes.Attach(transcript);
  // Never started: appended and completed, two changes.
  transcript.CompleteTool(ChatCall(u"c9", u"get_range"), u"OK");
  ASSERT_EQ(transcript.Count(), 1);
  // Appending the missing item reports one change and completing it reports another. An item that
  // is already running needs only the completing step, as the count of 1 further down shows.
  EXPECT_EQ(changes.Count, 2);
  const TCorvaniteAIChatItem& lone = *transcript.Items(0);
  EXPECT_EQ(lone.GetToolName(), u"get_range");
  EXPECT_EQ(lone.GetToolCallId(), u"c9");
  EXPECT_EQ(lone.GetArgumentsJson(), u"{\"a\":1}");
  EXPECT_EQ(lone.GetResultText(), u"OK");
  EXPECT_EQ(lone.GetToolState(), ctsDone);
  EXPECT_FALSE(lone.GetExpanded());

  // Two running items of one name without ids: the later completes first.
  TCorvaniteAIChatItem* first = transcript.AddToolStart(ChatCall(u"", u"set_cells"));
  // Both items have the same name and no id, so only their position tells them apart. The search
  // takes the most recent running one, and a finished item no longer matches, which is why the
  // second completion reaches the first item.
  TCorvaniteAIChatItem* later = transcript.AddToolStart(ChatCall(u"", u"set_cells"));
  EXPECT_EQ(first->GetToolState(), ctsRunning);
  changes.Count = 0;
  // The name is in capitals on purpose: names compare without case too.
  transcript.CompleteTool(ChatCall(u"", u"SET_CELLS"), u"done");
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(later->GetToolState(), ctsDone);
  EXPECT_EQ(first->GetToolState(), ctsRunning);
  transcript.CompleteTool(ChatCall(u"", u"set_cells"), u"done");
  EXPECT_EQ(first->GetToolState(), ctsDone);
  EXPECT_EQ(transcript.Count(), 3);

  // A call id decides over the name; ids compare without case.
  TCorvaniteAIChatItem* byId = transcript.AddToolStart(ChatCall(u"Call-1", u"a"));
  (void)transcript.AddToolStart(ChatCall(u"call-2", u"a"));
  EXPECT_EQ(transcript.FindRunningTool(u"CALL-1", u"zzz"), byId);
  // Both running items are named "a", yet an id that matches neither gives null. The name is not a
  // fallback once an id is given.
  EXPECT_EQ(transcript.FindRunningTool(u"call-3", u"a"), nullptr);
}

// The state is derived from the start of the result text, without regard to case. "Error:" means
// failed, and the longer "Error: tool rejected" means denied, so the longer prefix has to be
// tested first. The colon matters: "Errors: none" counts as done, as does an empty result.
TEST(AIChatTranscript, ToolStateFollowsTheResult) {
  const std::pair<std::u16string_view, TCorvaniteAIChatToolState> cases[] = {
      {u"Error: tool rejected by host", ctsDenied},
      {u"error: TOOL REJECTED", ctsDenied},
      {u"Error: range too large", ctsFailed},
      {u"ERROR:x", ctsFailed},
      {u"OK", ctsDone},
      {u"Errors: none", ctsDone},
      {u"", ctsDone},
  };
  for (const auto& [result, state] : cases) {
    TCorvaniteAIChatTranscript transcript;
    TCorvaniteAIChatItem* item = transcript.AddToolStart(ChatCall(u"c", u"t"));
    transcript.CompleteTool(ChatCall(u"c", u"t"), result);
    // The result is narrowed one code unit at a time for the failure message, which stays readable
    // only while the cases are plain ASCII.
    EXPECT_EQ(item->GetToolState(), state) << std::string(result.begin(), result.end());
  }
}

TEST(AIChatTranscript, EveryPropertyWriteRaisesTheRevision) {
  TCorvaniteAIChatItem item;
  TCorvaniteAIChatItem other;
  // Two untouched items already differ, so a revision also tells items apart and cannot simply
  // start from the same number in each.
  EXPECT_NE(item.Revision(), other.Revision());
  const std::function<void(TCorvaniteAIChatItem&)> writes[] = {
      [](TCorvaniteAIChatItem& i) { i.SetKind(cikTool); },
      [](TCorvaniteAIChatItem& i) { i.SetText(u"t"); },
      [](TCorvaniteAIChatItem& i) { i.SetToolName(u"n"); },
      [](TCorvaniteAIChatItem& i) { i.SetToolCallId(u"c"); },
      [](TCorvaniteAIChatItem& i) { i.SetArgumentsJson(u"{}"); },
      [](TCorvaniteAIChatItem& i) { i.SetResultText(u"r"); },
      [](TCorvaniteAIChatItem& i) { i.SetToolState(ctsFailed); },
      [](TCorvaniteAIChatItem& i) { i.SetExpanded(true); },
      [](TCorvaniteAIChatItem& i) { i.SetProgressPercent(5); },
      [](TCorvaniteAIChatItem& i) { i.SetProgressIndeterminate(true); },
      // Writing the value it already holds counts too.
      [](TCorvaniteAIChatItem& i) { i.SetExpanded(true); },
  };
  // The writes run in order on one item. The last one therefore sets Expanded to the true it
  // already holds, and the revision must still rise.
  for (const auto& write : writes) {
    const uint64_t before = item.Revision();
    write(item);
    EXPECT_GT(item.Revision(), before);
  }
  // The status update changes the revision the view keys its layout by.
  TCorvaniteAIChatTranscript transcript;
  TCorvaniteAIChatItem* status = transcript.SetStatus(u"a", 1, false);
  const uint64_t before = status->Revision();
  (void)transcript.SetStatus(u"a", 1, false);
  // Text, percentage and flag are the same as before, so only the write itself can have raised the
  // revision.
  EXPECT_GT(status->Revision(), before);
}

TEST(AIChatTheme, PalettesAsTabled) {
  struct TPalette {
    void (TCorvaniteAIChatTheme::*Apply)();
    uint32_t Values[10];
  };
  // Background, you, agent, tool, system, error, body, code, card, card border.
  const TPalette palettes[] = {
      {&TCorvaniteAIChatTheme::ApplyExcelLight,
       {0xF7F8FA, 0xB87928, 0x3D8F28, 0x666666, 0x787878, 0x2828C8, 0x222222, 0x333A40, 0xFFFFFF, 0xD5DAE0}},
      {&TCorvaniteAIChatTheme::ApplyExcelDark,
       {0x1A1A1A, 0xD08050, 0xA0C040, 0x909090, 0xA0A0A0, 0x4040FF, 0xD0D0D0, 0xC0C0C0, 0x2A2A2A, 0x404040}},
      {&TCorvaniteAIChatTheme::ApplyExcelDarkGray,
       {0x444444, 0xD0C0A0, 0xA0C890, 0xB0B0B0, 0xC0C0C0, 0x6060FF, 0xF0F0F0, 0xE8E8E8, 0x505050, 0x686868}},
      {&TCorvaniteAIChatTheme::ApplyCorvaniteBrand,
       {0xF0F2F4, 0x787888, 0x606068, 0x808080, 0x989898, 0x4040C0, 0x383838, 0x484850, 0xFAFAFA, 0xC8C8C8}},
  };
  // Each theme starts from the dark palette with odd fonts, so a palette method that forgets a
  // field leaves a wrong value behind and fails. Fonts are the same for all four palettes.
  for (const TPalette& palette : palettes) {
    TCorvaniteAIChatTheme theme;
    theme.ApplyExcelDark();
    theme.UiFontName = u"x";
    theme.UiFontSize = 20;
    theme.CodeFontName = u"y";
    theme.CodeFontSize = 1;
    (theme.*palette.Apply)();
    // The order must match the columns of Values, since the two arrays are compared by index.
    const uint32_t got[10] = {theme.Background, theme.RoleYou,    theme.RoleAgent, theme.RoleTool,
                              theme.RoleSystem, theme.RoleError,  theme.Body,      theme.Code,
                              theme.CardBackground, theme.CardBorder};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], palette.Values[i]) << "field " << i;
    EXPECT_EQ(theme.UiFontName, u"Segoe UI");
    EXPECT_EQ(theme.UiFontSize, 9.0f);
    EXPECT_EQ(theme.CodeFontName, u"Consolas");
    EXPECT_EQ(theme.CodeFontSize, 8.0f);
  }
  // A new theme is the light one; the low byte is red (RGB 250, 248, 247).
  const TCorvaniteAIChatTheme fresh;
  // The default background is 0xF7F8FA: masking the low byte gives 0xFA = 250, and shifting by 8
  // and 16 gives 0xF8 = 248 and 0xF7 = 247.
  EXPECT_EQ(fresh.Background & 0xFF, 250u);
  EXPECT_EQ((fresh.Background >> 8) & 0xFF, 248u);
  EXPECT_EQ((fresh.Background >> 16) & 0xFF, 247u);
}

struct TChatRunCase {
  std::u16string_view Text;
  TCorvaniteMDStyle Style;
};

// Compares a line's runs in order, both text and style. The size check comes first because the
// loop indexes Runs by the expected count. A failed ASSERT leaves only this helper, so the calling
// test carries on with its next check.
void ExpectChatRuns(const TCorvaniteMDLine& ALine, std::initializer_list<TChatRunCase> ARuns) {
  ASSERT_EQ(ALine.Runs.size(), ARuns.size());
  size_t i = 0;
  for (const TChatRunCase& run : ARuns) {
    EXPECT_TRUE(ALine.Runs[i].Text == run.Text) << "run " << i;
    EXPECT_EQ(ALine.Runs[i].Style, run.Style) << "run " << i;
    ++i;
  }
}

TEST(AIChatMarkdown, SpansGiveStyledRuns) {
  struct TCase {
    std::u16string_view Text;
    // The lists refer to arrays that live as long as the cases table in this test. A case copied
    // out of the test would be left with a dangling list.
    std::initializer_list<TChatRunCase> Runs;
  };
  // Each marker ends the current run, even if the style stays the same: "**a *b* c**" gives three
  // bold runs, not one. Runs without text are dropped, so "***" leaves none. Code outranks bold,
  // which is why "b*c" is still code after the double asterisk. Three hashes are not a heading and
  // stay in the text.
  const TCase cases[] = {
      {u"**Total** 3 `B2` *x*",
       {{u"Total", mdsBold}, {u" 3 ", mdsNormal}, {u"B2", mdsCode}, {u" ", mdsNormal}, {u"x", mdsItalic}}},
      // Bold wins over italic.
      {u"**a *b* c**", {{u"a ", mdsBold}, {u"b", mdsBold}, {u" c", mdsBold}}},
      // Double asterisks flip bold inside code too and vanish; a single one stays.
      {u"`a**b*c`", {{u"a", mdsCode}, {u"b*c", mdsCode}}},
      // Unclosed markers run to the end of the line.
      {u"x `open", {{u"x ", mdsNormal}, {u"open", mdsCode}}},
      {u"*it", {{u"it", mdsItalic}}},
      {u"***", {}},  // markers only: no run at all
      {u"### Deep", {{u"### Deep", mdsNormal}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    const std::vector<TCorvaniteMDLine> lines = CorvaniteAIParseMarkdown(c.Text);
    // One line of content plus the empty line that follows it.
    ASSERT_EQ(lines.size(), 2u);
    ExpectChatRuns(lines[0], c.Runs);
    EXPECT_FALSE(lines[0].IsBullet);
    EXPECT_FALSE(lines[0].IsHeading);
    EXPECT_TRUE(lines[1].Runs.empty());
  }
}

TEST(AIChatMarkdown, BulletAndHeadingLines) {
  struct TCase {
    std::u16string_view Text;
    bool Bullet, Heading;
    std::initializer_list<TChatRunCase> Runs;
  };
  // A bullet needs a space after its marker, so "-a" is ordinary text. Once a bullet is found the
  // rest is not tested for a heading, and "##" stays as text. Inside a heading, bold and italic
  // markers are removed and still split the runs, but the style stays heading; only code keeps its
  // own.
  const TCase cases[] = {
      {u"- a", true, false, {{u"a", mdsNormal}}},
      {u"* **b**", true, false, {{u"b", mdsBold}}},
      {u"-a", false, false, {{u"-a", mdsNormal}}},
      {u"## T `x`", false, true, {{u"T ", mdsHeading}, {u"x", mdsCode}}},
      {u"# **H** *i*", false, true, {{u"H", mdsHeading}, {u" ", mdsHeading}, {u"i", mdsHeading}}},
      {u"- ## not a heading", true, false, {{u"## not a heading", mdsNormal}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    const std::vector<TCorvaniteMDLine> lines = CorvaniteAIParseMarkdown(c.Text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].IsBullet, c.Bullet);
    EXPECT_EQ(lines[0].IsHeading, c.Heading);
    ExpectChatRuns(lines[0], c.Runs);
  }
}

TEST(AIChatMarkdown, EveryLineIsFollowedByAnEmptyOne) {
  struct TCase {
    std::u16string_view Text;
    std::vector<std::u16string_view> Lines;  // the text of each line's single run, "" for none
  };
  // A CR LF pair is one break, and a lone CR or LF is one too. Thus "a\r\r\nb" has two breaks and
  // three lines, "a", "" and "b", which make six with the empty ones. A break at the very end
  // starts no further line, and empty input gives no lines at all.
  const TCase cases[] = {
      {u"", {}},
      {u"Hello", {u"Hello", u""}},
      {u"Hello\r\nWorld", {u"Hello", u"", u"World", u""}},
      {u"a\nb\rc", {u"a", u"", u"b", u"", u"c", u""}},
      {u"a\r\n", {u"a", u""}},
      {u"a\n\n", {u"a", u"", u"", u""}},
      {u"\n", {u"", u""}},
      {u"a\r\r\nb", {u"a", u"", u"", u"", u"b", u""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    const std::vector<TCorvaniteMDLine> lines = CorvaniteAIParseMarkdown(c.Text);
    ASSERT_EQ(lines.size(), c.Lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // An empty line has no runs, rather than one run with empty text.
      if (c.Lines[i].empty()) {
        EXPECT_TRUE(lines[i].Runs.empty()) << i;
      } else {
        ASSERT_EQ(lines[i].Runs.size(), 1u) << i;
        EXPECT_TRUE(lines[i].Runs[0].Text == c.Lines[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace corvanite
