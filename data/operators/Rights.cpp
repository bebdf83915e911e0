#include "data/operators/Rights.h"

#include "data/fb/Fb.h"

namespace {
const char* const kCaptions[kRightCount] = {
    "Окно параметров",
    "Порт GSM-модема",
    "Порт приемника",
    "Посылка SMS",
    "Журнал работы пользователей",
    "Редактирование карточки",
    "Удаление карточки",
    "Принять на ПЦН",
    "Снять с ПЦН",
    "Послать сообщение на пейджер",
    "Сбросить состояния объектов",
    "Редактирование списка фирм",
    "Редактирование страниц отображения",
    "Редактирование адресной книги",
    "Операции над многими объектами",
    "Добавить каточку",
    "Установить сотояние карточки",
    "Назначить использование только для SMS",
    "Отменить использование только для SMS",
};

}  // namespace

TOperControls MakeRights() {
  TOperControls r;
  for (int n = 1; n <= kRightCount; ++n) r[n].Caption = RightCaption(n);
  return r;
}

QString RightCaption(int n) {
  if (n < 1 || n > kRightCount) return {};
  return QString::fromUtf8(kCaptions[n - 1]);
}

TRightFlags RightFlags(const TOperControls& rights) {
  TRightFlags f{};
  for (int n = 1; n <= kRightCount; ++n) f[n] = rights[n].Enabled;
  return f;
}

void LoadRights(fb::Transaction& tx, TOperControls& rights) {
  TOperControls loaded = MakeRights();
  fb::Query q(tx, QStringLiteral("select CtrlCode, OperEnabled from OperControls"));
  for (q.Open(); !q.Eof(); q.Next()) {
    const int n = q.Field(QStringLiteral("CTRLCODE")).AsInt();
    if (n < 1 || n > kRightCount) continue;
    loaded[n].Enabled = q.Field(QStringLiteral("OPERENABLED")).AsInt() == 1;
  }
  q.Close();
  rights = loaded;
}

void SaveRights(fb::Transaction& tx, const TOperControls& rights) {
  fb::CommitOrRollback(tx, [&] {
    fb::ExecSql(tx, QStringLiteral("delete from OperControls"));
    fb::Query ins(tx, QStringLiteral(
                          "insert into OperControls (CtrlCode, OperEnabled) values (:Code, :Enabled)"));
    for (int n = 1; n <= kRightCount; ++n) {
      ins.SetInt(QStringLiteral("Code"), n).SetInt(QStringLiteral("Enabled"), rights[n].Enabled ? 1 : 0);
      ins.Execute();
    }
    ins.Close();
  });
}
