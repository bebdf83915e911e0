#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/ToneDigitMachine.h"
#include "platform/clock/Clock.h"

namespace {

struct Tone {
  uint32_t gapMs;
  char ch;
};

struct Case {
  const char* name;
  std::vector<Tone> tones;
  std::vector<int32_t> codes;  // OnCallEvent calls, in order
};

std::vector<int32_t> Feed(const std::vector<Tone>& tones) {
  std::vector<int32_t> got;
  ToneDigitMachine m([&](int32_t code) { got.push_back(code); });
  for (const Tone& t : tones) m.OnDigit(t.gapMs, t.ch);
  return got;
}

}  // namespace

TEST(ToneDigitMachine, Sequences) {
  const std::vector<Case> cases = {
      // three digits: check, pause, high, low
      {"check 5 then 1,4", {{0, '5'}, {1500, '1'}, {100, '4'}}, {20}},
      {"check digit wrong", {{0, '6'}, {1500, '1'}, {100, '4'}}, {}},
      {"check then pause exactly 1000 is no pause", {{0, '5'}, {1000, '1'}, {100, '4'}}, {}},
      {"check, pause 1001", {{0, '5'}, {1001, '1'}, {1000, '4'}}, {20}},
      {"low digit after a pause restarts", {{0, '5'}, {1500, '1'}, {1001, '5'}, {1500, '1'}, {50, '4'}}, {20}},
      {"letters and signs", {{0, '#'}, {2000, 'A'}, {10, '5'}}, {16 * 10 + 5}},
      // five digits: high, low, pause, decimal value
      {"1,4 then 020", {{0, '1'}, {100, '4'}, {1500, '0'}, {100, '2'}, {100, '0'}}, {20}},
      {"1,4 then 021", {{0, '1'}, {100, '4'}, {1500, '0'}, {100, '2'}, {100, '1'}}, {}},
      {"F,F then 255", {{0, '#'}, {100, '#'}, {1500, '2'}, {999, '5'}, {999, '5'}}, {255}},
      {"gap exactly 1000 in the value restarts",
       {{0, '1'}, {100, '4'}, {1500, '0'}, {1000, '2'}, {100, '0'}}, {}},
      {"value interrupted, new three-digit code",
       {{0, '1'}, {100, '4'}, {1500, '0'}, {1000, '5'}, {1500, '1'}, {100, '4'}}, {20}},
      {"two quick then a pause of exactly 1000 waits",
       {{0, '1'}, {100, '4'}, {1000, '0'}, {100, '2'}, {100, '0'}}, {}},
      // after a code: ignored until a pause
      {"third quick digit waits for a pause",
       {{0, '1'}, {100, '4'}, {100, '7'}, {100, '0'}, {1500, '5'}, {1500, '1'}, {100, '4'}}, {20}},
      {"after a code quick digits are ignored",
       {{0, '5'}, {1500, '1'}, {100, '4'}, {100, '5'}, {1500, '1'}, {100, '4'}}, {20}},
      {"two codes in one call",
       {{0, '5'}, {1500, '1'}, {100, '4'}, {1500, '1'}, {100, '4'}, {1500, '0'}, {100, '2'}, {100, '0'}},
       {20, 20}},
      {"after a code a pause of exactly 1000 is ignored",
       {{0, '5'}, {1500, '1'}, {100, '4'}, {1000, '5'}, {1500, '1'}, {100, '4'}}, {20}},
      {"unknown characters count as 0", {{0, 'x'}, {1500, '0'}, {100, '?'}}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.tones), c.codes) << c.name;
}

TEST(ToneDigitMachine, DigitValues) {
  const std::string chars = "0123456789ABCD*#a ";
  const std::vector<int32_t> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0};
  for (size_t i = 0; i < chars.size(); ++i)
    EXPECT_EQ(ToneDigitMachine::DigitValue(chars[i]), values[i]) << chars[i];
}

TEST(ToneDigitMachine, RecordsTheTimeOfTheLastDigit) {
  ScopedManualClock clock(dt::encodeDate(2024, 3, 1) + dt::encodeTime(10, 0, 0));
  ToneDigitMachine m(nullptr);
  m.OnDigit(0, '1');
  clock.AdvanceSeconds(3);
  m.OnDigit(3000, '2');
  EXPECT_DOUBLE_EQ(m.LastDigitTime(), clock.Now());
}
