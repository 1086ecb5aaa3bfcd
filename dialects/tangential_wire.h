// Family 6, the tangential knife: the direction of a move and the turn the
// knife makes before it, in steps of 1/400 of a full turn. The move line
// itself is a text line (textwire::KnifeTurnLine).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tangential {

inline constexpr int32_t kStepsPerTurn = 400;

// The direction from (x1, y1) to (x2, y2) in radians; 0 for no move.
inline double MoveDirection(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0 && dy == 0.0) return 0.0;
  if (dx == 0.0) return dy >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  return std::atan2(dy, dx);
}

// The turn from the knife's direction *knifeAngle (in steps, -199..200) to
// the direction angle: the shorter way round, -200..200 steps. *knifeAngle
// becomes the new direction.
inline int32_t TurnSteps(double angle, int32_t* knifeAngle) {
  constexpr double kStepsPerRadian = kStepsPerTurn / (2 * std::numbers::pi);
  // Nearest step; an exact half goes down.
  const double rounded = std::ceil(angle * kStepsPerRadian - 0.5);
  const int32_t steps =
      std::isfinite(rounded) ? static_cast<int32_t>(std::clamp(rounded, -1e9, 1e9)) : 0;
  int32_t delta = steps - *knifeAngle;
  // A turn of many whole revolutions is reduced to its last one.
  delta %= kStepsPerTurn;
  if (delta < -200) delta += kStepsPerTurn;
  if (delta > 200) delta -= kStepsPerTurn;
  *knifeAngle += delta;
  if (*knifeAngle < -199) *knifeAngle += kStepsPerTurn;
  if (*knifeAngle > 200) *knifeAngle -= kStepsPerTurn;
  return delta;
}

}  // namespace tangential
