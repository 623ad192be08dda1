// Makes a long recording (of the default card with channel 12 dead, and the noise asked
// for) in seconds rather than hours: the simulated card's register model
// read in the scan's own order (a one-second pause, then each table's 48 channels, a
// conversion and a 1 ms pause each), on a clock that only counts the pauses instead of
// sleeping them, and written in the recording's own format. An hour's recording is the
// same rows `kestrawl-diag-sim --cycles 3600 --record FILE` writes in an hour, apart from
// the few milliseconds a real cycle adds to its pauses, in a run begun at a fixed time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "card/reading.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/timing.hpp"
#include "recording/csv.hpp"

namespace {

std::uint64_t now = 0;

}  // namespace

// The clock the card model's conversions are timed by.
namespace timing {
void delay(unsigned ms) {
  now += std::uint64_t{ms} * 1000;
}
std::uint64_t NowMicros() {
  return now;
}
}  // namespace timing

namespace {

constexpr std::uint16_t kBase = 0x200;
constexpr std::uint64_t kBegan = 1'798'142'400'000;  // 2026-12-24T20:00:00Z
constexpr int kDeadChannel = 12;

void Convert(std::uint8_t channel, bool manual, std::uint32_t cycle, csv::Row& row) {
  card_model::Write(kBase + 2, channel);
  card_model::Write(kBase + 1, 0);
  timing::delay(1);
  row.millis = now / 1000;
  row.time = kBegan + row.millis;
  row.cycle = cycle;
  kestrawl::Reading& r = row.reading;
  r.order = manual ? kestrawl::ByteOrder::kManual : kestrawl::ByteOrder::kHighFirst;
  r.channel = channel;
  r.range = 0;
  r.first = card_model::Read(kBase);
  r.second = card_model::Read(kBase + 1);
  r.word = kestrawl::Word(r.first, r.second, r.order);
  r.reading = kestrawl::ReadingOf(r.word);
  r.base = kBase;
}

}  // namespace

int main(int argc, char** argv) {
  long cycles = argc == 3 || argc == 4 ? std::strtol(argv[1], nullptr, 10) : 0;
  long noise = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
  if (cycles <= 0 || noise < 0 || noise > 4095) {
    std::fprintf(stderr, "Usage: %s CYCLES FILE [NOISE]\n", argv[0]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wx");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  card_model::Config config;
  config.deadChannels = std::uint64_t{1} << kDeadChannel;
  config.noise = static_cast<int>(noise);
  card_model::Configure(config);
  card_model::Write(kBase + 3, 0);
  std::fputs(csv::Header(), file);
  char line[csv::kLineSize];
  for (long c = 1; c <= cycles; ++c) {
    timing::delay(1000);
    for (bool manual : {false, true})
      for (std::uint8_t ch = 0; ch < csv::kChannels; ++ch) {
        csv::Row row;
        csv::RunId(kBegan, 1, 0, row.run);
        Convert(ch, manual, static_cast<std::uint32_t>(c), row);
        std::fwrite(line, 1, csv::Format(row, line), file);
      }
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
