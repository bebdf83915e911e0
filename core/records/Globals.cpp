#include "core/records/Card.h"
#include "core/records/Catalogue.h"
#include "core/records/EventTypes.h"

TCards Cards;
TEventTypes EventTypes;
TOpers Opers;
TVPages VPages;
TMsgGroups MsgGroups;
