// Connecting, disconnecting, changing the chief password and authorising the close, with
// operators and the chief password in a real database; the dialogs answer from a script.
#include "tests/operators/OperatorsTestDb.h"

#include <deque>

#include "data/operators/MainPassword.h"
#include "data/operators/OperatorSession.h"
#include "data/operators/Operators.h"

namespace {

struct Answer {
  bool ok;
  QString text;
};

class SessionTest : public OperatorsDbTest {
 protected:
  void SetUp() override {
    OperatorsDbTest::SetUp();
    WidenMainPasswordColumn(*tx);
    LoadMainPasswordHash(*tx, chief);
    AddOperator(5, "111");
    AddOperator(8, "222");
    TOperatorPorts p;
    p.AskPassword = [this](QString& text, const QString& prompt) {
      prompts << prompt;
      presets << text;
      if (answers.empty()) return false;
      const Answer a = answers.front();
      answers.pop_front();
      text = a.text;
      return a.ok;
    };
    p.ErrorBox = [this](const QString& t) { boxes << "E:" + t; };
    p.WarningBox = [this](const QString& t) { boxes << "W:" + t; };
    p.InformationBox = [this](const QString& t) { boxes << "I:" + t; };
    p.FindOper = [this](const QString& code) { return FindOper(*tx, code); };
    p.LogUserEvent = [this](int32_t code, int32_t oper) {
      if (!logWorks) return false;
      logged.push_back({code, oper});
      return true;
    };
    p.StoreMainPassword = [this](const QString& hash) {
      if (!storeWorks) throw fb::Error("connection lost");
      StoreMainPassword(*tx, hash);
      return true;
    };
    p.DatabaseConnected = [this] { return dbConnected; };
    p.ApplyMenus = [this](const TUserMenus& m) { statusTexts << m.StatusText; };
    session = std::make_unique<OperatorSession>(p, chief, user, rights);
  }

  void Script(std::initializer_list<Answer> a) { answers.assign(a.begin(), a.end()); }

  TMainPassword chief{settings};
  TUserState user;
  TOperControls rights;
  std::unique_ptr<OperatorSession> session;
  std::deque<Answer> answers;
  QStringList prompts, presets, boxes, statusTexts;
  std::vector<std::pair<int32_t, int32_t>> logged;
  bool logWorks = true, storeWorks = true, dbConnected = true;
};

using Log = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST_F(SessionTest, ConnectAndDisconnectSequences) {
  Script({{true, "111"}});
  session->ItemOperConnectClick();
  EXPECT_EQ(prompts.last(), "Введите код оператора");  // asked in the masked dialog
  EXPECT_EQ(user.UserKind, kUserOperator);
  EXPECT_EQ(user.OperId, 5);
  EXPECT_EQ(statusTexts.last(), "Работает оператор");

  Script({{true, "qxj"}});  // the chief while an operator works
  session->ItemChiefConnectClick();
  EXPECT_EQ(user.UserKind, kUserChief);
  EXPECT_EQ(user.OperId, -1);
  EXPECT_EQ(statusTexts.last(), "Работает НПЦН");

  Script({{true, "222"}});  // an operator while the chief works
  session->ItemOperConnectClick();
  EXPECT_EQ(user.OperId, 8);

  session->ItemUserDisconnectClick();
  EXPECT_EQ(user.UserKind, kUserNobody);
  EXPECT_EQ(user.OperId, 0);
  EXPECT_EQ(statusTexts.last(), "");
  session->ItemUserDisconnectClick();  // nobody: nothing logged
  EXPECT_EQ(logged, (Log{{-3, 5}, {-4, 5}, {-3, -1}, {-4, -1}, {-3, 8}, {-4, 8}}));
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SessionTest, WrongCodesAndFailuresLeaveNobodyConnected) {
  struct Case {
    const char* what;
    bool chief;
    Answer answer;
    bool logWorks;
  };
  const Case cases[] = {
      {"unknown code", false, {true, "999"}, true},
      {"part of a code", false, {true, "11"}, true},
      {"cancelled code", false, {false, "111"}, true},
      {"log write failed", false, {true, "111"}, false},
      {"wrong chief password", true, {true, "QXJ"}, true},
      {"cancelled chief password", true, {false, "qxj"}, true},
      {"chief log write failed", true, {true, "qxj"}, false},
  };
  for (const Case& c : cases) {
    logWorks = true;
    Script({{true, "222"}});
    session->ItemOperConnectClick();  // somebody works before
    ASSERT_EQ(user.OperId, 8);
    logged.clear();
    logWorks = c.logWorks;
    Script({c.answer});
    if (c.chief)
      session->ItemChiefConnectClick();
    else
      session->ItemOperConnectClick();
    EXPECT_EQ(user.UserKind, kUserNobody) << c.what;
    EXPECT_EQ(user.OperId, 0) << c.what;
    EXPECT_EQ(statusTexts.last(), "") << c.what;
    if (c.logWorks) {
      EXPECT_EQ(logged, (Log{{-4, 8}})) << c.what;  // the previous user left
    }
  }
  EXPECT_TRUE(boxes.isEmpty());  // no message for a wrong code or password
}

TEST_F(SessionTest, ChangeMainPasswordPaths) {
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    bool storeWorks;
    QStringList boxes;
    bool changed;
  };
  const QString fail = "W:Не удалось изменить пароль";
  const std::vector<Case> cases = {
      {"wrong old password", {{true, "bad"}}, true, {fail}, false},
      {"old password cancelled", {{false, "qxj"}}, true, {fail}, false},
      {"new password cancelled", {{true, "qxj"}, {false, "n"}}, true, {fail}, false},
      {"repeat cancelled", {{true, "qxj"}, {true, "n"}, {false, "n"}}, true, {fail}, false},
      {"mismatch", {{true, "qxj"}, {true, "new1"}, {true, "new2"}}, true,
       {"E:Введенные пароли не совпадают", fail}, false},
      {"database write failed", {{true, "qxj"}, {true, "n"}, {true, "n"}}, false, {fail}, false},
      {"changed", {{true, "qxj"}, {true, "Нов-1"}, {true, "Нов-1"}}, true, {"I:Пароль был изменен"}, true},
  };
  for (const Case& c : cases) {
    boxes.clear();
    prompts.clear();
    storeWorks = c.storeWorks;
    answers.assign(c.answers.begin(), c.answers.end());
    const QString before = StoredMainPsw();
    EXPECT_EQ(session->ChangeMainPassword(), c.changed) << c.what;
    EXPECT_EQ(boxes, c.boxes) << c.what;
    EXPECT_EQ(StoredMainPsw() != before, c.changed) << c.what;
    EXPECT_EQ(chief.Check("qxj"), !c.changed) << c.what;
  }
  EXPECT_EQ(prompts, QStringList({"Старый пароль", "Новый пароль", "Повтор нового пароля"}));
  EXPECT_TRUE(chief.Check(QStringLiteral("Нов-1")));
  TMainPassword reloaded{settings};  // what the next start finds
  LoadMainPasswordHash(*tx, reloaded);
  EXPECT_TRUE(reloaded.Check(QStringLiteral("Нов-1")));
  EXPECT_FALSE(StoredMainPsw().contains(QStringLiteral("Нов")));

