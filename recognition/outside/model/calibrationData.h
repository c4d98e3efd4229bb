#ifndef RECOGNITION_OUTSIDE_CALIBRATIONDATA_H
#define RECOGNITION_OUTSIDE_CALIBRATIONDATA_H

// A pinhole camera over a ground plane. Calibration file (text, "C" numbers):
//   calibration
//   K <9 values, row by row>     camera matrix
//   R <9 values, row by row>     camera rotation (camera axes in world coordinates)
//   o <3 values>                 camera position
//   n <3 values>                 ground normal (pointing up)
//   d <1 value>                  ground offset: the ground is n . X = d

#include <array>
#include <string>

typedef std::array<double, 3> Vec3;
typedef std::array<double, 9> Mat3;  // row by row

struct CalibrationData {
  Mat3 K{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Mat3 R{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Vec3 o{{0, 0, 0}};
  Vec3 n{{0, 1, 0}};
  double d = 0;

  // Strict reading: false (nothing changed) with the error naming file and
  // line for a missing or non-finite value, a singular K or a zero normal.
  // The normal is scaled to unit length.
  bool load(const std::string &fileName, std::string &error);
  std::string text() const;

  // Image point of a world point: imageScale * K * R^T (W - o), divided by
  // its third coordinate; false behind the camera.
  bool world2Img(const Vec3 &world, double imageScale, double &x, double &y) const;
  // Signed height of a point over the ground.
  double distFromGround(const Vec3 &p) const;
  // Direction of the viewing ray through the image point (world
  // coordinates, not normalised); false for an image scale <= 0.
  bool viewingRay(double x, double y, double imageScale, Vec3 &dir) const;
  // Ground point seen at the image point; false when the viewing ray never
  // meets the ground in front of the camera.
  bool posOnGroundPlane(double x, double y, double imageScale, Vec3 &ground) const;
  // The ground's unit normal on the camera's side: "up" for an object
  // standing on the ground in view.
  Vec3 upNormal() const;
  // The vertical plane through `through` that faces the camera (its normal
  // is the horizontal direction from the point to the camera; `up` gives
  // the vertical) as normal and offset, normal . X = offset; false when the
  // camera stands straight above or below the point.
  bool verticalPlaneFacingCamera(const Vec3 &through, const Vec3 &up, Vec3 &normal,
                                 double &offset) const;
  // Point where the ray from `origin` along `dir` meets the plane
  // normal . X = offset; false when it runs parallel or points away.
  static bool intersectWithPlane(const Vec3 &origin, const Vec3 &dir, const Vec3 &normal,
                                 double offset, Vec3 &hit);
  // Unit direction on the ground pointing away from the camera: its viewing
  // axis laid into the plane perpendicular to `up` (the image's up axis
  // when the camera looks straight down).
  Vec3 awayOnGround(const Vec3 &up) const;
  // The vector turned by `angle` (radians) about the unit axis.
  static Vec3 rotateAbout(const Vec3 &axis, double angle, const Vec3 &v);
};

#endif
