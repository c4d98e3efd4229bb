#ifndef MATCHING_VOTING_H
#define MATCHING_VOTING_H

// Two interactive analyses of two region lists without a known relation
// between the images: the descriptor-neighbour order of every pair in both
// directions with the agreement of their spatial neighbourhoods, and votes
// for the scale and translation between the images. Both only print, write
// the vote image "Hsimil.pgm" and pause by reading one character from
// answers after each step; neither changes a list.

#include <iostream>
#include <vector>

#include "features/corner.h"

class ImageContent;

// Squared descriptor distances of every record pair, row i for list1[i]
// (zeros-length lists give an empty matrix); order positions likewise.
struct FloatGrid {
  int rows = 0, cols = 0;
  std::vector<float> values;
  FloatGrid(int r, int c, float v) : rows(r), cols(c), values((size_t)r * c, v) {}
  float &operator()(int r, int c) { return values[(size_t)r * cols + c]; }
  float operator()(int r, int c) const { return values[(size_t)r * cols + c]; }
};

// Combined order positions: for every region of list1 its descriptor
// neighbours in list2 below thr, nearest first (the list starts with index 0
// and holds at most 40), give R(i, j) = position; the same backward adds the
// position of i among the neighbours of j. 200 where no position was given;
// nothing is entered when either list is empty.
FloatGrid neighbourOrder(const FeatureList &list1, const FeatureList &list2, float thr);

// Orders the descriptor neighbours (distance below thr, at most 40) of every
// region in both directions into R (the sum of the two positions, 200 where
// none), and for every pair with R below 50 reports its spatial
// neighbourhoods through computeVotes.
void matchDescriptorsNearest(const FeatureList &list1, const FeatureList &list2, float thr,
                             std::istream &answers = std::cin);
// Counts the neighbour pairs (a of N1, b of N2) with R(a, b) below 50,
// prints "|N1|  |N2|" and "count  count", pauses; returns 1. list1, list2, i
// and j are not read.
int computeVotes(const FeatureList &list1, const FeatureList &list2, int i, int j,
                 const std::vector<int> &N1, const std::vector<int> &N2, const FloatGrid &R,
                 std::istream &answers = std::cin);
// Does nothing.
void angleOrder(const FeatureList &list, int index, std::vector<int> &order);

// Adds the weight w bilinearly at column x, row y of the vote image; nothing
// outside the cells that have a right and a lower neighbour.
void putVote(ImageContent *votes, float x, float y, float w);
// Votes of one group pair at trial scale k into votes[k].
void matchScale(std::vector<ImageContent *> &votes, const FeatureList &list1,
                const FeatureList &list2, const std::vector<float> &scales, int k);
// Votes of every group pair whose scale ratio is within 1/0.9 of a trial
// scale, then each vote image in turn normalised to 0..0.01 and written to
// "Hsimil.pgm", with a pause after each.
void matchScale(std::vector<ImageContent *> &votes, const std::vector<FeatureList> &groups1,
                const std::vector<FeatureList> &groups2, const std::vector<float> &scales,
                std::istream &answers = std::cin);
// Trial scales 0.5 x 1.4^n below 2.5, groups of consecutive records with
// equal scale, and the votes. A second image under 10 pixels on a side gets
// no vote images and no file. image1 is not read.
void matchWheels(ImageContent *image1, ImageContent *image2, const FeatureList &list1,
                 const FeatureList &list2, std::istream &answers = std::cin);

// Runs of consecutive records with exactly equal cornerScale.
std::vector<FeatureList> groupByScale(const FeatureList &list);

#endif
