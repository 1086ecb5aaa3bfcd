// The modes that options select, by name. The option fields keep their
// numbers (stored descriptions give them), the code reads these names.
#pragma once

#include <cstdint>

// ---- opMode (option OP): how the port lives across jobs ----
// 0 and 1 open the port for each job and close it after; 2 and 3 open it and
// keep it open, and the next job (a continuation) carries on where the knife
// is. Other values leave the port as it is.
inline constexpr int32_t kOpCloseAfterJob = 0;
inline constexpr int32_t kOpCloseAfterJobDefault = 1;
inline constexpr int32_t kOpKeepOpen = 2;
inline constexpr int32_t kOpKeepOpenAlt = 3;

inline bool OpensPort(int32_t opMode) {
  return opMode >= kOpCloseAfterJob && opMode <= kOpKeepOpenAlt;
}
inline bool ClosesAfterJob(int32_t opMode) {
  return opMode == kOpCloseAfterJob || opMode == kOpCloseAfterJobDefault;
}
inline bool KeepsPosition(int32_t opMode) {
  return opMode == kOpKeepOpen || opMode == kOpKeepOpenAlt;
}

// ---- bhMode (option BH): the arc command form ----
inline constexpr int32_t kBhChords = 0;           // no arc commands: curves become short moves
inline constexpr int32_t kBhChordsByLength = 2;    // no arc commands: chords counted by length
inline constexpr int32_t kBhChordsNoArcs = 5;      // as 2; what a description without BH gets
inline constexpr int32_t kBhCentreAngleFlag = 1;   // centre, sweep in degrees, "1"
inline constexpr int32_t kBhRadiusAngles = 3;      // radius, start angle, sweep
inline constexpr int32_t kBhFixedLine = 4;         // "O cx cy r ex ey sign" CR LF
inline constexpr int32_t kBhCentreAngle = 6;       // centre, sweep in degrees
inline constexpr int32_t kBhRadiusAnglesMove = 7;  // as 3, then a pen-down move to the end
inline constexpr int32_t kBhEndCentre = 8;         // end point, absolute centre
inline constexpr int32_t kBhEndCentreRelative = 9; // end point, centre from the start

// ---- icValue (option IC): the curve pen words ----
inline constexpr int32_t kIcLines = 0;          // icName1 / icName2 as lines before and after
inline constexpr int32_t kIcPenDownWord = 1;    // the pen-down word while a curve is drawn
inline constexpr int32_t kIcFirstPenDown = 2;   // icName1 once, at the first pen-down of a path

// ---- emMode (option EM) ----
inline constexpr int32_t kEmSendAll = 0;
// The first pen-up move to the origin is sent once per run; later pen-up
// moves to where the knife already is are dropped.
inline constexpr int32_t kEmDropLiftInPlace = 1;

// ---- pcMode (option PC): the mark of dashed cutting ----
inline constexpr int32_t kPcDash = 0;    // cut lengths with gaps
inline constexpr int32_t kPcDot = 1;     // a point: pen down and up in place
inline constexpr int32_t kPcCross = 2;
inline constexpr int32_t kPcSquare = 3;

// ---- atValue (option AT) ----
inline constexpr int32_t kAtFirstPenDownLine = 1;  // the first pen-down is a line of its own
