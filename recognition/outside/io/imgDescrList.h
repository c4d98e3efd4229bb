#ifndef RECOGNITION_OUTSIDE_IMGDESCRLIST_H
#define RECOGNITION_OUTSIDE_IMGDESCRLIST_H

// Annotation lists (IDL): per image its name and its boxes. One line per
// image:
//   "name": (x1, y1, x2, y2):score, (x1, y1, x2, y2):score;
// the last line ends in "." instead of ";", an image without boxes is just
// "name". A box may carry "/tag" after its score.

#include <string>
#include <vector>

struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double score = 0;
  int tag = 0;
};

struct ImgDescr {
  std::string m_sName;
  std::vector<Rect> m_vRects;
};

class ImgDescrList {
 public:
  ImgDescrList() = default;
  // Reads the file; an unreadable or malformed file gives an empty list and
  // a message naming file and line on the error stream.
  explicit ImgDescrList(const std::string &fileName);

  // Strict reading: false (list unchanged) with the error set.
  bool load(const std::string &fileName, std::string &error);
  bool save(const std::string &fileName) const;
  std::string text() const;
  void print() const;

  unsigned size() const { return (unsigned)m_entries.size(); }
  ImgDescr &operator[](unsigned i) { return m_entries[i]; }
  const ImgDescr &operator[](unsigned i) const { return m_entries[i]; }
  // The entry of that image, appended when there is none.
  ImgDescr &findOrCreate(const std::string &name);
  // Keeps the first n entries (all when there are fewer).
  void keepFirst(unsigned n) {
    if (n < m_entries.size()) m_entries.resize(n);
  }
  // Removes entry i; the later ones move up.
  void erase(unsigned i) {
    if (i < m_entries.size()) m_entries.erase(m_entries.begin() + i);
  }

 private:
  std::vector<ImgDescr> m_entries;
};

#endif
