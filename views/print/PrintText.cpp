#include "views/print/PrintText.h"

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

QString PrintedByLine(TDateTime now) {
  return QStringLiteral("Распечатано программой Сиртан ") + dt::formatDate(now) + u' ' + dt::formatTime(now);
}

std::unique_ptr<QTextDocument> TextPrintDocument(const QString& text, TDateTime now) {
  auto doc = std::make_unique<QTextDocument>();
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(9);
  doc->setDefaultFont(font);
  doc->setPlainText(PrintedByLine(now) + u'\n' + text + u'\n');
  return doc;
}

bool WriteDocumentPdf(QTextDocument& doc, const QString& path, QString* error) {
  {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
      if (error) *error = QStringLiteral("Не удалось создать файл %1: %2").arg(path, probe.errorString());
      return false;
    }
  }
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  pdf.setCreator(QStringLiteral("Сиртан"));
  doc.print(&pdf);
  return true;
}
