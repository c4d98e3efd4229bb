#ifndef RECOGNITION_OUTSIDE_SHAREDCONTAINER_H
#define RECOGNITION_OUTSIDE_SHAREDCONTAINER_H

// A reference-counted handle to one shared value, for the caches that let
// detectors share codebooks and matching results. The block starts with its
// count; the last handle frees it. The count is atomic: handles of one block
// may be copied and dropped in several threads at once (the images of a
// series run side by side with copies of the detectors).

#include <atomic>

// Gives up one share of a block: stops the program when the count is not
// positive (the block was freed already), else decrements it; true when
// the count reached zero and the block must be freed.
bool releaseShare(std::atomic<int> &refcount);

template <class T>
class SharedContainer {
  struct Block {
    std::atomic<int> _refcount;
    T value;
  };

 public:
  SharedContainer() = default;
  explicit SharedContainer(const T &value) : m_block(new Block{{1}, value}) {}
  SharedContainer(const SharedContainer &other) : m_block(other.m_block) {
    if (m_block) m_block->_refcount++;
  }
  SharedContainer &operator=(const SharedContainer &other) {
    if (other.m_block != m_block) {
      if (other.m_block) other.m_block->_refcount++;
      detach();
      m_block = other.m_block;
    }
    return *this;
  }
  ~SharedContainer() { detach(); }

  bool isNull() const { return m_block == nullptr; }
  int refCount() const { return m_block ? m_block->_refcount.load() : 0; }
  T &operator*() { return m_block->value; }
  const T &operator*() const { return m_block->value; }
  T *operator->() { return &m_block->value; }
  const T *operator->() const { return &m_block->value; }

  // Gives up this handle's share; a count that is not positive means the
  // block was freed already, which must stop the program.
  void detach() {
    if (!m_block) return;
    if (releaseShare(m_block->_refcount)) delete m_block;
    m_block = nullptr;
  }

 private:
  Block *m_block = nullptr;
};

#endif
