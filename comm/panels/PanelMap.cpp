#include "comm/panels/PanelMap.h"

void TPanelMap::Set(std::vector<TRow> rows) {
  std::lock_guard lk(lock_);
  rows_ = std::move(rows);
}

std::vector<TPanelMap::TRow> TPanelMap::Rows() const {
  std::lock_guard lk(lock_);
  return rows_;
}

int32_t TPanelMap::Lookup(uint8_t panel, uint8_t partition) const {
  if (partition >= 8) return 0;
  std::lock_guard lk(lock_);
  for (const TRow& r : rows_)
    if (r[0] == panel) return r[size_t(partition) + 1];
  return 0;
}
