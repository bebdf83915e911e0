#pragma once
// Printing of plain text (the log viewer's "Печать" commands): the document that goes to the
// printer, and PDF output of any document through QPdfWriter.
#include <QString>
#include <memory>

#include "platform/clock/DateTime.h"

class QTextDocument;

// "Распечатано программой Сиртан dd.MM.yyyy H:mm:ss"
QString PrintedByLine(TDateTime now);

// The header line, then the text, in Courier.
std::unique_ptr<QTextDocument> TextPrintDocument(const QString& text, TDateTime now);

// Writes the document as an A4 PDF file; false with the reason in *error.
bool WriteDocumentPdf(QTextDocument& doc, const QString& path, QString* error);
