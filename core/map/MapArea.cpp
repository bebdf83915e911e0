#include "core/map/MapArea.h"

namespace {

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

double Degrees(int32_t n, int32_t step, int32_t zero) {
  return Wrap32(Wrap32(int64_t(n) * step) + int64_t(zero)) / 60000.0;
}

}  // namespace

QString LattText(int32_t n, const TMapArea& area) {
  return QString::asprintf("%8.6f", Degrees(n, area.LattStep, area.Latt001m));
}

QString LongText(int32_t n, const TMapArea& area) {
  return QString::asprintf("%9.6f", Degrees(n, area.LongStep, area.Long001m));
}
