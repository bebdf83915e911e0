#pragma once
// Calibration of the position reports of mobile objects and their conversion into degrees.
#include <QString>
#include <cstdint>

// Position steps and the coordinate of step 0, in thousandths of an arc minute (60 000 per degree).
struct TMapArea {
  int32_t LattStep = 0;
  int32_t Latt001m = 0;
  int32_t LongStep = 0;
  int32_t Long001m = 0;
};

// The value meaning "no position" in a report half.
constexpr int32_t kNoPositionValue = 511;

// Degrees of latitude and longitude of step n, "%8.6f" and "%9.6f". The product and the sum wrap
// as 32-bit integers do, the division is in floating point.
QString LattText(int32_t n, const TMapArea& area);
QString LongText(int32_t n, const TMapArea& area);
