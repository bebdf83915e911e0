#include "data/import/DataImport.h"

#include <QHash>

#include "data/fb/Fb.h"

namespace {

// How a source column's value is handed to the insert, from the engine's type of the column.
enum class Kind { Int, Float, Time, Blob, Text };

QHash<QString, Kind> columnKinds(fb::Transaction& tx, const QString& table) {
  QHash<QString, Kind> kinds;
  fb::Query q(tx, QStringLiteral("select rf.rdb$field_name, f.rdb$field_type, f.rdb$field_scale "
                                 "from rdb$relation_fields rf join rdb$fields f "
                                 "on f.rdb$field_name = rf.rdb$field_source "
                                 "where rf.rdb$relation_name = :t"));
  q.SetString(QStringLiteral("t"), table.toUpper());
  for (q.Open(); !q.Eof(); q.Next()) {
    const int type = q.Field(1).AsInt();
    const int scale = q.Field(2).AsInt();
    Kind k = Kind::Text;
    switch (type) {
      case 7: case 8: case 16: k = scale < 0 ? Kind::Float : Kind::Int; break;  // smallint, integer, int64
      case 10: case 11: case 27: k = Kind::Float; break;
      case 12: case 13: case 35: k = Kind::Time; break;  // date, time, timestamp
      case 261: k = Kind::Blob; break;
      default: k = Kind::Text; break;
    }
    kinds.insert(q.Field(0).AsString().trimmed().toUpper(), k);
  }
  return kinds;
}

void copyValue(const fb::Field& f, Kind kind, fb::Query& ins, const QString& param) {
  if (f.IsNull()) {
    ins.SetNull(param);
    return;
  }
  switch (kind) {
    case Kind::Int: ins.SetInt(param, f.AsInt64()); break;
    case Kind::Float: ins.SetDouble(param, f.AsDouble()); break;
    case Kind::Time: ins.SetDateTime(param, f.AsDateTime()); break;
    case Kind::Blob: ins.SetBlob(param, f.AsBytes()); break;
    case Kind::Text: ins.SetString(param, f.AsString()); break;
  }
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

bool TImportResult::Complete() const {
  if (!OpenError.isEmpty()) return false;
  for (const TImportStep& s : Steps)
    if (!s.Error.isEmpty() || s.Failed > 0) return false;
  return true;
}

QString TImportResult::Summary() const {
  if (!OpenError.isEmpty()) return OpenError;
  QStringList lines;
  for (const TImportStep& s : Steps) {
    if (!s.Error.isEmpty())
      lines << s.Error;
    else
      lines << QStringLiteral("%1: перенесено строк %2, не перенесено %3").arg(s.Caption).arg(s.Copied).arg(s.Failed);
  }
  lines << (Complete() ? TDataImport::DoneText()
                       : QStringLiteral("Импорт завершен с ошибками. Для работы с новыми данными следует "
                                        "перезапустить программу."));
  return lines.join(u'\n');
}

TDataImport::TDataImport(TOptions options, TProgress progress)
    : options_(std::move(options)), progress_(std::move(progress)) {}

int TDataImport::NewKey(fb::Transaction& tx) {
  fb::Query q(tx, QStringLiteral("select * from GetKeyValue"));
  q.Open();
  if (q.Eof()) throw fb::Error(QStringLiteral("GetKeyValue returned no row"));
  return q.Field(0).AsInt();
}

TImportResult TDataImport::Run() {
  result_ = TImportResult{};
  objectsWithoutId_ = false;
  newIdByCode_.clear();
  skippedObjects_.clear();
  largestKey_ = 0;
  fb::Database source, dest;
  source.SetName(options_.Source);
  source.SetCredentials(options_.User, options_.Password);
  dest.SetName(options_.Destination);
  dest.SetCredentials(options_.User, options_.Password);
  try {
    if (options_.Source.trimmed().isEmpty()) throw fb::Error(QStringLiteral("не задан файл базы данных-источника"));
    source.Open();
    dest.Open();
  } catch (const std::exception& e) {
    result_.OpenError = QStringLiteral("Не удается открыть базу данных ") + options_.Source + QStringLiteral(": ") +
                        errorText(e);
    return result_;
  }
  source_ = &source;
  dest_ = &dest;

  const QString objects = QStringLiteral("Объекты");
  const QString groups = QStringLiteral("Группы событий");
  const QString book = QStringLiteral("Адресная книга");
  Copy(TCopy::Make("VPAGES", "select * from vpages",
        "insert into vpages (id,caption,IsActive) values(:id,:caption,:IsActive)",
        QStringLiteral("Страницы отображения"), {}, {}, false, true));
  Copy(TCopy::Make("MSGGROUP", "select * from MsgGroup", "insert into MsgGroup (Id, Name) values (:Id, :Name)", groups));
  Copy(TCopy::Make("MSGGROUPITEMS", "select * from MsgGroupItems",
        "insert into MsgGroupItems (MsgId, GroupId) values (:MsgId, :GroupId)", groups));
  Copy(TCopy::Make("ADDRDICT", "select * from AddrDict",
        "insert into AddrDict (Id, Name, SMSAddr, PagerAddr) values (:Id, :Name, :SMSAddr, :PagerAddr)", book));
  Copy(TCopy::Make("ADDRGROUP", "select * from AddrGroup", "insert into AddrGroup (GroupId, Name) values (:GroupId, :Name)",
        book));
  Copy(TCopy::Make("ADDRGRMEMBERS", "select * from AddrGrMembers",
        "insert into AddrGrMembers (GrId, AddrId) values (:GrId, :AddrId)", book));
  Copy(TCopy::Make("FIRMS", "select id,name,address,inn from firms",
        "insert into firms (id,name,address,inn) values(:id,:name,:address,:inn)", QStringLiteral("Фирмы")));
  Copy(TCopy::Make("OPERATORS", "select id,pswcode,surname,name,lastname,passport from operators",
        "insert into operators(id,pswcode,surname,name,lastname,passport) "
        "values(:id,:pswcode,:surname,:name,:lastname,:passport)",
        QStringLiteral("Операторы")));
  Copy(TCopy::Make("OBJECTS", "Select * from objects ",
        "insert into objects (id, CODE, StartCode, NAME, STATUS, TIMEOUT, ADDRESS, MAINWAY, FIRM_ID,ROOTCODE, MOL, "
        "SMSS, NOTES, GRAPHICPLAN, VPageId, zentar_phone, pager_num, e_mail_addr,graphtype)  values (:id, :CODE, "
        ":StartCode, :NAME, :STATUS, :TIMEOUT, :ADDRESS, :MAINWAY, :FIRM_ID, :ROOTCODE, :MOL, :SMSS, :NOTES, "
        ":GRAPHICPLAN, :VPageId, :zentar_phone, :pager_num, :e_mail_addr,:graphtype)",
        objects, QStringLiteral("Id"), {}, true));
  Copy(TCopy::Make("ZONES", "Select * from zones ",
        "insert into zones (id, object_id, name, zoneactive, Lock, Unlock, Notes)  values (:id, :object_id, :name, "
        ":zoneactive, :Lock, :Unlock, :Notes)",
        objects, {}, QStringLiteral("Object_Id")));
  Copy(TCopy::Make("ROLESMS", "select * from RoleSMS",
        "insert into RoleSMS(ObjId,Phone,MsgGroup, Id) values (:ObjId,:Phone,:MsgGroup, :Id)", objects,
        QStringLiteral("Id"), QStringLiteral("ObjId")));
  Copy(TCopy::Make("OPENINGS", "Select * from Openings ",
        "insert into openings (day_of_week, object_id, since, till)  values (:day_of_week, :object_id, :since, "
        ":till)",
        QStringLiteral("График открытий"), {}, QStringLiteral("Object_Id")));
  if (options_.ImportLog)
    Copy(TCopy::Make("OBJECTLOG", "select MsgDate, Object_Id, Msg_Id, Oper_Id from ObjectLog",
          "insert into ObjectLog(MsgDate, Object_Id, Msg_Id, Oper_Id) values (:MsgDate, :Object_Id, :Msg_Id, "
          ":Oper_Id)",
          QStringLiteral("Журнал")));
  CatchUpKeys(QStringLiteral("Служебная информация"));
  source_ = dest_ = nullptr;
  source.Close();
  dest.Close();
  if (progress_) progress_(QString(), 0);
  return result_;
}

void TDataImport::Copy(const TCopy& c) {
  TImportStep step;
  step.Caption = c.Caption;
  if (progress_) progress_(c.Caption, 0);
  fb::Transaction stx(*source_, fb::TxMode::ReadCommitted);
  fb::Transaction dtx(*dest_, fb::TxMode::ReadCommitted);
  try {
    const QHash<QString, Kind> kinds = columnKinds(stx, c.Table);
    fb::Query src(stx, c.Select);
    fb::Query ins(dtx, c.Insert);
    QHash<QString, QString> paramByUpper;
    for (const QString& p : ins.ParamNames()) paramByUpper.insert(p.toUpper(), p);
    src.Open();
    if (c.Objects) objectsWithoutId_ = !src.HasField(QStringLiteral("ID"));
    const bool newKey = !c.KeyColumn.isEmpty() && !src.HasField(c.KeyColumn);
    const QString refUpper = c.RefColumn.toUpper();
    for (; !src.Eof(); src.Next()) {
      int64_t sourceId = 0, code = 0;
      bool leftOut = false;
      try {
        if (c.Pages) ins.SetInt(QStringLiteral("IsActive"), 1);
        for (int i = 0; i < src.FieldCount(); ++i) {
          const QString name = src.FieldName(i).toUpper();
          const auto p = paramByUpper.constFind(name);
          if (p == paramByUpper.constEnd()) continue;
          copyValue(src.Field(i), kinds.value(name, Kind::Text), ins, *p);
        }
        if (c.Objects) {
          code = src.Field(QStringLiteral("CODE")).AsInt64();
          if (!objectsWithoutId_) sourceId = src.Field(QStringLiteral("ID")).AsInt64();
        }
        if (!c.RefColumn.isEmpty() && paramByUpper.contains(refUpper) && src.HasField(c.RefColumn)) {
          const fb::Field ref = src.Field(c.RefColumn);
          const int64_t value = ref.AsInt64();
          if (objectsWithoutId_) {
            // The source refers to objects by code: the object's new key, or left out.
            const auto it = newIdByCode_.find(value);
            if (ref.IsNull() || it == newIdByCode_.end())
              leftOut = true;
            else
              ins.SetInt(paramByUpper.value(refUpper), it->second);
          } else if (skippedObjects_.count(value)) {
            leftOut = true;  // its object was not copied: the id may belong to another object here
          }
        }
        if (newKey || (c.Objects && objectsWithoutId_)) {
          const int key = NewKey(dtx);
          ins.SetInt(paramByUpper.value(c.KeyColumn.toUpper()), key);
          sourceId = key;
        }
        if (leftOut) {
          ++step.Failed;
          continue;
        }
        ins.Execute();
        ++step.Copied;
        if (c.Objects && objectsWithoutId_) newIdByCode_.emplace(code, int32_t(sourceId));
        if (paramByUpper.contains(QStringLiteral("ID")) && src.HasField(QStringLiteral("ID")))
          largestKey_ = std::max<int64_t>(largestKey_, src.Field(QStringLiteral("ID")).AsInt64());
        if (c.Table == QStringLiteral("ADDRGROUP") && src.HasField(QStringLiteral("GROUPID")))
          largestKey_ = std::max<int64_t>(largestKey_, src.Field(QStringLiteral("GROUPID")).AsInt64());
        if (c.Objects) largestKey_ = std::max<int64_t>(largestKey_, sourceId);
      } catch (const std::exception&) {
        // A row the destination refuses (existing key, constraint, over-long text) is skipped.
        ++step.Failed;
        if (c.Objects && !objectsWithoutId_) skippedObjects_.insert(sourceId);
      }
      if (progress_ && (step.Copied + step.Failed) % 200 == 0) progress_(c.Caption, step.Copied);
    }
    src.Close();
    dtx.Commit();
    stx.Commit();
  } catch (const std::exception& e) {
    dtx.Rollback();
    stx.Rollback();
    step.Error = QStringLiteral("Не удается перенести ") + c.Caption + QStringLiteral(": ") + errorText(e);
    step.Copied = 0;
  }
  if (progress_) progress_(c.Caption, step.Copied);
  result_.Steps.push_back(step);
}

void TDataImport::CatchUpKeys(const QString& caption) {
  TImportStep step;
  step.Caption = caption;
  if (progress_) progress_(caption, 0);
  int64_t sourceKey = 0;
  {
    fb::Transaction stx(*source_, fb::TxMode::ReadCommitted);
    try {
      fb::Query q(stx, QStringLiteral("select * from GetKeyValue"));
      q.Open();
      if (!q.Eof()) sourceKey = q.Field(0).AsInt64();
      q.Close();
      stx.Commit();
    } catch (const std::exception&) {
      stx.Rollback();
      sourceKey = 0;
    }
  }
  // Keys made later here must not meet imported ones, however large those are.
  const int64_t target = std::max(sourceKey, largestKey_);
  fb::Transaction dtx(*dest_, fb::TxMode::ReadCommitted);
  try {
    fb::Query cur(dtx, QStringLiteral("select gen_id(GEN_KEY, 0) from rdb$database"));
    cur.Open();
    const int64_t current = cur.Field(0).AsInt64();
    cur.Close();
    if (current < target) {
      fb::Query step2(dtx, QStringLiteral("select gen_id(GEN_KEY, cast(:delta as integer)) from rdb$database"));
      step2.SetInt(QStringLiteral("delta"), target - current);
      step2.Open();
      step2.Close();
    }
    dtx.Commit();
    step.Copied = 1;
  } catch (const std::exception& e) {
    dtx.Rollback();
    step.Error = QStringLiteral("Не удается перенести ") + caption + QStringLiteral(": ") + errorText(e);
  }
  result_.Steps.push_back(step);
}
