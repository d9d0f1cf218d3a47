// The block lists of the shared search's levels: what pushes and appenders
// wrote is read back from any position, also while another thread appends
// and earlier blocks are given back.
#include "solver/block_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace racetrack::testing {
namespace {

// The level lists: values written by push and by appenders that keep their
// place apart from the list, across block ends, read back from any position.
TEST(BlockList, ReadersSeeWhatPushesAndAppendersWrote) {
  constexpr std::size_t kPer = BlockList<std::uint32_t>::kPerBlock;
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, kPer - 1, kPer, kPer + 1, 3 * kPer + 17}) {
    SCOPED_TRACE(length);
    BlockPool pool;
    BlockList<std::uint32_t> list(pool);
    std::uint32_t v = 0;
    // A few values by push, then runs through appenders, synced between runs.
    for (; v < std::min<std::size_t>(length, 5); ++v) ASSERT_TRUE(list.push(v));
    while (v < length) {
      BlockList<std::uint32_t>::Appender out(list);
      for (std::size_t run = 0; run < kPer / 3 + 1 && v < length; ++run, ++v) {
        ASSERT_TRUE(v % 2 == 0 ? out.push(v) : out.push_ahead(v));
      }
      out.sync();
    }
    ASSERT_EQ(list.size(), length);
    for (const std::size_t from :
         {std::size_t{0}, std::size_t{1}, kPer - 1, kPer, kPer + 1, length}) {
      if (from > length) continue;
      BlockList<std::uint32_t>::Reader read(list, from);
      for (std::size_t i = from; i < length; ++i) {
        ASSERT_EQ(i % 3 == 0 ? read.next() : read.next_ahead(), i) << "from " << from;
      }
    }
    // A reader past given-back blocks still reads the rest.
    if (length > 2 * kPer) {
      list.give_back(0);
      list.give_back(1);
      BlockList<std::uint32_t>::Reader read(list, 2 * kPer + 1);
      EXPECT_EQ(read.next(), 2 * kPer + 1);
    }
  }
}

// The shared search's regrouping reads the children of a share and gives
// back their blocks while the share's expansion goes on appending: the
// places of the blocks' addresses must never move.
TEST(BlockList, ReadsAndGivesBackEarlierBlocksWhileAnotherThreadAppends) {
  constexpr std::size_t kPer = BlockList<std::uint32_t>::kPerBlock;
  constexpr std::size_t kBlocks = 3000;  // the addresses fill chunks of 16 up to 2048
  BlockPool pool;
  BlockList<std::uint32_t> list(pool);
  std::atomic<std::size_t> published{0};
  std::size_t wrong = 0;
  std::thread reader([&] {
    for (std::size_t b = 0; b < kBlocks; ++b) {
      while (published.load(std::memory_order_acquire) < (b + 1) * kPer) std::this_thread::yield();
      BlockList<std::uint32_t>::Reader read(list, b * kPer);
      for (std::size_t i = 0; i < kPer; ++i) {
        if (read.next() != b * kPer + i) ++wrong;
      }
      list.give_back(b);
    }
  });
  {
    BlockList<std::uint32_t>::Appender out(list);
    for (std::size_t v = 0; v < kBlocks * kPer; ++v) {
      ASSERT_TRUE(out.push(static_cast<std::uint32_t>(v)));
      if ((v + 1) % kPer == 0) published.store(v + 1, std::memory_order_release);
    }
    out.sync();
  }
  reader.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(list.size(), kBlocks * kPer);
  // Clearing skips the blocks given back, and the list fills anew.
  list.clear();
  for (std::uint32_t v = 0; v < 3 * kPer; ++v) ASSERT_TRUE(list.push(v));
  BlockList<std::uint32_t>::Reader read(list, kPer + 5);
  EXPECT_EQ(read.next(), kPer + 5);
}

}  // namespace
}  // namespace racetrack::testing
