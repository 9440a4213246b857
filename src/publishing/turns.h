#pragma once
// One send at a time for each key (an article, or an article and a language version): two
// overlapping first sends would both create a post, since neither has a remote id yet.
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace publish {

template <typename Key>
class Turns {
 public:
  // Held for the length of one send; the next caller for the key waits until it ends.
  class Turn {
   public:
    Turn(Turns& owner, Key key) : owner_(owner), key_(std::move(key)) { owner_.acquire(key_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { owner_.release(key_); }

   private:
    Turns& owner_;
    Key key_;
  };

 private:
  void acquire(const Key& key) {
    std::unique_lock lk(m_);
    freed_.wait(lk, [&] { return !busy_.count(key); });
    busy_.insert(key);
  }
  void release(const Key& key) {
    {
      std::lock_guard lk(m_);
      busy_.erase(key);
    }
    freed_.notify_all();
  }

  std::mutex m_;
  std::condition_variable freed_;
  std::set<Key> busy_;
};

}  // namespace publish
