#pragma once
// The panel table: per panel number the object numbers of its partitions 1..8 (0 = not
// monitored). Rebuilt on the main thread while the line's thread looks frames up: guarded.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class TPanelMap {
 public:
  using TRow = std::array<uint16_t, 9>;  // panel number, objects of partitions 1..8

  void Set(std::vector<TRow> rows);
  std::vector<TRow> Rows() const;
  // Object of a panel's partition given by its wire value 0..7; 0 when the panel is not in the
  // table, the partition is not monitored or the value is 8 or more.
  int32_t Lookup(uint8_t panel, uint8_t partition) const;

 private:
  mutable std::mutex lock_;
  std::vector<TRow> rows_;
};
