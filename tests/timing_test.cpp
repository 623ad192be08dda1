// The host's pauses: never shorter than asked, and the screen shown before every pause the
// eye can see, and within a tenth of a second through a run of shorter ones.
#include "platform/timing.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/display.hpp"

// The terminal, reduced to counting how often it is asked to show the console.
namespace display {
int presents = 0;
bool Open() {
  return true;
}
void Present() {
  ++presents;
}
void Close() {}
}  // namespace display

namespace {

using timing::delay;
using timing::NowMicros;

TEST(Delay, LastsAtLeastWhatIsAsked) {
  for (unsigned ms : {0u, 1u, 3u, 20u, 150u}) {
    std::uint64_t start = NowMicros();
    delay(ms);
    EXPECT_GE(NowMicros() - start, ms * 1000u) << ms << " ms";
  }
}

TEST(Delay, ShowsTheScreenBeforeEveryPauseOfATenthOfASecondOrMore) {
  display::presents = 0;
  delay(100);
  delay(1);
  delay(120);
  EXPECT_EQ(display::presents, 2);
}

TEST(Delay, ShowsTheScreenAboutEveryTenthOfASecondThroughShortPauses) {
  delay(100);  // everything shown: the run below starts with the screen current
  display::presents = 0;
  std::uint64_t start = NowMicros();
  while (NowMicros() - start < 350000) delay(1);
  double tenths = static_cast<double>(NowMicros() - start) / 100000.0;
  EXPECT_LE(display::presents, tenths);
  EXPECT_GE(display::presents, tenths - 1.5);
}

}  // namespace
