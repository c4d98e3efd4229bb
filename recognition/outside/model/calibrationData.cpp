/*
 * Loads a pinhole camera calibration from a text file, writes it back as text, and maps between
 * image points and world geometry over a ground plane n . X = d. load parses into a local copy and
 * copies it into *this only after every check passes, scaling the ground normal to unit length so
 * that d and distFromGround are true distances. world2Img maps a world point into camera axes with
 * R^T and projects it with K, while viewingRay undoes that with K^-1 and R, and posOnGroundPlane
 * intersects the resulting ray from o with the ground. The remaining helpers build vertical
 * planes, a ground direction and rotations from the same fields.
 */
#include "recognition/outside/model/calibrationData.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "recognition/outside/io/tokenReader.h"

namespace {

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

// Cofactor expansion along the first row; load uses it to refuse a K whose inverse viewingRay
// could not form.
double det3(const Mat3 &m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Inverse of an invertible 3x3 matrix.
Mat3 inverse3(const Mat3 &m) {
  const double det = det3(m);
  // The adjugate (transposed cofactors) divided by the determinant; load guarantees |det K| >
  // 1e-12 for a loaded K.
  Mat3 inv{{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
            m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
            m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
  for (double &v : inv) v /= det;
  return inv;
}

Vec3 times(const Mat3 &m, const Vec3 &v) {
  return {{m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
           m[6] * v[0] + m[7] * v[1] + m[8] * v[2]}};
}

// Multiplies by the transpose, which for a rotation is its inverse: world directions into camera
// axes.
Vec3 timesTransposed(const Mat3 &m, const Vec3 &v) {
  return {{m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
           m[2] * v[0] + m[5] * v[1] + m[8] * v[2]}};
}

template <size_t N>
bool readValues(TokenReader &in, const char *label, std::array<double, N> &out) {
  if (!in.expect(label)) return false;
  for (size_t i = 0; i < N; i++) {
    // Each value passes through a float, so it keeps only float precision even though the fields
    // are double.
    float v = 0;
    if (!in.finite(v, label)) return false;
    out[i] = v;
  }
  return true;
}

}  // namespace

bool CalibrationData::load(const std::string &fileName, std::string &error) {
  TokenReader in(fileName);
  CalibrationData c;
  // The single offset is read into a one-element array so that readValues serves it too; it
  // becomes d only after the normal is scaled.
  std::array<double, 1> offset{{0}};
  // The && chain stops at the first missing or bad value; the reader keeps that failure for the
  // check below.
  if (in.expect("calibration") && readValues(in, "K", c.K) && readValues(in, "R", c.R) &&
      readValues(in, "o", c.o) && readValues(in, "n", c.n) && readValues(in, "d", offset)) {
    // These checks run only when every value was read, and only the first failing one is reported.
    if (!in.atEnd()) in.fail("text after the calibration");
    else if (!(std::fabs(det3(c.K)) > 1e-12)) in.fail("the camera matrix K is singular");
    else if (!(dot(c.n, c.n) > 1e-24)) in.fail("the ground normal is zero");
  }
  // On any failure *this stays as it was, since c is copied only at the end.
  if (!in.ok()) {
    error = in.error();
    return false;
  }
  // Example: n = (0, 2, 0) and d 4 become n = (0, 1, 0) and d = 2, the same plane with a unit
  // normal.
  const double len = std::sqrt(dot(c.n, c.n));
  for (double &v : c.n) v /= len;
  c.d = offset[0] / len;
  *this = c;
  return true;
}

std::string CalibrationData::text() const {
  std::ostringstream s;
  // The classic locale writes '.' as the decimal point, and nine significant digits reproduce
  // every float value load read.
  s.imbue(std::locale::classic());
  s.precision(9);
  s << "calibration\nK";
  for (double v : K) s << " " << v;
  s << "\nR";
  for (double v : R) s << " " << v;
  s << "\no " << o[0] << " " << o[1] << " " << o[2] << "\nn " << n[0] << " " << n[1] << " "
    << n[2] << "\nd " << d << "\n";
  return s.str();
}

bool CalibrationData::world2Img(const Vec3 &world, double imageScale, double &x,
                                double &y) const {
  const Vec3 rel{{world[0] - o[0], world[1] - o[1], world[2] - o[2]}};
  const Vec3 p = times(K, timesTransposed(R, rel));
  // p[2] is the depth along the camera axis; zero or less means on or behind the camera, and the
  // negated test also rejects NaN.
  if (!(p[2] > 0)) return false;
  x = imageScale * p[0] / p[2];
  y = imageScale * p[1] / p[2];
  // A depth near zero can overflow x and y even when it is positive.
  return std::isfinite(x) && std::isfinite(y);
}

// Positive on the side the normal points to, in world units because load scales n to unit length.
double CalibrationData::distFromGround(const Vec3 &p) const { return dot(n, p) - d; }

bool CalibrationData::intersectWithPlane(const Vec3 &origin, const Vec3 &dir,
                                         const Vec3 &normal, double offset, Vec3 &hit) {
  const double denom = dot(normal, dir);
  if (!(std::fabs(denom) > 1e-12)) return false;
  // Solves normal . (origin + t dir) = offset. Example: origin (0, 5, 0), dir (0, -1, 0), normal
  // (0, 1, 0), offset 0 give denom -1, t = 5, hit (0, 0, 0).
  const double t = (offset - dot(normal, origin)) / denom;
  // Only hits ahead of the origin count; a NaN t fails the first test.
  if (!(t > 0) || !std::isfinite(t)) return false;
  hit = {{origin[0] + t * dir[0], origin[1] + t * dir[1], origin[2] + t * dir[2]}};
  return true;
}

bool CalibrationData::viewingRay(double x, double y, double imageScale, Vec3 &dir) const {
  if (!(imageScale > 0)) return false;
  // Removes imageScale so the point is in K's units, as homogeneous coordinates with third value
  // 1.
  const Vec3 pixel{{x / imageScale, y / imageScale, 1}};
  // K^-1 gives the direction in camera axes and R turns it into world axes, reversing world2Img.
  dir = times(R, times(inverse3(K), pixel));
  return std::isfinite(dir[0]) && std::isfinite(dir[1]) && std::isfinite(dir[2]);
}

bool CalibrationData::posOnGroundPlane(double x, double y, double imageScale,
                                       Vec3 &ground) const {
  Vec3 dir;
  return viewingRay(x, y, imageScale, dir) && intersectWithPlane(o, dir, n, d, ground);
}

Vec3 CalibrationData::upNormal() const {
  // Example: a camera at height -3 flips n so the result points towards it.
  const double side = distFromGround(o) < 0 ? -1.0 : 1.0;
  return {{side * n[0], side * n[1], side * n[2]}};
}

namespace {

// v without its component along the unit vector u, scaled to unit length;
// false when nothing is left.
bool perpendicularUnit(const Vec3 &v, const Vec3 &u, Vec3 &out) {
  const double k = dot(v, u);
  Vec3 p{{v[0] - k * u[0], v[1] - k * u[1], v[2] - k * u[2]}};
  const double len = std::sqrt(dot(p, p));
  // len near zero means v lies along u.
  if (!(len > 1e-9) || !std::isfinite(len)) return false;
  for (double &c : p) c /= len;
  out = p;
  return true;
}

}  // namespace

bool CalibrationData::verticalPlaneFacingCamera(const Vec3 &through, const Vec3 &up,
                                                Vec3 &normal, double &offset) const {
  const Vec3 toCamera{{o[0] - through[0], o[1] - through[1], o[2] - through[2]}};
  // Removing the up component of the direction to the camera leaves the horizontal normal.
  if (!perpendicularUnit(toCamera, up, normal)) return false;
  // This offset puts `through` on the plane.
  offset = dot(normal, through);
  return true;
}

Vec3 CalibrationData::awayOnGround(const Vec3 &up) const {
  const Vec3 viewing{{R[2], R[5], R[8]}};  // the camera's z axis in the world
  const Vec3 imageUp{{-R[1], -R[4], -R[7]}};  // image rows grow downwards
  Vec3 away{{0, 0, 0}};
  // When the viewing axis is parallel to up, the image's up axis is used; if both fail, the zero
  // vector is returned.
  if (!perpendicularUnit(viewing, up, away)) perpendicularUnit(imageUp, up, away);
  return away;
}

Vec3 CalibrationData::rotateAbout(const Vec3 &axis, double angle, const Vec3 &v) {
  // Rodrigues' rotation.
  const double c = std::cos(angle), s = std::sin(angle), k = dot(axis, v) * (1 - c);
  const Vec3 x = cross(axis, v);
  return {{v[0] * c + x[0] * s + axis[0] * k, v[1] * c + x[1] * s + axis[1] * k,
           v[2] * c + x[2] * s + axis[2] * k}};
}
