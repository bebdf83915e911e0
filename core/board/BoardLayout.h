#pragma once
// Geometry and grouping of the card board: display pages, columns, panel places,
// captions and fonts. Plain logic, no widgets.
#include <QPoint>
#include <QString>
#include <vector>

#include "core/records/Card.h"
#include "core/records/Catalogue.h"

// One tab of the board for the current build.
struct TBoardPage {
  int32_t Id = 0;
  QString Caption;
  bool IsActive = true;
  int32_t Counter = 0;  // cards placed on the page while building
};
using TBoardPages = std::vector<TBoardPage>;

// Caption of the page added for cards without a display page.
QString OtherPageCaption();  // "Прочие"

// Copies the loaded pages and adds "Прочие" (id 0, active) last when some card has no page.
// With panelView on, assigns every card its PageIndex and PagePos.
TBoardPages BuildPages(TCards& cards, const TVPages& pages, bool panelView);

// Number of card columns that fit the client width; never below 1.
int ColumnCount(int clientWidth, int cardWidth);

// Top-left corner of the n-th panel of a parent (n counts from 0).
QPoint PanelPlace(int n, int columns, int cardWidth, int cardHeight);

// Text shown on a card panel: the first min(length, 15, cardWidth div 10 + 1) characters.
QString CardCaption(const QString& name, int cardWidth);

struct TCardFont {
  int PointSize = 8;
  bool Bold = false;
};
// Size 8, or bold 10 for panels wider than 50 and higher than 25.
TCardFont CardFont(int cardWidth, int cardHeight);
