#ifndef TESTS_RECORUN_FISHFIXTURE_H
#define TESTS_RECORUN_FISHFIXTURE_H

#include <string>
#include <vector>

// The fish fixture in dir: fish.png (HappyFish at 160x120), fish-mask.png,
// scene.png (stuff.png with the copies: "two", "mirror" or "none") and
// fish.det, learnt by make-detector with its defaults and the given options
// (once per build tree and set of options: later calls copy the files; an
// empty dir only makes sure they are made). Empty on success, else what
// went wrong.
std::string makeFishFixture(const std::string &dir, const std::string &copies,
                            const std::vector<std::string> &options = {});
// The fish fixture of copies "two" with patch.det, a Patch detector learnt
// with make-detector's defaults, and what make-detector printed then in
// patch-learning.txt (once per build tree). Empty on success.
std::string makePatchFixture(const std::string &dir);
// The binaries and photos the fish fixture is made from (the inputs of
// cachedFixture for fixtures made from it).
std::vector<std::string> fishFixtureInputs();
// A copy of the detector file with its mirrored-objects flag set.
std::string flippedDetector(const std::string &dir);

// One entry of a "Final Hypotheses:" listing.
struct ListedHypothesis {
  int x = 0, y = 0;
  float scale = 0;
  int left = 0, top = 0, width = 0, height = 0;  // the box
  int detector = -1;
  bool flipped = false;
};
// The entries of the last "Final Hypotheses:" listing in the text; ok is
// false when there is no complete listing.
std::vector<ListedHypothesis> finalListing(const std::string &text, bool &ok);

extern const std::string kRevovav;

#endif
