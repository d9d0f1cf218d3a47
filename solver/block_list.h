#ifndef RACETRACK_SOLVER_BLOCK_LIST_H_
#define RACETRACK_SOLVER_BLOCK_LIST_H_

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/platform.h"

namespace racetrack {

// Blocks of 2048 bytes shared by the lists of one search, from any thread: a
// list takes its blocks from here and gives back those it is done with, so
// the lists of a level reuse the memory of the level before. The blocks are
// small because two levels at work hold a partly filled block in each of
// their thousands of lists (4096 bytes took 4.7 MiB more). Each thread
// keeps a few free blocks of its own and trades them with the shared store
// in batches, so the threads seldom meet at its lock. Everything is
// released when the pool is destroyed, after the threads that used it.
class BlockPool {
 public:
  static constexpr std::size_t kBlockBytes = 2048;

  BlockPool() : id_(next_id_.fetch_add(1, std::memory_order_relaxed) + 1) {}
  ~BlockPool() {
    for (void* slab : slabs_) std::free(slab);
  }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // From now on no block is carved that would make the blocks carved more
  // than `bytes` (0: as many as can be had), as if no more memory could be
  // had: for tests of a search whose lists run out.
  void cap(std::size_t bytes) {
    most_blocks_ = bytes == 0 ? std::numeric_limits<std::size_t>::max() : bytes / kBlockBytes;
  }

  // A block, or nullptr when no memory can be had.
  void* take() {
    if (Cache* cache = own_cache()) {
      if (cache->blocks.empty()) {
        std::lock_guard lock(mutex_);
        const std::size_t n = std::min(kBatch, free_.size());
        cache->blocks.insert(cache->blocks.end(), free_.end() - static_cast<std::ptrdiff_t>(n),
                             free_.end());
        free_.resize(free_.size() - n);
        if (n == 0) return carve();
      }
      void* block = cache->blocks.back();
      cache->blocks.pop_back();
      return block;
    }
    std::lock_guard lock(mutex_);
    if (free_.empty()) return carve();
    void* block = free_.back();
    free_.pop_back();
    return block;
  }

