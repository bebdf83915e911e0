#pragma once
// Result of an editor command: empty Error = done, otherwise the text of the error box.
#include <QString>

struct TEditorResult {
  QString Error;
  bool Ok() const { return Error.isEmpty(); }
};
