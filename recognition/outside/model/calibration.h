#ifndef RECOGNITION_OUTSIDE_CALIBRATION_H
#define RECOGNITION_OUTSIDE_CALIBRATION_H

// The camera calibration of a test image, with its matrices as the
// program's vectors and matrices (file format: calibrationData.h).

#include <string>

#include "recognition/outside/model/calibrationData.h"
#include "recognition/outside/model/featureVector.h"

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
  // The same, silent: why the file was refused goes to error.
  bool load(const std::string &fileName, std::string &error);
  void print() const;
  // Recomputes the members from the calibration (after clear or load).
  void prepareMatrices();

  // Image point of a world point (img[0] = x, img[1] = y); false behind
  // the camera.
  bool world2Img(const FeatureVector &world, FeatureVector &img) const;
  // Where the viewing ray through the image point foot (x, y) meets the
  // ground; false when it never does in front of the camera.
  bool posOnGroundPlane(const FeatureVector &foot, FeatureVector &ground) const;
  // The ground's unit normal at the ground point seen at the image point:
  // the same everywhere on the planar ground, pointing to the camera's side
  // ("up" for an object standing in view).
  FeatureVector projectIntoGroundPlane(const FeatureVector &imgPt) const;
  // The viewing ray through the image point imgPt meets the vertical plane
  // (upright on the ground plane `plane`: normal and offset) through
  // `point` that faces the camera: `point` becomes the hit and `vertical`
  // that plane (normal and offset). False, both left alone, when there is
  // no such plane (camera straight above the point, no ground normal) or
  // the ray does not meet it in front of the camera.
  bool intersectWithPlane(const FeatureVector &imgPt, const FeatureVector &plane,
                          FeatureVector &point, FeatureVector &vertical) const;
  // A direction in the ground plane, perpendicular to the ground normal:
  // the one pointing away from the camera turned by angle (radians) about
  // the normal (counter-clockwise seen from its tip); unit length.
  void rotateInGroundPlane(float angle, const FeatureVector &normal, FeatureVector &out) const;
  float distFromGround(const FeatureVector &p) const;

 private:
  CalibrationData m_data;
};

#endif
