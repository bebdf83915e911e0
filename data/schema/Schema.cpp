#include "data/schema/Schema.h"

#include "data/fb/Fb.h"

namespace schema {

QStringList DatabaseDdl() {
  return {
      // Object cards. ID is INTEGER: the shared key generator goes past 32767.
      "create table OBJECTS (ID integer not null primary key, CODE integer not null, "
      "STARTCODE integer, OBJECTNUM integer, NAME varchar(100), STATUS integer, TIMEOUT date, "
      "ADDRESS varchar(300), MAINWAY varchar(500), MOL varchar(2000), NOTES varchar(5000), "
      "OBJOWNER varchar(300), FIRM_ID integer, ROOTCODE integer, SMSS varchar(200), "
      "GRAPHICPLAN blob sub_type 0, GRAPHTYPE integer, VPAGEID integer, PAGER_NUM varchar(25), "
      "E_MAIL_ADDR varchar(50), ZENTAR_PHONE varchar(15), MSGGROUPID integer, MOVED smallint, "
      "POSX varchar(10), POSY varchar(10), GSMOBJNUM varchar(10), PARTITION smallint, "
      "REMOTERECS varchar(1000), DIRCALLNMB varchar(10), OMNI smallint, HEATCOUNTER smallint)",
      "create index OBJECTS_CODE on OBJECTS (CODE)",
      "create table ZONES (ID integer not null, OBJECT_ID integer not null, NAME varchar(100), "
      "ZONEACTIVE integer, STATUS integer, LOCK varchar(50), UNLOCK varchar(50), NOTES varchar(50), "
      "primary key (ID, OBJECT_ID))",
      "create table OPENINGS (OBJECT_ID integer not null, DAY_OF_WEEK integer not null, SINCE date, "
      "TILL date, primary key (OBJECT_ID, DAY_OF_WEEK))",
      "create table ROLESMS (OBJID integer not null, ID integer not null, PHONE varchar(15), "
      "MSGGROUP integer, primary key (OBJID, ID))",
      "create table MSGS (CODE integer not null primary key, NAME varchar(100), MSGTYPE integer, "
      "ZONE_ID integer, DUPLICATE integer, EVENTACTIVE integer)",
      "create table MSGGROUP (ID integer not null primary key, NAME varchar(100))",
      "create table MSGGROUPITEMS (GROUPID integer not null, MSGID integer not null)",
      "create index MSGGROUPITEMS_GROUP on MSGGROUPITEMS (GROUPID)",
      "create table FIRMS (ID integer not null primary key, NAME varchar(25), ADDRESS varchar(25), "
      "INN varchar(12))",
      // A firm still referenced by a card cannot be deleted.
      "alter table OBJECTS add constraint FK_OBJECTS_FIRM foreign key (FIRM_ID) references FIRMS (ID)",
      "create table OPERATORS (ID integer not null primary key, SURNAME varchar(15), NAME varchar(15), "
      "LASTNAME varchar(20), PASSPORT varchar(10), PSWCODE varchar(5))",
      "create table OPERCONTROLS (CTRLCODE integer not null, OPERENABLED integer)",
      "create table VPAGES (ID integer not null primary key, CAPTION varchar(100), ISACTIVE integer)",
      "create table ADDRDICT (ID integer not null primary key, NAME varchar(25) not null, "
      "SMSADDR varchar(15) not null, PAGERADDR varchar(50))",
      "create table ADDRGROUP (GROUPID integer not null primary key, NAME varchar(25) not null)",
      "create table ADDRGRMEMBERS (GRID integer not null, ADDRID integer not null, "
      "primary key (GRID, ADDRID))",
      "create table NETLIST (NETNAME varchar(50), NETADDRESS varchar(50), NETPORT integer, "
      "NETONOFF smallint, NETPASSWORD varchar(30))",
      "create table RETRANSMITTERS (RETRANSNO integer not null, ISENABLE smallint)",
      "create table SIRTANSYSTEM (NREC integer, PRGVERSION integer, MAINPSW varchar(128))",
      "create table PARAMVALUES (PARAMID integer, PARAMVALUE varchar(255))",
      "create table OBJECTLOG (MSGDATE date, OBJECT_ID integer, MSG_ID integer, OPER_ID integer)",
      "create index OBJECTLOG_DATE on OBJECTLOG (MSGDATE)",
      "create index OBJECTLOG_OBJ_DATE on OBJECTLOG (OBJECT_ID, MSGDATE)",
      "create generator GEN_KEY",
      "create procedure GETKEYVALUE returns (KEYVALUE integer) as "
      "begin KEYVALUE = gen_id(GEN_KEY, 1); suspend; end",
  };
}

namespace {

const char16_t* const kTransmitterTexts[255] = {
    u"АВТОТЕСТ.",  // 0
    u"ОТМЕНА ПОЛЬЗ. 1",  // 1
    u"ОТМЕНА ПОЛЬЗ. 2",  // 2
    u"ОТМЕНА ПОЛЬЗ. 3",  // 3
    u"ОТМЕНА ПОЛЬЗ. 4",  // 4
    u"ОТМЕНА ПОЛЬЗ. 5",  // 5
    u"ОТМЕНА ПОЛЬЗ. 6",  // 6
    u"ОТМЕНА ПОЛЬЗ. 7",  // 7
    u"ОТМЕНА ПОЛЬЗ. 8",  // 8
    u"ОТМЕНА ПОЛЬЗ. 9",  // 9
    u"ОТМЕНА ПОЛЬЗ. 10",  // 10
    u"ОТМЕНА ПОЛЬЗ. 11",  // 11
    u"ОТМЕНА ПОЛЬЗ. 12",  // 12
    u"ОТМЕНА ПОЛЬЗ. 13",  // 13
    u"ОТМЕНА ПОЛЬЗ. 14",  // 14
    u"ОТМЕНА ПОЛЬЗ. 15",  // 15
    u"ЭЛЕКТР.БЛОКИРОВКА",  // 16
    u"ПЕРЕУСТ. ЦЕПИ WD",  // 17
    u"ВОССТ.НЕИСПР.ШЛЕЙФ",  // 18
    u"ВОССТ.НЕИСПР.СИР.",  // 19
    u"ОШИБКА СВЯЗИ.",  // 20
    u"НЕИСПРАВН.ШЛЕЙФА",  // 21
    u"ПЕРЕГОР. ПРЕД.СИР.",  // 22
    u"ОПАСНОСТЬ",  // 23
    u"ДИСТАНЦ.ТРЕВ.КН.",  // 24
    u"ТРЕВОЖНАЯ КНОПКА",  // 25
    u"ПРИНУЖДЕНИЕ.",  // 26
    u"РАЗРЯД БАТАРЕИ.",  // 27
    u"ВОССТАН. БАТАРЕИ",  // 28
    u"ПОТЕРЯ СЕТ.ПИТАНИЯ",  // 29
    u"ВОССТАН.СЕТ.ПИТАН.",  // 30
    u"ПЕРЕДАТ.ЗАБЛОКИР.",  // 31
    u"НАПАДЕНИЕ.",  // 32
    u"СНЯТА ОХР.ПОЛЬЗ.1",  // 33
    u"СНЯТА ОХР.ПОЛЬЗ.2",  // 34
    u"СНЯТА ОХР.ПОЛЬЗ.3",  // 35
    u"СНЯТА ОХР.ПОЛЬЗ.4",  // 36
    u"СНЯТА ОХР.ПОЛЬЗ.5",  // 37
    u"СНЯТА ОХР.ПОЛЬЗ.6",  // 38
    u"СНЯТА ОХР.ПОЛЬЗ.7",  // 39
    u"СНЯТА ОХР.ПОЛЬЗ.8",  // 40
    u"СНЯТА ОХР.ПОЛЬЗ.9",  // 41
    u"СНЯТА ОХР.ПОЛЬЗ.10",  // 42
    u"СНЯТА ОХР.ПОЛЬЗ.11",  // 43
    u"СНЯТА ОХР.ПОЛЬЗ.12",  // 44
    u"СНЯТА ОХР.ПОЛЬЗ.13",  // 45
    u"СНЯТА ОХР.ПОЛЬЗ.14",  // 46
    u"СНЯТА ОХР.ПОЛЬЗ.15",  // 47
    u"СНЯТА ОХР.ПОЛЬЗ.16",  // 48
    u"ТРЕВ.КН.БЕЗ СИГНАЛ",  // 49
    u"ЗАВЕРШЕН.ПРОГРАМ.",  // 50
    u"ВЫЗОВ ТЕХ СЛУЖ",  // 51
    u"ПРИБЫТ ТЕХ СЛУЖ",  // 52
    u"ПРИБЫТИЕ ГБР",  // 53
    u"ОТМЕТКА ГБР",  // 54
    u"НАРУШ ТЛФ ЛИНИИ",  // 55
    u"ВОССТ ТЛФ ЛИНИИ",  // 56
    u"ЗОНА1 РАЗР.БАТ.ПРД",  // 57
    u"ЗОНА2 РАЗР.БАТ.ПРД",  // 58
    u"ЗОНА3 РАЗР.БАТ.ПРД",  // 59
    u"ЗОНА4 РАЗР.БАТ.ПРД",  // 60
    u"ЗОНА5 РАЗР.БАТ.ПРД",  // 61
    u"ЗОНА6 РАЗР.БАТ.ПРД",  // 62
    u"ЗОНА7 РАЗР.БАТ.ПРД",  // 63
    u"ЗОНА8 РАЗР.БАТ.ПРД",  // 64
    u"ПОСТ.ОХР.ПОЛЬЗ.1",  // 65
    u"ПОСТ.ОХР.ПОЛЬЗ.2",  // 66
    u"ПОСТ.ОХР.ПОЛЬЗ.3",  // 67
    u"ПОСТ.ОХР.ПОЛЬЗ.4",  // 68
    u"ПОСТ.ОХР.ПОЛЬЗ.5",  // 69
    u"ПОСТ.ОХР.ПОЛЬЗ.6",  // 70
    u"ПОСТ.ОХР.ПОЛЬЗ.7",  // 71
    u"ПОСТ.ОХР.ПОЛЬЗ.8",  // 72
    u"ПОСТ.ОХР.ПОЛЬЗ.9",  // 73
    u"ПОСТ.ОХР.ПОЛЬЗ.10",  // 74
    u"ПОСТ.ОХР.ПОЛЬЗ.11",  // 75
    u"ПОСТ.ОХР.ПОЛЬЗ.12",  // 76
    u"ПОСТ.ОХР.ПОЛЬЗ.13",  // 77
    u"ПОСТ.ОХР.ПОЛЬЗ.14",  // 78
    u"ПОСТ.ОХР.ПОЛЬЗ.15",  // 79
    u"ПОСТ.ОХР.ПОЛЬЗ.16",  // 80
    u"ВЫПОЛНЕН.КОМ.1",  // 81
    u"ВЫПОЛНЕН.КОМ.2",  // 82
    u"ВЫПОЛНЕН.КОМ.3",  // 83
    u"ВЫПОЛНЕН.КОМ.4",  // 84
    u"ВЗЛОМ",  // 85
    u"ПРИНТЕР ОТКЛЮЧЕН.",  // 86
    u"ОШИБКА ПАМЯТИ",  // 87
    u"ТЕСТ СИСТЕМЫ",  // 88
    u"ВКЛЮЧ ПРИБОРА 1",  // 89
    u"ОТКЛЮЧ ПРИБОРА 1",  // 90
    u"ВКЛЮЧ ПРИБОРА 2",  // 91
    u"ОТКЛЮЧ ПРИБОРА 2",  // 92
    u"ВКЛЮЧ ПРИБОРА 3",  // 93
    u"ОТКЛЮЧ ПРИБОРА 3",  // 94
    u"ВКЛЮЧ ПРИБОРА 4",  // 95
    u"ОТКЛЮЧ ПРИБОРА 4",  // 96
    u"ТРЕВОГА ЗОНЫ 1",  // 97
    u"ТРЕВОГА ЗОНЫ 2",  // 98
    u"ТРЕВОГА ЗОНЫ 3",  // 99
    u"ТРЕВОГА ЗОНЫ 4",  // 100
    u"ТРЕВОГА ЗОНЫ 5",  // 101
    u"ТРЕВОГА ЗОНЫ 6",  // 102
    u"ТРЕВОГА ЗОНЫ 7",  // 103
    u"ТРЕВОГА ЗОНЫ 8",  // 104
    u"ТРЕВОГА ЗОНЫ 9",  // 105
    u"ТРЕВОГА ЗОНЫ 10",  // 106
    u"ТРЕВОГА ЗОНЫ 11",  // 107
    u"ТРЕВОГА ЗОНЫ 12",  // 108
    u"ТРЕВОГА ЗОНЫ 13",  // 109
    u"ТРЕВОГА ЗОНЫ 14",  // 110
    u"ТРЕВОГА ЗОНЫ 15",  // 111
    u"ТРЕВОГА ЗОНЫ 16",  // 112
    u"ТРЕВОГА ЗОНЫ 17",  // 113
    u"ТРЕВОГА ЗОНЫ 18",  // 114
    u"ТРЕВОГА ЗОНЫ 19",  // 115
    u"ТРЕВОГА ЗОНЫ 20",  // 116
    u"ТРЕВОГА ЗОНЫ 21",  // 117
    u"ТРЕВОГА ЗОНЫ 22",  // 118
    u"ТРЕВОГА ЗОНЫ 23",  // 119
    u"ТРЕВОГА ЗОНЫ 24",  // 120
    u"ЗАДЕРЖКА ТР.ЗОНЫ 1",  // 121
    u"ЗАДЕРЖКА ТР.ЗОНЫ 2",  // 122
    u"ЗАДЕРЖКА ТР.ЗОНЫ 3",  // 123
    u"УТ АХОВ1ПДК АМ",  // 124
    u"УТ АХОВ3ПДК АМ",  // 125
    u"УТ АХОВ5ПДК ХЛ",  // 126
    u"УТ АХОВ20ПДК ХЛ",  // 127
    u"УТ АХОВ25ПДК АМ",  // 128
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 1",  // 129
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 2",  // 130
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 3",  // 131
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 4",  // 132
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 5",  // 133
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 6",  // 134
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 7",  // 135
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 8",  // 136
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 9",  // 137
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 10",  // 138
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 11",  // 139
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 12",  // 140
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 13",  // 141
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 14",  // 142
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 15",  // 143
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 16",  // 144
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 17",  // 145
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 18",  // 146
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 19",  // 147
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 20",  // 148
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 21",  // 149
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 22",  // 150
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 23",  // 151
    u"ИСКЛЮЧ.ОХР.ЗОНЫ 24",  // 152
    u"СИГН.ПОЖАР.СЛ.ОХР",  // 153
    u"СИГН.ПОЖ/ОП.СЛ.ОХР",  // 154
    u"ОШИБКА ПАТР.СЛ.ОХР",  // 155
    u"ВКЛ.СИСТ.СЛ.ОХР. ",  // 156
    u"ВЫКЛ.СИСТ.СЛ.ОХР",  // 157
    u"ВМЕШАТ.СЛ.ОХР.",  // 158
    u"НЕПОДЧИНЕН.СЛ.ОХР.",  // 159
    u"ЗАВРЕШ.ПАТР.СЛ.ОХР",  // 160
    u"ВОССТАНОВ. ЗОНЫ 1",  // 161
    u"ВОССТАНОВ. ЗОНЫ 2",  // 162
    u"ВОССТАНОВ. ЗОНЫ 3",  // 163
    u"ВОССТАНОВ. ЗОНЫ 4",  // 164
    u"ВОССТАНОВ. ЗОНЫ 5",  // 165
    u"ВОССТАНОВ. ЗОНЫ 6",  // 166
    u"ВОССТАНОВ. ЗОНЫ 7",  // 167
    u"ВОССТАНОВ. ЗОНЫ 8",  // 168
    u"ВОССТАНОВ. ЗОНЫ 9",  // 169
    u"ВОССТАНОВ. ЗОНЫ 10",  // 170
    u"ВОССТАНОВ. ЗОНЫ 11",  // 171
    u"ВОССТАНОВ. ЗОНЫ 12",  // 172
    u"ВОССТАНОВ. ЗОНЫ 13",  // 173
    u"ВОССТАНОВ. ЗОНЫ 14",  // 174
    u"ВОССТАНОВ. ЗОНЫ 15",  // 175
    u"ВОССТАНОВ. ЗОНЫ 16",  // 176
    u"ВОССТАНОВ. ЗОНЫ 17",  // 177
    u"ВОССТАНОВ. ЗОНЫ 18",  // 178
    u"ВОССТАНОВ. ЗОНЫ 19",  // 179
    u"ВОССТАНОВ. ЗОНЫ 20",  // 180
    u"ВОССТАНОВ. ЗОНЫ 21",  // 181
    u"ВОССТАНОВ. ЗОНЫ 22",  // 182
    u"ВОССТАНОВ. ЗОНЫ 23",  // 183
    u"ВОССТАНОВ. ЗОНЫ 24",  // 184
    u"НАПАДЕН. ИЗ ЗАСАДЫ",  // 185
    u"НАЖАТА ТР.КН.КЛАВ.",  // 186
    u"ВСКРЫТА КЛАВ.",  // 187
    u"ОШИБКА ПЕРЕПР.ПЗУ",  // 188
    u"УТЕЧКА ГАЗА",  // 189
    u"ТЕСТ ПОЖ. СИСТЕМЫ",  // 190
    u"ПЕРЕУСТ.ПОЖ.СИСТЕМ",  // 191
    u"К.З. СИРЕНЫ",  // 192
    u"ПОЖАР В ЗОНЕ 1",  // 193
    u"ПОЖАР В ЗОНЕ 2",  // 194
    u"ПОЖАР В ЗОНЕ 3",  // 195
    u"ПОЖАР В ЗОНЕ 4",  // 196
    u"ПОЖАР В ЗОНЕ 5",  // 197
    u"ПОЖАР В ЗОНЕ 6",  // 198
    u"ПОЖАР В ЗОНЕ 7",  // 199
    u"ПОЖАР В ЗОНЕ 8",  // 200
    u"ПОЖАР В ЗОНЕ 9",  // 201
    u"ПОЖАР В ЗОНЕ 10",  // 202
    u"ПОЖАР В ЗОНЕ 11",  // 203
    u"ПОЖАР В ЗОНЕ 12",  // 204
    u"ПОЖАР В ЗОНЕ 13",  // 205
    u"ПОЖАР В ЗОНЕ 14",  // 206
    u"ПОЖАР В ЗОНЕ 15",  // 207
    u"ПОЖАР В ЗОНЕ 16",  // 208
    u"ПОЖАР В ЗОНЕ 17",  // 209
    u"ПОЖАР В ЗОНЕ 18",  // 210
    u"ПОЖАР В ЗОНЕ 19",  // 211
    u"ПОЖАР В ЗОНЕ 20",  // 212
    u"ПОЖАР В ЗОНЕ 21",  // 213
    u"ПОЖАР В ЗОНЕ 22",  // 214
    u"ПОЖАР В ЗОНЕ 23",  // 215
    u"ПОЖАР В ЗОНЕ 24",  // 216
    u"ТРЕВ. С ЗАДЕРЖКОЙ.",  // 217
    u"ДОПОЛНИТ. ТРЕВОГА.",  // 218
    u"РАЗРЯД БАТ.КЛ.ПРД",  // 219
    u"НЕИСПР. КЛАВ. ПРД.",  // 220
    u"РАЗР.БАТ.ТР.КН.",  // 221
    u"ОТКАЗ ТР.КНОПКИ",  // 222
    u"ПОБОЧНАЯ НЕСУЩАЯ",  // 223
    u"МЕДИЦИНСКАЯ ОПАСН.",  // 224
    u"НЕИСПРАВН.ЗОНЫ 1.",  // 225
    u"НЕИСПРАВН.ЗОНЫ 2.",  // 226
    u"НЕИСПРАВН.ЗОНЫ 3.",  // 227
    u"НЕИСПРАВН.ЗОНЫ 4.",  // 228
    u"НЕИСПРАВН.ЗОНЫ 5.",  // 229
    u"НЕИСПРАВН.ЗОНЫ 6.",  // 230
    u"НЕИСПРАВН.ЗОНЫ 7.",  // 231
    u"НЕИСПРАВН.ЗОНЫ 8.",  // 232
    u"НЕИСПРАВН.ЗОНЫ 9.",  // 233
    u"НЕИСПРАВН.ЗОНЫ 10",  // 234
    u"НЕИСПРАВН.ЗОНЫ 11",  // 235
    u"НЕИСПРАВН.ЗОНЫ 12",  // 236
    u"НЕИСПРАВН.ЗОНЫ 13",  // 237
    u"НЕИСПРАВН.ЗОНЫ 14",  // 238
    u"НЕИСПРАВН.ЗОНЫ 15",  // 239
    u"НЕИСПРАВН.ЗОНЫ 16",  // 240
    u"НЕИСПРАВН.ЗОНЫ 17",  // 241
    u"НЕИСПРАВН.ЗОНЫ 18",  // 242
    u"НЕИСПРАВН.ЗОНЫ 19",  // 243
    u"НЕИСПРАВН.ЗОНЫ 20",  // 244
    u"НЕИСПРАВН.ЗОНЫ 21",  // 245
    u"НЕИСПРАВН.ЗОНЫ 22",  // 246
    u"НЕИСПРАВН.ЗОНЫ 23",  // 247
    u"НЕИСПРАВН.ЗОНЫ 24",  // 248
    u"ВМЕШАТЕЛЬСТВО.",  // 249
    u"ПОДАЧА ПИТАНИЯ",  // 250
    u"ОПАСН ВЗРЫВА",  // 251
    u"УГРОЗА ПОЖАРА",  // 252
    u"УГРОЗА ЧС",  // 253
    u"УТЕЧКА ВОДЫ",  // 254
};

struct TProgramText {
  int Code;
  const char16_t* Name;
  int MsgType;
};

const TProgramText kProgramTexts[] = {
    {-1, u"Программа запущена", 0},
    {-2, u"Программа завершена", 0},
    {-3, u"Пользователь присоединился", 0},
    {-4, u"Пользователь отсоединился", 0},
    {-6, u"Тревожная карточка обработана", 0},
    {-7, u"Объект принят на ПЦН", 0},
    {-8, u"Объект снят с ПЦН", 0},
    {-10, u"Послано SMS-сообщение", 0},
    {-11, u"Не удалось послать SMS-сообщение", 0},
    {256, u"Нет связи с объектом", 0},
    {259, u"Поставлен на охрану оператором", 3},
    {260, u"Снят с охраны оператором", -3},
    {261, u"Тревожная карточка свернута", 0},
    {263, u"Экипаж прибыл на объект", 0},
    {264, u"Нет сообщений с объектов", 0},
    {265, u"Нет сообщений с системного передатчика", 0},
    {266, u"Несвоевременное вскрытие", 0},
    {267, u"Нарушено подключение к GSM-модему", 0},
    {268, u"Назначено тревожное состояние карточки", 0},
    {269, u"Объект используется только для SMS", 0},
    {270, u"Отменено использование только для SMS", 0},
    {271, u"Установлена потеря питания", 0},
    {272, u"Отменена потеря питания", 0},
    {273, u"Нет связи с ПЦН", 0},
    {274, u"Нарушено подключение к USB-приемнику", 0},
};

// Transmitter codes whose text names an alarm (the zone ranges are added below). Battery low
// and mains lost are of the alarm type too: the processor sets the card's fault bits for them.
const int kAlarmCodes[] = {23, 24, 25, 26, 27, 29, 32, 49, 85, 124, 125, 126, 127, 128, 153, 154,
                           185, 186, 189, 217, 218, 224, 251, 252, 253, 254};

int typeOf(int code) {
  if (code >= 33 && code <= 48) return -3;  // "СНЯТА ОХР.ПОЛЬЗ.n"
  if (code >= 65 && code <= 80) return 3;   // "ПОСТ.ОХР.ПОЛЬЗ.n"
  if (code >= 97 && code <= 120) return 4;  // "ТРЕВОГА ЗОНЫ n"
  if (code >= 193 && code <= 216) return 4; // "ПОЖАР В ЗОНЕ n"
  for (int c : kAlarmCodes)
    if (c == code) return 4;
  return 0;
}

int zoneOf(int code) {
  if (code >= 97 && code <= 120) return code - 96;   // alarm of zone n
  if (code >= 121 && code <= 123) return code - 120; // delayed alarm of zone n
  if (code >= 129 && code <= 152) return code - 128; // zone excluded
  if (code >= 161 && code <= 184) return code - 160; // zone restored
  if (code >= 193 && code <= 216) return code - 192; // fire in zone n
  if (code >= 225 && code <= 248) return code - 224; // zone fault
  return 0;
}

}  // namespace

const std::vector<TStdMessage>& StandardCatalogue() {
  static const std::vector<TStdMessage> list = [] {
    std::vector<TStdMessage> v;
    for (const TProgramText& p : kProgramTexts)
      if (p.Code < 0) v.push_back({p.Code, QString::fromUtf16(p.Name), p.MsgType, 0});
    for (int code = 0; code < 255; ++code)
      v.push_back({code, QString::fromUtf16(kTransmitterTexts[code]), typeOf(code), zoneOf(code)});
    for (const TProgramText& p : kProgramTexts)
      if (p.Code > 0) v.push_back({p.Code, QString::fromUtf16(p.Name), p.MsgType, 0});
    return v;
  }();
  return list;
}

void CreateDatabase(fb::Database& db, const QString& chiefPassword) {
  db.create(QStringLiteral("WIN1251"));
  fb::Transaction tx(db, fb::TxMode::ReadCommitted);
  for (const QString& ddl : DatabaseDdl()) {
    fb::ExecSql(tx, ddl);
    tx.commitAndRestart();  // DDL must be committed before the next statement uses it
  }
  fb::Query ins(tx, QStringLiteral("insert into MSGS (CODE, NAME, MSGTYPE, ZONE_ID, DUPLICATE, "
                                   "EVENTACTIVE) values (:Code, :Name, :MsgType, :Zone, 0, 1)"));
  for (const TStdMessage& m : StandardCatalogue()) {
    ins.setInt(QStringLiteral("Code"), m.Code)
        .setString(QStringLiteral("Name"), m.Name)
        .setInt(QStringLiteral("MsgType"), m.MsgType)
        .setInt(QStringLiteral("Zone"), m.Zone);
    ins.execute();
  }
  fb::Query psw(tx, QStringLiteral("insert into SirtanSystem (NRec, MainPsw) values (1, :MainPsw)"));
  psw.setString(QStringLiteral("MainPsw"), chiefPassword);
  psw.execute();
  tx.commit();
}

}  // namespace schema
