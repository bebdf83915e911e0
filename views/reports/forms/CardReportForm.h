#pragma once
// The card report's preview: the two pages as they print, with print, PDF, text and HTML export.
#include "data/db/MainData.h"
#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

#include "views/reports/CardReport.h"

class QPrintPreviewWidget;
class QPushButton;

class TFcardReport : public QDialog {
  Q_OBJECT
 public:
  TFcardReport(std::unique_ptr<TCardReport> report, IDataMessages& messages, QWidget* parent = nullptr);

  const TCardReport& Report() const { return *report_; }
  void PrintClick();
  // Exports to a file; the kind follows the button. False (and an error box) on a write error.
  bool ExportPdf(const QString& path);
  bool ExportText(const QString& path);
  bool ExportHtml(const QString& path);
  // The file to export to (empty: cancelled); replaceable in tests.
  std::function<QString(const QString& filter, const QString& suffix)> AskSaveFile;

  QPrintPreviewWidget* Preview = nullptr;
  QPushButton *bPrint, *bPdf, *bText, *bHtml, *bClose;

 private:
  bool WriteBytes(const QString& path, const QByteArray& bytes);
  std::unique_ptr<TCardReport> report_;
  QPrinter printer_;
  IDataMessages& messages_;
};

// Reads the object's record, builds the report and shows the preview modally.
// Titles: "Информация об объекте", "Тревога на объекте: " + the event text.
void PrintCardReport(TMainDM& dm, QWidget* parent, const TCard& card, const QString& title, const TVPages& pages,
                     const TMsgGroups& groups);
