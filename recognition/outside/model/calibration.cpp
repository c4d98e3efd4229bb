/*
 * Adapts CalibrationData to callers that work with FeatureVector and FeatureMatrix. The geometry
 * is done in double-precision Vec3 by m_data, and the results are copied into float vectors.
 * prepareMatrices copies m_data into the public members, so it must run again whenever m_data
 * changes; the constructor, clear and load each call it. m_fImgScale is passed to every image
 * projection, so the public member can be changed without re-deriving anything.
 */
#include "recognition/outside/model/calibration.h"

#include <cmath>

#include "ImageContent/report.h"

namespace {

// A missing dimension reads as 0, so a two-value vector becomes (x, y, 0); dimensions past the
// third are ignored.
Vec3 vec3(const FeatureVector &v) {
  return {{v.numDims() > 0 ? v[0] : 0.0, v.numDims() > 1 ? v[1] : 0.0, v.numDims() > 2 ? v[2] : 0.0}};
}

// Always three values, each narrowed from double to float.
FeatureVector feature3(const Vec3 &v) {
  FeatureVector f(3);
  for (int i = 0; i < 3; i++) f[i] = (float)v[(size_t)i];
  return f;
}

}  // namespace

// The default CalibrationData is copied into the members here, so they hold values before any
// load.
Calibration::Calibration()
    : m_mK(3, 3), m_mR(3, 3), m_vPos(3), m_vGPN(3), m_vGP(4), m_fImgScale(1.0f),
      m_fWorldScale(1.0f), m_bFlag(false), m_bLoaded(false) {
  prepareMatrices();
}

void Calibration::clear() {
  m_data = CalibrationData();
  m_bLoaded = false;
  prepareMatrices();
}

bool Calibration::load(const std::string &fileName) {
  std::string error;
  if (load(fileName, error)) return true;
  reportErr() << "Error in Calibration::load(): " << error << std::endl;
  return false;
}

bool Calibration::load(const std::string &fileName, std::string &error) {
  // m_bLoaded and the derived members change only after a successful load.
  if (!m_data.load(fileName, error)) return false;
  m_bLoaded = true;
  prepareMatrices();
  return true;
}

void Calibration::prepareMatrices() {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      m_mK(i, j) = (float)m_data.K[(size_t)(3 * i + j)];
      m_mR(i, j) = (float)m_data.R[(size_t)(3 * i + j)];
    }
  m_vPos = feature3(m_data.o);
  m_vGPN = feature3(m_data.n);
  // Rebuilt as four values: the ground normal followed by the plane offset d.
  m_vGP = FeatureVector(4);
  for (int i = 0; i < 3; i++) m_vGP[i] = (float)m_data.n[(size_t)i];
  m_vGP[3] = (float)m_data.d;
}

void Calibration::print() const {
  reportOut() << "  Camera calibration:\n" << m_data.text() << "  image scale " << m_fImgScale
              << ", world scale " << m_fWorldScale << std::endl;
}

bool Calibration::world2Img(const FeatureVector &world, FeatureVector &img) const {
  double x = 0, y = 0;
  // img is reset to two values before projecting, so it is changed even when false is returned.
  img = FeatureVector(2);
  if (!m_data.world2Img(vec3(world), m_fImgScale, x, y)) return false;
  img[0] = (float)x;
  img[1] = (float)y;
  return true;
}

bool Calibration::posOnGroundPlane(const FeatureVector &foot, FeatureVector &ground) const {
  Vec3 g;
  if (!m_data.posOnGroundPlane(foot.numDims() > 0 ? foot[0] : 0, foot.numDims() > 1 ? foot[1] : 0,
                               m_fImgScale, g))
    return false;
  ground = feature3(g);
  return true;
}

// The image point is not needed: the ground is one plane, so its normal is the same at every
// point.
FeatureVector Calibration::projectIntoGroundPlane(const FeatureVector &) const {
  return feature3(m_data.upNormal());
}

bool Calibration::intersectWithPlane(const FeatureVector &imgPt, const FeatureVector &plane,
                                     FeatureVector &point, FeatureVector &vertical) const {
  // The vertical is the plane's normal (its sign does not matter here).
  Vec3 up = vec3(plane);
  const double len = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  // Written as !(len > 0) so that a NaN length is refused along with zero, before any division.
  if (!(len > 0) || !std::isfinite(len)) return false;
  for (double &c : up) c /= len;

  Vec3 normal, dir, hit;
  double planeOffset = 0;
  // point and vertical are assigned only after the plane, the ray and the hit have all been found.
  if (!m_data.verticalPlaneFacingCamera(vec3(point), up, normal, planeOffset)) return false;
  if (!m_data.viewingRay(imgPt.numDims() > 0 ? imgPt[0] : 0, imgPt.numDims() > 1 ? imgPt[1] : 0,
                         m_fImgScale, dir) ||
      !CalibrationData::intersectWithPlane(m_data.o, dir, normal, planeOffset, hit))
    return false;
  point = feature3(hit);
  vertical = FeatureVector(4);
  for (int i = 0; i < 3; i++) vertical[i] = (float)normal[(size_t)i];
  vertical[3] = (float)planeOffset;
  return true;
}

void Calibration::rotateInGroundPlane(float angle, const FeatureVector &normal,
                                      FeatureVector &out) const {
  Vec3 up = vec3(normal);
  const double len = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  // A zero, NaN or infinite normal yields a fresh three-value out, and no direction is computed.
  if (!(len > 0) || !std::isfinite(len)) {
    out = FeatureVector(3);
    return;
  }
  for (double &c : up) c /= len;
  out = feature3(CalibrationData::rotateAbout(up, angle, m_data.awayOnGround(up)));
}

float Calibration::distFromGround(const FeatureVector &p) const {
  // Computed in double and narrowed to float.
  return (float)m_data.distFromGround(vec3(p));
}
