#include "core/alarms/CardQueue.h"

TCardQueue::TCardQueue() : ring_(kInitialSize) {}

int TCardQueue::Count() const {
  const int n = Capacity();
  return (tail_ - head_ + n) % n;
}

void TCardQueue::Push(TCardQueueEntry entry) {
  if ((tail_ + 1) % Capacity() == head_) Grow();
  ring_[size_t(tail_)] = std::move(entry);
  tail_ = (tail_ + 1) % Capacity();
}

void TCardQueue::Pop() {
  if (Empty()) return;
  ring_[size_t(head_)] = TCardQueueEntry{};  // frees the texts
  head_ = (head_ + 1) % Capacity();
}

void TCardQueue::Grow() {
  const int count = Count();
  std::vector<TCardQueueEntry> bigger(ring_.size() * 2);
  for (int i = 0; i < count; ++i)
    bigger[size_t(i)] = std::move(ring_[size_t((head_ + i) % Capacity())]);
  ring_ = std::move(bigger);
  head_ = 0;
  tail_ = count;
}
