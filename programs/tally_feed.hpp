// The verdict's tally fed on a thread of its own, in the order the readings come: the page's
// reader hands each reading on and goes on with the next row while the tally takes the ones
// before it, so the two share the work of a row and the tally is exactly the one a single
// thread would have made. Where the process may run on few cores, which the reader's pieces
// take, the readings go straight to the tally.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "card/reading.hpp"
#include "verdict/tally.hpp"

class TallyFeed {
 public:
  explicit TallyFeed(kestrawl::verdict::Tally& tally);
  ~TallyFeed();
  TallyFeed(const TallyFeed&) = delete;
  TallyFeed& operator=(const TallyFeed&) = delete;

  // The tally's Add, in this order.
  void Add(const kestrawl::Reading& reading, std::uint32_t cycle,
           const kestrawl::verdict::Moment& when);
  // Every reading handed on is in the tally: before the tally is read, named or reset.
  void Wait();

 private:
  struct Item {
    kestrawl::Reading reading;
    std::uint32_t cycle;
    kestrawl::verdict::Moment when;
  };
  static constexpr std::uint64_t kStopped = std::uint64_t{1} << 63;  // on published_: stop
  static constexpr int kBatches = 4;
  static constexpr int kBatch = 2048;
  struct Batch {
    Item items[kBatch];
    int count = 0;
  };

  void Publish();
  void Take();

  kestrawl::verdict::Tally& tally_;
  bool threaded_ = false;
  std::thread thread_;
  Batch batches_[kBatches];
  int filling_ = 0;                          // items in the batch being filled
  std::atomic<std::uint64_t> published_{0};  // batches handed to the thread
  std::atomic<std::uint64_t> taken_{0};      // batches the tally has taken
};
