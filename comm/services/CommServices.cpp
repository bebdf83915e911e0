#include "comm/services/CommServices.h"

void TCommServices::CheckDirCallPort() {
  if (!dirCall_ || (paramsDialogShown_ && paramsDialogShown_()) || dirCall_->Restarting()) return;
  if (settings_.DirCallPort.compare(dirCall_->PortInUse(), Qt::CaseInsensitive) == 0 &&
      (settings_.DirCallPort.isEmpty() || dirCall_->Running()))
    return;
  dirCall_->SetRestarting(true);
  dirCall_->StartDirectCall(settings_.DirCallPort);
}
