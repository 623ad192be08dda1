// The readings' own tallies (the verdict's, the page's strips and figures) fed on a thread of
// their own, in the order the readings come: the page's reader hands each reading on and goes
// on with the next row while the tallies take the ones before it, so the two threads share
// the work of a row and every tally is exactly the one a single thread would have made.
// Where the process may run on one core only, the readings go straight to the tallies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "card/reading.hpp"
#include "verdict/tally.hpp"

class ReadingFeed {
 public:
  // What the tallies take of a reading: it, its cycle and its moment, and whether the page
  // draws it.
  // (In this order, 40 bytes: each is copied from one core to another.)
  struct Item {
    kestrawl::verdict::Moment when;
    std::uint32_t cycle;
    kestrawl::Reading reading;
    bool drawn;
  };
  using Take = void (*)(const Item& item, void* context);

  ReadingFeed(Take take, void* context);
  ~ReadingFeed();
  ReadingFeed(const ReadingFeed&) = delete;
  ReadingFeed& operator=(const ReadingFeed&) = delete;

  // `take` of `item`, in this order.
  void Add(const Item& item);
  // Every reading handed on is taken: before the tallies are read, named or reset.
  void Wait();

 private:
  // Counts in 32 bits, which the system's futex waits on directly; the top bit of
  // published_ stops the thread.
  static constexpr std::uint32_t kStopped = std::uint32_t{1} << 31;
  static constexpr int kBatches = 4;
  static constexpr int kBatch = 4096;
  struct Batch {
    Item items[kBatch];
    int count = 0;
  };

  void Publish();
  void Run();

  Take take_;
  void* context_;
  bool threaded_ = false;
  std::thread thread_;
  std::unique_ptr<Batch[]> batches_;         // kBatches, made with the thread
  int filling_ = 0;                          // items in the batch being filled
  std::atomic<std::uint32_t> published_{0};  // batches handed to the thread
  std::atomic<std::uint32_t> taken_{0};      // batches the tallies have taken
};
