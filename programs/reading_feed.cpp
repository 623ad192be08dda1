#include "programs/reading_feed.hpp"

#include <pthread.h>
#include <signal.h>

#include <exception>

#include "platform/files/read_through.hpp"

ReadingFeed::ReadingFeed(Take take, void* context) : take_(take), context_(context) {
  // A thread of its own wherever there is a second core: the rows' work shared even there.
  if (read_through::Cores() < 2) return;
  // Made with every signal held, which it keeps: the program's signals are the main
  // thread's to take, as the page's file holds them while it puts the page in place.
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  try {
    batches_ = std::make_unique<Batch[]>(kBatches);
    thread_ = std::thread(&ReadingFeed::Run, this);
    threaded_ = true;
  } catch (const std::exception&) {
    threaded_ = false;  // no thread to be had: the readings go straight to the tallies
  }
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
}

ReadingFeed::~ReadingFeed() {
  if (!threaded_) return;
  // The thread waits on the count of batches: its top bit set is a change it cannot miss.
  published_.store(published_.load() | kStopped);
  published_.notify_one();
  thread_.join();
}

void ReadingFeed::Add(const Item& item) {
  if (!threaded_) {
    take_(item, context_);
    return;
  }
  std::uint32_t batch = published_.load();
  if (filling_ == 0) {
    // The batch's slot, once the tally has taken what it held.
    for (std::uint32_t taken = taken_.load(); batch - taken >= kBatches; taken = taken_.load())
      taken_.wait(taken);
  }
  batches_[batch % kBatches].items[filling_++] = item;
  if (filling_ == kBatch) Publish();
}

void ReadingFeed::Publish() {
  std::uint32_t batch = published_.load();
  batches_[batch % kBatches].count = filling_;
  filling_ = 0;
  published_.store(batch + 1);
  published_.notify_one();
}

void ReadingFeed::Wait() {
  if (!threaded_) return;
  if (filling_ > 0) Publish();
  std::uint32_t batch = published_.load();
  for (std::uint32_t taken = taken_.load(); taken != batch; taken = taken_.load())
    taken_.wait(taken);
}

void ReadingFeed::Run() {
  for (std::uint32_t next = 0;; ++next) {
    std::uint32_t published = published_.load();
    while (published == next) {
      published_.wait(published);
      published = published_.load();
    }
    if ((published & kStopped) != 0 && (published & ~kStopped) == next) return;
    const Batch& batch = batches_[next % kBatches];
    for (int i = 0; i < batch.count; ++i) take_(batch.items[i], context_);
    taken_.store(next + 1);
    taken_.notify_one();
  }
}