  // The new password may be empty.
  boxes.clear();
  Script({{true, QStringLiteral("Нов-1")}, {true, ""}, {true, ""}});
  EXPECT_TRUE(session->ChangeMainPassword());
  EXPECT_TRUE(chief.Check(""));
}

TEST_F(SessionTest, AuthoriseCloseWithAndWithoutDatabaseForEachUser) {
  struct Case {
    const char* what;
    int userBefore;  // who works when the close is asked
    bool db;
    std::vector<Answer> answers;
    std::optional<int32_t> result;
    QStringList boxes;
  };
  const QString wrong = "E:Введен неверный пароль";
  const std::vector<Case> cases = {
      {"no database, nobody", kUserNobody, false, {}, 0, {}},
      {"no database, chief", kUserChief, false, {}, 0, {}},
      {"chief password", kUserNobody, true, {{true, "qxj"}}, -1, {}},
      {"operator code while the chief works", kUserChief, true, {{true, "222"}}, 8, {}},
      {"chief password while an operator works", kUserOperator, true, {{true, "qxj"}}, -1, {}},
      {"operator's own code", kUserOperator, true, {{true, "111"}}, 5, {}},
      {"wrong password", kUserOperator, true, {{true, "x"}}, std::nullopt, {wrong}},
      {"long wrong password", kUserChief, true, {{true, "qxjqxjqxj"}}, std::nullopt, {wrong}},
      {"cancelled", kUserNobody, true, {{false, "qxj"}}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    session->ItemUserDisconnectClick();
    if (c.userBefore == kUserOperator) {
      Script({{true, "111"}});
      session->ItemOperConnectClick();
    } else if (c.userBefore == kUserChief) {
      Script({{true, "qxj"}});
      session->ItemChiefConnectClick();
    }
    ASSERT_EQ(user.UserKind, c.userBefore) << c.what;
    prompts.clear();
    presets.clear();
    boxes.clear();
    logged.clear();
    dbConnected = c.db;
    answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(session->AuthoriseClose(), c.result) << c.what;
    EXPECT_EQ(boxes, c.boxes) << c.what;
    EXPECT_EQ(prompts, c.db ? QStringList{"Введите пароль"} : QStringList{}) << c.what;
    for (const QString& preset : presets) EXPECT_TRUE(preset.isEmpty()) << c.what;
    EXPECT_TRUE(logged.empty()) << c.what;  // closing does not pass through a disconnect
    dbConnected = true;
  }
}
