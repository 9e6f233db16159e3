#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvanite.UndoManager.h"

using namespace corvanite;

namespace {

// Appends and removes its number on a shared log.
class TLogCommand : public IUndoCommand {
 public:
  TLogCommand(std::vector<int>& ALog, int AId, bool AThrow = false) : FLog(ALog), FId(AId), FThrow(AThrow) {}
  void Execute() override {
    if (FThrow) throw std::runtime_error("fail");
    FLog.push_back(FId);
  }
  void Undo() override {
    if (!FLog.empty() && FLog.back() == FId) FLog.pop_back();
  }
  std::u16string Description() const override { return u"Log"; }

 private:
  std::vector<int>& FLog;
  int FId;
  bool FThrow;
};

struct UndoFixture : ::testing::Test {
  std::vector<int> Log;
  int Events = 0;
  TUndoManager Manager{100};
  void SetUp() override {
    Manager.OnChanged = [this](TObject* ASender) {
      EXPECT_EQ(ASender, &Manager);
      ++Events;
    };
  }
  IUndoCommandPtr Cmd(int AId, bool AThrow = false) { return std::make_shared<TLogCommand>(Log, AId, AThrow); }
};

}  // namespace

TEST_F(UndoFixture, UndoAndRedoWalkTheHistory) {
  Manager.ExecuteCommand(Cmd(1));
  Manager.ExecuteCommand(Cmd(2));
  EXPECT_EQ(Log, (std::vector<int>{1, 2}));
  Manager.Undo();
  EXPECT_EQ(Log, (std::vector<int>{1}));
  EXPECT_TRUE(Manager.CanRedo());
  Manager.Redo();
  EXPECT_EQ(Log, (std::vector<int>{1, 2}));
  EXPECT_FALSE(Manager.CanRedo());
  EXPECT_EQ(Events, 4);
  Manager.Undo();
  Manager.ExecuteCommand(Cmd(3));  // a new command empties the redo stack
  EXPECT_FALSE(Manager.CanRedo());
  EXPECT_EQ(Log, (std::vector<int>{1, 3}));
}

TEST_F(UndoFixture, DepthTrimsTheOldest) {
  for (int i = 1; i <= 101; ++i) Manager.ExecuteCommand(Cmd(i));
  EXPECT_EQ(Manager.UndoCount(), 100u);
  for (int i = 0; i < 100; ++i) Manager.Undo();
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_EQ(Log, (std::vector<int>{1}));  // the first command can no longer be undone
}

TEST_F(UndoFixture, DepthZeroKeepsNothingButStillNotifies) {
  TUndoManager none(0);
  int events = 0;
  none.OnChanged = [&](TObject*) { ++events; };
  none.ExecuteCommand(Cmd(1));
  EXPECT_EQ(Log, (std::vector<int>{1}));
  EXPECT_FALSE(none.CanUndo());
  EXPECT_EQ(events, 1);
  TUndoManager negative(-5);
  EXPECT_EQ(negative.MaxLevels(), 0);
}

TEST_F(UndoFixture, DisabledManagerRunsWithoutRecording) {
  Manager.ExecuteCommand(Cmd(1));
  Events = 0;
  Manager.SetEnabled(false);
  Manager.ExecuteCommand(Cmd(2));
  EXPECT_EQ(Log, (std::vector<int>{1, 2}));
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_EQ(Events, 0);
  Manager.Undo();  // nothing happens while disabled
  EXPECT_EQ(Log, (std::vector<int>{1, 2}));
  Manager.SetEnabled(true);
  EXPECT_TRUE(Manager.CanUndo());
  EXPECT_EQ(Manager.UndoCount(), 1u);
}

TEST_F(UndoFixture, EmptyStacksDoNothing) {
  Manager.Undo();
  Manager.Redo();
  EXPECT_EQ(Events, 0);
  Manager.Clear();
  EXPECT_EQ(Events, 1);
}

TEST_F(UndoFixture, FailingCommandsAreNotRecorded) {
  Manager.ExecuteCommand(Cmd(1));
  Events = 0;
  EXPECT_THROW(Manager.ExecuteCommand(Cmd(2, true)), std::runtime_error);
  EXPECT_EQ(Manager.UndoCount(), 1u);
  EXPECT_EQ(Events, 0);
  Manager.Clear();
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_FALSE(Manager.CanRedo());
}
