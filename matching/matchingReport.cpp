// The matching evaluation report.
#include "matching/matchingReport.h"

#include <algorithm>
#include <iostream>

#include "ImageContent/report.h"
#include "matching/descriptorMatching.h"
#include "matching/matchChecks.h"
#include "matrix/matrix.h"

namespace {

// 100 count / base in double precision; 0 when there is no base.
double percent(double count, double base) { return base != 0 ? 100.0 * count / base : 0.0; }

// Example: count 30 with base 120 prints "label30 of 120 25%".
void rateLine(std::ostream &out, const char *label, size_t count, size_t base) {
  out << label << count << " of " << base << " " << percent(count, base) << "%" << std::endl;
}

}  // namespace

float matchSimilarDescriptors(const FeatureList &list1, const FeatureList &list2, const Matrix &H,
                              float thr, std::ostream &report) {
  const size_t n1 = list1.size(), n2 = list2.size();
  report << "Similarity threshold: " << thr << std::endl;

  FeatureList l1, l2;
  matchPointsByHomography(list1, list2, l1, l2, H, 10);
  report << "corners size 1: " << n1 << " corners size 2: " << n2 << std::endl;
  rateLine(report, "matched by loc.: ", l1.size(), n1);
  checkScaleByHomography(l1, l2, H, 0.3f);
  rateLine(report, "matched by loc., scale: ", l1.size(), n1);
  checkAngleByHomography(l1, l2, H, 0.15f);
  rateLine(report, "matched by loc., scale, angle: ", l1.size(), n1);
  // The l-r count is always written as 0, and the r-l count is the number of possible pairs.
  report << std::endl << "matched l-r " << 0 << std::endl;
  report << std::endl << "matched r-l " << l2.size() << std::endl;
  // The base here is the smaller of the two list sizes.
  report << "matched / detected " << percent(l1.size(), std::min(n1, n2)) << "%" << std::endl;
  const float possible = (float)l1.size();

  FeatureList d1, d2;
  // Every region of list1 is compared with every region of list2. A pair counts only when
  // descriptorDistance returns true and d is below thr, so one region can appear in several pairs.
  for (size_t i = 0; i < n1; i++) {
    reportOut() << "\rdescriptor " << i << std::flush;
    for (size_t j = 0; j < n2; j++) {
      float d;
      if (descriptorDistance(list1[i], list2[j], d) && d < thr) {
        d1.push_back(list1[i]);
        d2.push_back(list2[j]);
      }
    }
  }
  report << "matched by descriptor: " << d1.size() << "  of all " << n1 << " "
         << percent(d1.size(), n1) << "%" << std::endl;
  reportOut() << std::endl
              << "matched by descriptor: " << d1.size() << "  of all " << n1 << " "
              << percent(d1.size(), n1) << "%" << std::endl;

  // checkMatches with useHomography = 1 applies the position test with a 3 px radius, tighter than
  // the 10 px used to count the possible pairs.
  if (!d1.empty()) {
    checkMatches(d1, d2, H, 3.0f, 1);
    checkScaleByHomography(d1, d2, H, 0.3f);
    checkAngleByHomography(d1, d2, H, 0.15f);
  }
  report << "matched by descriptor: " << d1.size() << " correct of all " << n1 << " "
         << percent(d1.size(), n1) << "%" << std::endl;
  report << "matched by descriptor: " << d1.size() << " correct of possible " << possible << " "
         << percent(d1.size(), possible) << "%" << std::endl;
  reportOut() << "matched by descriptor: " << d1.size() << " correct of possible " << possible
              << " " << percent(d1.size(), possible) << "%" << std::endl;
  // Example: 40 possible pairs and 30 verified pairs return 0.75.
  return possible != 0 ? (float)d1.size() / possible : 0.0f;
}
