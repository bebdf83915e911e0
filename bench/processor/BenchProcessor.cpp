// Events per second through the intake funnel and the processor, with 10 000 cards and the
// in-memory ports, on a manual clock that moves 10 ms per event.
#include <chrono>
#include <cstdio>

#include "core/context/CoreContext.h"
#include "core/processor/EventProcessor.h"
#include "core/processor/MemoryPorts.h"
#include "core/records/Classify.h"
#include "core/records/EventTypes.h"
#include "core/settings/Settings.h"
#include "platform/clock/Clock.h"

#ifdef SIRTAN_GOOGLE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

constexpr int kCards = 10000;
// The codes are cycled in this order, one per event, so every nine events use each entry once; 40
// comes twice per cycle.
const int32_t kCodes[] = {40, 20, 40, 21, 0, 25, 41, 27, 28};

// Only codes 20, 21, 25 and 27 get a message type here, and every code in kCodes gets a name. The
// cards have Id, Code and ObjectNum all equal to k + 1, so message object codes 1..10000 each
// match one card.
void setUpCards(TCoreContext& ctx) {
  TEventTypes& EventTypes = ctx.EventTypes;
  TCards& Cards = ctx.Cards;
  EventTypes.Find(20)->MsgType = 3;
  EventTypes.Find(21)->MsgType = -3;
  EventTypes.Find(25)->MsgType = 4;
  EventTypes.Find(27)->MsgType = 4;
  for (int code : {0, 20, 21, 25, 27, 28, 40, 41})
    EventTypes.Find(code)->Name = QStringLiteral("Событие %1").arg(code);
  SetInternalEventTexts(EventTypes);
  Cards.clear();
  Cards.reserve(kCards);
  for (int k = 0; k < kCards; ++k) {
    TCard c;
    c.Id = k + 1;
    c.Code = k + 1;
    c.ObjectNum = k + 1;
    c.Name = QStringLiteral("Объект %1").arg(k + 1);
    c.Status = kStatusArmed;
    // For k = 23, RootCode is 2 * 10 + 1 = 21, the code of card k = 20, which itself has RootCode
    // 0.
    c.RootCode = (k % 10 == 0) ? 0 : (k / 10) * 10 + 1;  // families of ten
    if (k % 50 == 0) c.SmsPhones = {QStringLiteral("+79000000000")};
    if (k % 100 == 0) c.RemoteRecs = QStringLiteral("1");
    Cards.push_back(c);
  }
}

// Pushes n events; returns nothing, the ports' records are cleared every 10 000 events.
void pushEvents(TEventProcessor& p, ManualClock& clock, int64_t n, int64_t& seq) {
  for (int64_t k = 0; k < n; ++k, ++seq) {
    TDeviceMsg m;
    m.MsgDate = Now();
    // 7919 and 10000 share no factor, so any 10 000 consecutive seq values reach each code
    // 1..10000 once, scattered. For example, seq 2 gives 15838 % 10000 + 1 = 5839.
    m.ObjCode = static_cast<int32_t>(seq * 7919 % kCards) + 1;
    m.MsgCode = kCodes[seq % (sizeof kCodes / sizeof kCodes[0])];
    m.Direct = 1;
    m.Channel = kChannelSerial;
    p.AcceptEvent(m);
    clock.AdvanceMs(10);
    // seq is tested before its increment, so the first clear happens on the very first event.
    if (seq % 10000 == 0) p.MemoryPorts().ClearRecords();
  }
}

}  // namespace

#ifdef SIRTAN_GOOGLE_BENCHMARK

// seq outlives the iterations, so cards and codes keep cycling across them. kIsRate divides the
// iteration count by elapsed time.
static void BM_ProcessEvents(benchmark::State& state) {
  ScopedManualClock clock(dt::encodeDate(2026, 12, 14) + dt::encodeTime(10, 0, 0));
  TCoreContext ctx;
  setUpCards(ctx);
  TEventProcessor p(ctx);
  p.Reset(Now());
  int64_t seq = 0;
  for (auto _ : state) pushEvents(p, clock, 1, seq);
  state.SetItemsProcessed(state.iterations());
  state.counters["events/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessEvents)->MinTime(2.0);

BENCHMARK_MAIN();

#else

int main() {
  ScopedManualClock clock(dt::encodeDate(2026, 12, 14) + dt::encodeTime(10, 0, 0));
  TCoreContext ctx;
  setUpCards(ctx);
  TEventProcessor p(ctx);
  p.reset(Now());
  int64_t seq = 0;
  const int64_t n = 200000;
  const auto start = std::chrono::steady_clock::now();
  pushEvents(p, clock, n, seq);
  // Wall time comes from steady_clock; the manual clock only dates the events.
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("cards %d, events %lld, %.3f s, %.0f events per second\n", kCards,
              static_cast<long long>(n), s, n / s);
  return 0;
}

#endif
