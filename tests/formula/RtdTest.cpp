#include "RecalcFixture.h"

#include "Corvanite.Formula.Rtd.h"

namespace corvanite::test {
namespace {

// A server registered in code: answers from a table, counting calls.
class TTableServer : public IRtdServer {
 public:
  std::map<std::u16string, TRtdVariant> Answers;
  int Starts = 0;
  int Connects = 0;
  int* Terminated = nullptr;
  std::vector<int32_t> TopicIds;

  void ServerStart() override { ++Starts; }
  TRtdVariant ConnectData(int32_t ATopicId, const std::vector<std::u16string>& ATopics, bool&) override {
    ++Connects;
    TopicIds.push_back(ATopicId);
    const auto it = Answers.find(ATopics.front());
    if (it == Answers.end()) throw std::runtime_error("no such topic");
    return it->second;
  }
  void ServerTerminate() override {
    if (Terminated) ++*Terminated;
  }
};

class TCountingProvider : public ICorvaniteRtdProvider {
 public:
  std::vector<TCellValue> Answers;  // one per GetValue call; then no value
  int Gets = 0;
  int Subscribes = 0;
  bool GetValue(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&,
                TCellValue& AValue) override {
    if (static_cast<size_t>(Gets) >= Answers.size()) {
      ++Gets;
      return false;
    }
    AValue = Answers[static_cast<size_t>(Gets++)];
    return true;
  }
  void Subscribe(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&) override {
    ++Subscribes;
  }
};

class Rtd : public TRecalcFixture {
 protected:
  void TearDown() override { ClearRtdServerFactories(); }
};

TEST_F(Rtd, ArgumentsAndUnknownServers) {
  EXPECT_EQ(At("A1", "=RTD(\"x\",\"\")"), "#N/A");
  EXPECT_EQ(At("A2", "=RTD(\"  \",\"\",\"t\")"), "#N/A");
  EXPECT_EQ(At("A3", "=RTD(1/0,\"\",\"t\")"), "#DIV/0!");
  EXPECT_EQ(At("A4", "=RTD(\"p\",\"\",\"t\",NA())"), "#N/A");
  // A ProgId nothing registered is a server that cannot be created.
  EXPECT_EQ(At("A5", "=RTD(\"C:/tools/evil.dll\",\"\",\"t\")"), "#N/A");
  EXPECT_EQ(Eval.RtdHub().StartedServerCount(), 0u);
}

TEST_F(Rtd, RegisteredServerIsStartedOnceAndItsAnswersConverted) {
  auto server = std::make_shared<TTableServer>();
  int terminated = 0;
  server->Terminated = &terminated;
  server->Answers[u"n"] = TRtdVariant::FromNumber(42, rvkInteger);
  server->Answers[u"d"] = TRtdVariant::FromNumber(45000.5, rvkDate);
  server->Answers[u"b"] = TRtdVariant::FromBoolean(true);
  server->Answers[u"s"] = TRtdVariant::FromText(u"up");
  server->Answers[u"e"] = TRtdVariant{};
  int created = 0;
  RegisterRtdServerFactory(u" Quotes.Feed ", [&] {
    ++created;
    return server;
  });
  {
    TWorkbook book;
    TFormulaEvaluator eval(&book);
    const auto at = [&](int32_t ARow, const char* AFormula) {
      TCell cell;
      cell.Value = TCellValue::FromFormula(U16(AFormula));
      book.GetSheet(0)->SetCell(TCellAddress::Create(1, ARow), cell);
      return Show(eval.EvaluateCell(0, 1, ARow));
    };
    EXPECT_EQ(at(1, "=RTD(\"quotes.feed\",\"\",\"n\")"), "42");
    EXPECT_EQ(at(2, "=RTD(\"QUOTES.FEED\",\"\",\"d\")"), "45000.5");
    EXPECT_EQ(at(3, "=RTD(\"quotes.feed\",\"\",\"b\")"), "TRUE");
    EXPECT_EQ(at(4, "=RTD(\"quotes.feed\",\"\",\"s\")"), "\"up\"");
    EXPECT_EQ(at(5, "=RTD(\"quotes.feed\",\"\",\"e\")"), "#N/A");
    EXPECT_EQ(at(6, "=RTD(\"quotes.feed\",\"\",\"missing\")"), "#N/A");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(server->Starts, 1);
    EXPECT_EQ(server->TopicIds, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // A topic is read once; later evaluations answer its last value.
    EXPECT_EQ(at(7, "=RTD(\"quotes.feed\",\"\",\"n\")"), "42");
    EXPECT_EQ(server->Connects, 6);
    eval.Reset();  // forgets values, keeps the server and its topic ids
    EXPECT_EQ(at(8, "=RTD(\"quotes.feed\",\"\",\"n\")"), "42");
    EXPECT_EQ(server->TopicIds.back(), 1);
    EXPECT_EQ(terminated, 0);
  }
  EXPECT_EQ(terminated, 1);
}

TEST_F(Rtd, ProviderFirstThenTheLastValue) {
  auto provider = std::make_shared<TCountingProvider>();
  provider->Answers = {TCellValue::FromNumber(5)};
  Book.RtdProvider = provider;
  EXPECT_EQ(At("A1", "=RTD(\"p\",\"s\",\"t\")"), "5");
  EXPECT_EQ(At("A1", "=RTD(\"p\",\"s\",\"t\")"), "5");
  EXPECT_EQ(provider->Subscribes, 1);
  EXPECT_EQ(Eval.RtdHub().Subscribers(TCorvaniteRtdHub::TopicKeyStr(u"p", u"s", {u"t"})).size(), 1u);
  // No provider value and no server: #N/A, and the ProgId is not tried again.
  EXPECT_EQ(At("A2", "=RTD(\"q\",\"s\",\"t\")"), "#N/A");
  int created = 0;
  RegisterRtdServerFactory(u"q", [&] {
    ++created;
    return std::make_shared<TTableServer>();
  });
  EXPECT_EQ(At("A2", "=RTD(\"q\",\"s\",\"t\")"), "#N/A");
  EXPECT_EQ(created, 0);
  Eval.Reset();
  EXPECT_EQ(At("A2", "=RTD(\"q\",\"s\",\"t\")"), "#N/A");
  EXPECT_EQ(created, 1);
}

TEST_F(Rtd, TopicUpdatesRecomputeTheSubscribedCellsAndTheirDependents) {
  auto provider = std::make_shared<TCountingProvider>();
  provider->Answers = {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3),
                       TCellValue::FromNumber(4)};
  Book.RtdProvider = provider;
  SetFormula("A1", "=RTD(\"p\",\"s\",\"A\",\"B\")");
  SetFormula("A2", "=RTD(\"p\",\"s\",\"A\",\"B\")");
  SetFormula("B1", "=A1*10");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("A1"), "1");
  EXPECT_EQ(Cached("A2"), "2");
  EXPECT_EQ(Cached("B1"), "10");
  Eval.NotifyRtdUpdate(u"p", u"s", {u"B", u"A"});  // another topic
  EXPECT_EQ(provider->Gets, 2);
  Eval.NotifyRtdUpdate(u"p", u"s", {u"A", u"B"});
  EXPECT_EQ(Cached("A1"), "3");
  EXPECT_EQ(Cached("A2"), "4");
  EXPECT_EQ(Cached("B1"), "30");
  Eval.NotifyRtdUpdateAll();  // no new values: the last one stays
  EXPECT_EQ(Cached("A1"), "4");
  EXPECT_EQ(Cached("B1"), "40");
}

}  // namespace
}  // namespace corvanite::test
