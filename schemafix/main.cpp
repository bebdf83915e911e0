// schemafix: adds the map columns to an old "Sirtan.gdb" in the program folder.
#include <QApplication>

#include "platform/paths/ProgramFolder.h"
#include "schemafix/forms/Form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TForm1 form(ResolveProgramFolder());
  if (!form.FormCreate()) return 1;
  return app.exec();
}