  void give(void* block) {
    if (Cache* cache = own_cache()) {
      if (cache->blocks.size() == 2 * kBatch) {
        std::lock_guard lock(mutex_);
        // A block that finds no room is lost to the search, not to the
        // process: the pool frees its slabs.
        if (!move_to_store(cache->blocks, kBatch)) return;
      }
      cache->blocks.push_back(block);  // within its reserved room
      return;
    }
    std::lock_guard lock(mutex_);
    try {
      free_.push_back(block);
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  static constexpr std::size_t kBatch = 32;
  struct Cache {
    std::vector<void*> blocks;  // room for 2 * kBatch, reserved
  };

  // The calling thread's free blocks of this pool, or nullptr when no room
  // for them can be had.
  Cache* own_cache() {
    thread_local std::uint64_t pool_id = 0;
    thread_local Cache* cache = nullptr;
    if (pool_id == id_) return cache;
    try {
      auto made = std::make_unique<Cache>();
      made->blocks.reserve(2 * kBatch);
      std::lock_guard lock(mutex_);
      caches_.push_back(std::move(made));
      cache = caches_.back().get();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    pool_id = id_;
    return cache;
  }

  // Moves the last n of blocks into the shared store; false when it cannot
  // grow.
  bool move_to_store(std::vector<void*>& blocks, std::size_t n) {
    try {
      free_.insert(free_.end(), blocks.end() - static_cast<std::ptrdiff_t>(n), blocks.end());
    } catch (const std::bad_alloc&) {
      return false;
    }
    blocks.resize(blocks.size() - n);
    return true;
  }

  // A new block from the current slab, or from a new one; nullptr when no
  // memory can be had. Called under the lock. Blocks come from slabs of a
  // few MiB, which the system can back with huge pages: the threads then
  // meet far less often in the page faults of fresh memory.
  void* carve() {
    if (carved_ >= most_blocks_) return nullptr;
    if (slab_left_ == 0) {
      void* slab = std::malloc(kSlabBytes);
      if (slab == nullptr) return nullptr;
      try {
        slabs_.push_back(slab);
      } catch (const std::bad_alloc&) {
        std::free(slab);
        return nullptr;
      }
      platform::advise_huge_pages(slab, kSlabBytes);
      const auto at = reinterpret_cast<std::uintptr_t>(slab);
      slab_next_ =
          static_cast<unsigned char*>(slab) + ((kBlockBytes - at % kBlockBytes) % kBlockBytes);
      slab_left_ =
          (kSlabBytes - static_cast<std::size_t>(slab_next_ - static_cast<unsigned char*>(slab))) /
          kBlockBytes;
    }
    void* block = slab_next_;
    slab_next_ += kBlockBytes;
    --slab_left_;
    ++carved_;
    return block;
  }

  static constexpr std::size_t kSlabBytes = std::size_t{4} << 20;
  static inline std::atomic<std::uint64_t> next_id_{0};
  const std::uint64_t id_;
  std::mutex mutex_;
  std::vector<void*> free_;
  std::vector<std::unique_ptr<Cache>> caches_;
  std::vector<void*> slabs_;
  unsigned char* slab_next_ = nullptr;
  std::size_t slab_left_ = 0;
  std::size_t carved_ = 0;
  std::size_t most_blocks_ = std::numeric_limits<std::size_t>::max();
};

// An append-only list of small values of trivial type, in blocks from a
// pool. Growing never moves a value, nor the place that holds a block's
// address: the addresses lie in chunks of 16, 16, 32, 64, ... that are never
// moved, so one thread may append while others read, or give back, the
// blocks of what was appended before (published to them by a release).
// Clearing gives every block back, and so does giving up the blocks that a
// reader has passed.
template <typename T>
class BlockList {
 public:
  static constexpr std::size_t kPerBlock = BlockPool::kBlockBytes / sizeof(T);
  static constexpr std::size_t kPerLine = 64 / sizeof(T);

  explicit BlockList(BlockPool& pool) : pool_(&pool) {}
  ~BlockList() {
    clear();
    for (T** chunk : chunks_) std::free(chunk);
  }
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;

  // Appends v; false when memory for a new block cannot be had.
  bool push(T v) {
    if (tail_ == end_) [[unlikely]] {
      if (!next_block()) return false;
    }
    *tail_++ = v;
    return true;
  }
  std::size_t size() const {
    return blocks_ == 0 ? 0
                        : (blocks_ - 1) * kPerBlock +
                              static_cast<std::size_t>(tail_ - (end_ - kPerBlock));
  }
  // Gives every block back; the chunks of addresses are kept for the next
  // use.
  void clear() {
    for (std::size_t b = 0; b < blocks_; ++b) {
      if (T* block = block_at(b)) pool_->give(block);
    }
    blocks_ = 0;
    tail_ = end_ = nullptr;
  }
  // Gives back the block that holds the values [b * kPerBlock, (b + 1) *
  // kPerBlock), which may not be read again. Other blocks may be read
  // meanwhile by other threads, and the list may grow.
  void give_back(std::size_t b) {
    pool_->give(block_at(b));
    block_at(b) = nullptr;
  }

  // Reads the values one after another from a position up to size(). Keeps
  // its place as two pointers, so that a loop over many readers touches
  // nothing else.
  class Reader {
   public:
    Reader() = default;
    Reader(const BlockList& list, std::size_t at) : list_(&list), block_(at / kPerBlock) {
      if (at % kPerBlock != 0) {
        at_ = list.block_at(block_) + at % kPerBlock;
        end_ = list.block_at(block_) + kPerBlock;
        ++block_;
      }
    }
    T next() {
      if (at_ == end_) [[unlikely]]
        refill();
      return *at_++;
    }
    // next() that also asks for the cache line after the one it reads.
    T next_ahead() {
      if (at_ == end_) [[unlikely]]
        refill();
      if ((reinterpret_cast<std::uintptr_t>(at_) & 63) == 0) __builtin_prefetch(at_ + kPerLine);
      return *at_++;
    }

   private:
    void refill() {
      at_ = list_->block_at(block_++);
      end_ = at_ + kPerBlock;
    }
    const BlockList* list_ = nullptr;
    std::size_t block_ = 0;
    const T* at_ = nullptr;
    const T* end_ = nullptr;
  };

  // Appends to the list from a loop that appends to many: keeps the place to
  // write itself, and writes it back to the list with sync(), which must come
  // before the list is used otherwise.
  class Appender {
   public:
    Appender() = default;
    explicit Appender(BlockList& list) : list_(&list), tail_(list.tail_), end_(list.end_) {}
    // One place per list: a copy synced after the original would move the
    // list's end back.
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    Appender(Appender&&) = default;
    Appender& operator=(Appender&&) = default;
    // Appends v; false when memory for a new block cannot be had.
    bool push(T v) {
      if (tail_ == end_) [[unlikely]] {
        if (!refill()) return false;
      }
      *tail_++ = v;
      return true;
    }
    // push() that also asks for the cache line after the one it writes.
    bool push_ahead(T v) {
      if (tail_ == end_) [[unlikely]] {
        if (!refill()) return false;
      }
      if ((reinterpret_cast<std::uintptr_t>(tail_) & 63) == 0)
        __builtin_prefetch(tail_ + kPerLine, 1);
      *tail_++ = v;
      return true;
    }
    void sync() {
      if (list_ != nullptr) list_->tail_ = tail_;
    }

   private:
    bool refill() {
      list_->tail_ = tail_;
      if (!list_->next_block()) return false;
      tail_ = list_->tail_;
      end_ = list_->end_;
      return true;
    }
    BlockList* list_ = nullptr;
    T* tail_ = nullptr;
    T* end_ = nullptr;
  };

 private:
  // Chunk c holds the addresses of blocks [16 * (2^c - 1), 16 * (2^(c+1) -
  // 1)): 20 chunks hold those of 16 million blocks, 32 GiB.
  static constexpr std::size_t kFirstChunk = 16;
  static constexpr int kChunks = 20;
  static int chunk_of(std::size_t b) { return std::bit_width(b / kFirstChunk + 1) - 1; }
  static std::size_t chunk_start(int c) { return kFirstChunk * ((std::size_t{1} << c) - 1); }
  T*& block_at(std::size_t b) const {
    const int c = chunk_of(b);
    return chunks_[c][b - chunk_start(c)];
  }
  bool next_block() {
    const int c = chunk_of(blocks_);
    if (c >= kChunks) return false;
    if (chunks_[c] == nullptr) {
      chunks_[c] = static_cast<T**>(std::malloc((kFirstChunk << c) * sizeof(T*)));
      if (chunks_[c] == nullptr) return false;
    }
    auto* block = static_cast<T*>(pool_->take());
    if (block == nullptr) return false;
    chunks_[c][blocks_ - chunk_start(c)] = block;
    ++blocks_;
    tail_ = block;
    end_ = block + kPerBlock;
    return true;
  }

  BlockPool* pool_;
  T** chunks_[kChunks] = {};  // nullptr in place of a block given back
  std::size_t blocks_ = 0;
  T* tail_ = nullptr;  // next free place in the last block
  T* end_ = nullptr;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_BLOCK_LIST_H_
