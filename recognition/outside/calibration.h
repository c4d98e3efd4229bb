#ifndef RECOGNITION_OUTSIDE_CALIBRATION_H
#define RECOGNITION_OUTSIDE_CALIBRATION_H

// The camera calibration of a test image, with its matrices as the
// program's vectors and matrices (file format: calibrationData.h).

#include <string>

#include "recognition/outside/calibrationData.h"
#include "recognition/outside/featureVector.h"

class Calibration {
 public:
  Calibration();

  FeatureMatrix m_mK;       // camera matrix (3 x 3)
  FeatureMatrix m_mR;       // rotation (3 x 3)
  FeatureVector m_vPos;     // camera position
  FeatureVector m_vGPN;     // ground normal (unit length)
  FeatureVector m_vGP;      // ground plane: normal and offset (4 values)
  float m_fImgScale;        // image pixels per calibrated pixel
  float m_fWorldScale;      // world units per metre
  bool m_bFlag;
  bool m_bLoaded;

  void clear();
  // True when the file holds a sound calibration; reports why not otherwise.
  bool load(const std::string &fileName);
  void print() const;
  // Recomputes the members from the calibration (after clear or load).
  void prepareMatrices();

  bool world2Img(const FeatureVector &world, FeatureVector &img) const;
  bool posOnGroundPlane(const FeatureVector &foot, FeatureVector &ground) const;
  FeatureVector projectIntoGroundPlane(const FeatureVector &v) const;
  bool intersectWithPlane(const FeatureVector &origin, const FeatureVector &dir,
                          FeatureVector &hit) const;
  void rotateInGroundPlane(float angle, const FeatureVector &v, FeatureVector &out) const;
  float distFromGround(const FeatureVector &p) const;

 private:
  CalibrationData m_data;
};

#endif
