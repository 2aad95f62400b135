/*
 * Builds, blends and reads back rotations, and moves numbers, angles and vectors towards targets.
 * The functions work on the values passed in and keep no state between calls; smoothDamp() hands
 * its velocity back through an argument. Rotations are read back through EulerMatrix, shared by
 * eulerAngles(), yaw() and pitch() so that their results agree. Angles are taken and returned in
 * degrees, with radians used only around the trigonometric calls.
 */
#include "platform/math.h"

#include <algorithm>

namespace dw {

Quat Quat::axisAngle(Vec3 axis, float degrees) {
  // A quaternion holds half the turn: 90 degrees gives h = 45 degrees, so s and w are both about
  // 0.707. An axis too short to normalize becomes zero and leaves x, y and z at 0.
  Vec3 n = axis.normalized();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

namespace {

// axisAngle about a unit axis (0 = X, 1 = Y, 2 = Z) with the very same bits:
// the axis needs no normalizing, and a +0 angle is exactly the identity, so
// it costs no sine or cosine (a -0 angle still takes the full path).
Quat axisTurn(int axis, float degrees) {
  if (sameBits(degrees, 0.0f)) return {};
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  float z = 0.0f * s;  // the other components, signed as axisAngle's 0 * s
  Quat q{z, z, z, std::cos(h)};
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

}  // namespace

Quat Quat::euler(Vec3 d) {
  Quat qx = axisTurn(0, d.x);
  Quat qy = axisTurn(1, d.y);
  Quat qz = axisTurn(2, d.z);
  return qy * qx * qz;
}

float normalizeAngle(float degrees) {
  // -30 becomes 330 and 725 becomes 5.
  float a = fmod360(degrees);
  if (a < 0) a += 360.0f;
  // Adding 360 to a tiny negative such as -0.000001 rounds to exactly 360, which has to fold to 0
  // to stay in range.
  if (a >= 360.0f) a -= 360.0f;
  return a == 0.0f ? 0.0f : a;  // folds -0 to 0
}

namespace {

// The elements of R = Ry * Rx * Rz (column vectors) that the Euler angles
// are read from.
struct EulerMatrix {
  float m00, m02, m10, m11, m12, m20, m22;
  explicit EulerMatrix(Quat q) {
    // The element formulas below hold only for a unit quaternion.
    q = q.normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m00 = 1 - 2 * (yy + zz);
    m02 = 2 * (xz + wy);
    m10 = 2 * (xy + wz);
    m11 = 1 - 2 * (xx + zz);
    m12 = 2 * (yz - wx);
    m20 = 2 * (xz - wy);
    m22 = 1 - 2 * (xx + yy);
  }
  // Rounding can push the sine just past 1, where asin gives NaN.
  float sinX() const { return std::clamp(-m12, -1.0f, 1.0f); }
  // Reached at about 89.74 degrees of pitch, up or down. There m02 and m22 are both close to 0, so
  // their atan2 would be mostly rounding noise.
  static bool locked(float sx) { return std::fabs(sx) >= 0.99999f; }
  // Gimbal lock puts all of the remaining turn into Y.
  float yawRadians(float sx) const { return locked(sx) ? std::atan2(-m20, m00) : std::atan2(m02, m22); }
};

}  // namespace

Vec3 Quat::eulerAngles() const {
  EulerMatrix m(*this);
  float sx = m.sinX();
  float ex = std::asin(sx);
  float ey = m.yawRadians(sx);
  float ez = EulerMatrix::locked(sx) ? 0.0f : std::atan2(m.m10, m.m11);
  return {normalizeAngle(ex * kRad2Deg), normalizeAngle(ey * kRad2Deg), normalizeAngle(ez * kRad2Deg)};
}

float Quat::yaw() const {
  EulerMatrix m(*this);
  return normalizeAngle(m.yawRadians(m.sinX()) * kRad2Deg);
}

float Quat::pitch() const { return normalizeAngle(std::asin(EulerMatrix(*this).sinX()) * kRad2Deg); }

Quat Quat::yawRotation(float degrees) { return euler({0, degrees, 0}); }

Quat Quat::lookRotation(Vec3 dir, Vec3 up) {
  Vec3 f = dir.normalized();
  if (f.sqrLength() == 0) return {};
  Vec3 r = cross(up, f);
  // Looking along `up` makes the cross product vanish. World Z then stands in for `up`, and if the
  // view runs along Z too, X is taken as the right.
  if (r.sqrLength() < 1e-10f) r = cross(Vec3{0, 0, 1}, f).sqrLength() > 1e-10f ? cross(Vec3{0, 0, 1}, f) : Vec3{1, 0, 0};
  r = r.normalized();
  Vec3 u = cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by a component that is well away from 0, since a small divisor would
  // magnify rounding. For the identity the trace is 3, so s = 4 and w = 0.25 * 4 = 1.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

float angleBetween(Quat a, Quat b) {
  // q and -q are the same rotation, so the sign is dropped; otherwise equal rotations could
  // measure 360 degrees apart.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

Quat slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Flipping b keeps its rotation but makes the blend take the shorter way round.
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // For nearly equal rotations sin(th) approaches 0 and the division below loses precision, so a
  // straight blend is normalized instead.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}.normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
  float angle = angleBetween(from, to);
  // Avoids dividing by 0. With 90 degrees between and 30 allowed, t is 1/3.
  if (angle == 0.0f) return to;
  return slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float angleBetween(Vec3 a, Vec3 b) {
  float d = std::sqrt(a.sqrLength() * b.sqrLength());
  if (d < 1e-15f) return 0;
  return std::acos(std::clamp(dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}

float deltaAngle(float current, float target) {
  // From 350 to 10 the difference is -340, and adding 360 gives 20. An exact -180 comes out as
  // 180.
  float d = fmod360(target - current);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float len = d.length();
  // The test for 0 matters with a negative maxDelta, where the first test fails and the division
  // would be by 0.
  if (len <= maxDelta || len == 0) return target;
  return current + d / len * maxDelta;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // Approximates exp(-x) without the call: at x = 1 it gives 1 / 2.715, about 0.368.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  change = std::clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True when the result has passed the real target, from either side. It is then pinned there,
  // which makes the velocity 0.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = dt > 0 ? (out - original) / dt : 0;
  }
  return out;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float lerpf(float a, float b, float t) { return a + (b - a) * clamp01(t); }
// An empty range gives 0 instead of a division by 0.
float inverseLerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }

}  // namespace dw
