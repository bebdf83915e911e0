#include "comm/net/forms/TNetIndicators.h"

#include <QLabel>

namespace net {

namespace {

void paintOne(QLabel* l, const TIndicator& ind, bool circle) {
  if (!l) return;
  if (ind.Color == TIndicatorColor::Hidden) {
    l->hide();
    l->setProperty("state", QString());
    return;
  }
  const QString color = ind.Color == TIndicatorColor::Green ? QStringLiteral("#00c000")
                        : ind.Color == TIndicatorColor::Red ? QStringLiteral("#ff0000")
                                                             : l->palette().color(QPalette::Button).name();
  l->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #606060; border-radius: %2px;")
                       .arg(color)
                       .arg(circle ? 7 : 4));
  l->setToolTip(ind.Hint);
  l->setProperty("state", QString::fromLatin1(TNetIndicators::StateName(ind.Color)));
  l->show();
}

}  // namespace

const char* TNetIndicators::StateName(TIndicatorColor c) {
  switch (c) {
    case TIndicatorColor::Green: return "green";
    case TIndicatorColor::Red: return "red";
    case TIndicatorColor::ButtonFace: return "face";
    case TIndicatorColor::Hidden: break;
  }
  return "";
}

void TNetIndicators::Paint(QWidget& window, const TNetConsoles& net) {
  const std::vector<TIndicator> rows = net.Indicators();
  for (int i = 0; i < int(rows.size()); ++i)
    paintOne(window.findChild<QLabel*>(QStringLiteral("Net%1").arg(i)), rows[size_t(i)], false);
  paintOne(window.findChild<QLabel*>(QStringLiteral("NetRec")), net.ServerIndicator(), true);
}

}  // namespace net
