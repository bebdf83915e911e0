#include "core/board/BoardLayout.h"

#include <QHash>
#include <algorithm>

QString OtherPageCaption() { return QStringLiteral("Прочие"); }

TBoardPages BuildPages(TCards& cards, const TVPages& pages, bool panelView) {
  TBoardPages result;
  result.reserve(pages.size() + 1);
  for (const TVPage& p : pages) result.push_back({p.Id, p.Caption, p.IsActive, 0});

  // The first page of each id wins, as a scan from the first page would find it.
  QHash<int32_t, int> firstOfId;
  for (int i = 0; i < int(result.size()); ++i)
    if (!firstOfId.contains(result[i].Id)) firstOfId.insert(result[i].Id, i);

  bool needOther = false;
  for (const TCard& c : cards) {
    // A card whose page no longer exists lands on the last page; with no pages at all
    // there is no last page, so "Прочие" must exist for it too.
    if (c.VPageId < 1 || (result.empty() && !firstOfId.contains(c.VPageId))) {
      needOther = true;
      break;
    }
  }
  if (needOther) result.push_back({0, OtherPageCaption(), true, 0});

  if (!panelView || result.empty()) return result;
  const int last = int(result.size()) - 1;
  for (TCard& c : cards) {
    const auto it = firstOfId.constFind(c.VPageId);
    const int j = it != firstOfId.constEnd() ? it.value() : last;
    c.PagePos = result[j].Counter++;
    c.PageIndex = j;
  }
  return result;
}

int ColumnCount(int clientWidth, int cardWidth) {
  if (cardWidth <= 0) return 1;
  return std::max(1, clientWidth / cardWidth);
}

QPoint PanelPlace(int n, int columns, int cardWidth, int cardHeight) {
  columns = std::max(1, columns);
  return QPoint((n % columns) * cardWidth, (n / columns) * cardHeight);
}

QString CardCaption(const QString& name, int cardWidth) {
  const int k = std::max(0, std::min({int(name.size()), 15, cardWidth / 10 + 1}));
  return name.left(k);
}

TCardFont CardFont(int cardWidth, int cardHeight) {
  if (cardWidth > 50 && cardHeight > 25) return {10, true};
  return {8, false};
}
