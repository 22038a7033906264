#pragma once
// A fixed number of the newest items, oldest first: adding to a full ring
// overwrites its oldest item. No allocation after construction, so keeping an
// hour of polls or ten thousand exchanges costs the same on every add. The
// room is only reserved at construction, not filled with empty items: the
// system then gives the pages as items arrive, so a panel that has just
// started does not carry ten thousand empty exchanges in its memory, nor
// spend its start-up making them.

#include <cstddef>
#include <utility>
#include <vector>

namespace zorit::ui {

template <class Item>
class Ring {
 public:
  explicit Ring(std::size_t capacity) : capacity_(capacity) { items_.reserve(capacity); }

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  bool Full() const { return size_ == capacity_; }

  // index 0 is the oldest item kept.
  const Item& operator[](std::size_t index) const { return items_[Slot(index)]; }
  const Item& Newest() const { return (*this)[size_ - 1]; }

  // Whether the oldest item was dropped to make room.
  bool Push(Item item) {
    if (capacity_ == 0) return false;
    const bool dropped = Full();
    if (items_.size() < capacity_) {
      // Within the reserved room: no reallocation. After a Clear the slots
      // already made are written over before the vector grows again.
      if (Slot(size_) < items_.size()) {
        items_[Slot(size_)] = std::move(item);
      } else {
        items_.push_back(std::move(item));
      }
    } else {
      // When full, the slot after the newest is the oldest's.
      items_[Slot(size_)] = std::move(item);
    }
    if (dropped) {
      first_ = (first_ + 1) % capacity_;
    } else {
      ++size_;
    }
    return dropped;
  }

  void Clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::size_t Slot(std::size_t index) const { return (first_ + index) % capacity_; }

  std::size_t capacity_;
  std::vector<Item> items_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zorit::ui
