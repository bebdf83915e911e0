#pragma once
// Loading the catalogues into memory (cards, event types, operators, display pages, message
// groups), the per-object readers, and the small writers of a card's state, position and plan.
// All on the main thread, through the data module's connection.
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

#include "core/records/Card.h"
#include "core/records/Catalogue.h"

namespace fb {
class Query;
}

// Start-up caches: filled after connecting, consumed and emptied by LoadCards.
extern TZones AllZones;
extern TOpeningEntries AllOpenings;
extern TRoleSMSs AllRoleSMS;

void LoadAllZones();      // errors propagate (the after-connect step handles them)
void LoadAllOpenings();
void LoadAllRoleSMS();

TCards LoadCards();
// Fills a card from the current row of an open "select * from objects". A field that cannot be
// read (for example a POSX that is not a number) is left empty and noted in the data log.
void ReadCardRow(TCard& card, const fb::Query& q);
QStringList ParseSmsList(const QString& text);

void LoadEventTypes();  // fills EventTypes (the caller sets the program's own texts afterwards)
void LoadOpers();       // Opers
void LoadVPages();      // VPages
void LoadMsgGroups();   // MsgGroups
void LoadGroupItems(TMsgGroup& group);
QString GroupName(int32_t id);
bool CodeInGroup(int32_t code, int32_t groupId);
TDateTime GetMaxTimeOut();

TZones GetObjZones(int32_t objectId);
TRoleSMSs GetObjRoleSMSs(int32_t objectId);
std::array<TOpening, 7> GetObjOpenings(int32_t objectId);

// Plan kinds of GRAPHTYPE.
enum : int32_t { kPlanBitmap = 2, kPlanJpeg = 3, kPlanBitmapFile = 4, kPlanJpegFile = 5 };

struct TCardInfo {
  QString Address, MOL, Notes, MainWay;
  int32_t FirmId = 0;
  QString FirmName;
  QImage Plan;  // null when the object has no plan
  QString ObjOwner;
};
TCardInfo GetCardInfo(int32_t id, bool full);

void StoreCardStatus(int32_t id, int32_t storedStatus);
void SetCardPosition(int32_t id, const QString& x, const QString& y);
void ClearCardPosition(int32_t id);
// Only the table and column names the program itself uses are accepted; others give 0.
int32_t MaxValue(const QString& table, const QString& column);

// The plan of an OBJECTS row: reads GraphType and GraphicPlan of the current row.
// False when the stored data cannot be read (bad length, missing file, broken picture).
bool ReadPlan(const fb::Query& row, int32_t* kind, QImage* picture, QString* fileName);
// Encodes a plan for the GraphType / GraphicPlan columns (bind them in the caller's statement).
bool EncodePlan(int32_t kind, const QImage& picture, const QString& fileName, QByteArray* blob);
// Writes GraphType and GraphicPlan of one OBJECTS row.
bool WritePlan(int32_t objectId, int32_t kind, const QImage& picture, const QString& fileName);
