#ifndef RACETRACK_SOLVER_BLOCK_LIST_H_
#define RACETRACK_SOLVER_BLOCK_LIST_H_

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace racetrack {

// An append-only list of small values of trivial type, in blocks of 4096
// bytes. Growing never moves a value; clearing keeps the blocks for the next
// use, and they are released when the list is destroyed.
template <typename T>
class BlockList {
 public:
  static constexpr std::size_t kBlockBytes = 4096;
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(T);

  BlockList() = default;
  ~BlockList() {
    for (T* block : blocks_) std::free(block);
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
    return used_ == 0 ? 0
                      : (used_ - 1) * kPerBlock + static_cast<std::size_t>(tail_ - blocks_[used_ - 1]);
  }

  void clear() {
    used_ = 0;
    tail_ = end_ = nullptr;
  }

  // Reads the values one after another from a position up to size(); the
  // list must not grow meanwhile.
  class Reader {
   public:
    Reader() = default;
    Reader(const BlockList& list, std::size_t at)
        : blocks_(list.blocks_.data()), block_(at / kPerBlock), i_(at % kPerBlock) {}
    T next() {
      if (i_ == kPerBlock) {
        ++block_;
        i_ = 0;
      }
      return blocks_[block_][i_++];
    }

   private:
    T* const* blocks_ = nullptr;
    std::size_t block_ = 0;
    std::size_t i_ = 0;
  };

 private:
  bool next_block() {
    if (used_ == blocks_.size()) {
      auto* block = static_cast<T*>(std::malloc(kBlockBytes));
      if (block == nullptr) return false;
      try {
        blocks_.push_back(block);
      } catch (const std::bad_alloc&) {
        std::free(block);
        return false;
      }
    }
    tail_ = blocks_[used_++];
    end_ = tail_ + kPerBlock;
    return true;
  }

  std::vector<T*> blocks_;  // blocks_[0..used_) hold the values; the rest wait for reuse
  std::size_t used_ = 0;
  T* tail_ = nullptr;  // next free place in blocks_[used_ - 1]
  T* end_ = nullptr;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_BLOCK_LIST_H_
