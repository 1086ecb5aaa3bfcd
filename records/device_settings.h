// Option values of the device description, and the small records that options
// fill. They live for the whole run: a job that does not give an option keeps
// what the previous job left (unless its reader sets a value when it is absent).
#pragma once

#include <cstdint>
#include <vector>

#include "records/operating_modes.h"

struct DeviceSettings {
  int32_t threeD;  // set by the job driver
  int32_t ffGiven;
  int32_t bsGiven;  // cleared by OC
  int32_t awGiven;
  int32_t ocGiven;
  int32_t tiGiven;
  int32_t teGiven;
  int32_t inGiven;
  int32_t atGiven;
  int32_t icGiven;
  int32_t bhMode;
  int32_t icValue;
  char teText[128];
  char tiText[128];
  char icName1[10];
  char icName2[10];
  char penUpTail3D[20];    // job driver
  char penDownTail3D[16];  // job driver
  char bhName[10];
  char bhName2[10];
  char bhName1[10];
  char curvePenDown[10];  // vector output
  char atName[20];
  char ffText[50];
  int32_t inValue;
  int32_t bsValue;
  int32_t ocValue;
  int32_t atValue;
  int32_t opMode;
  int32_t emMode;
  double alLimit;
  int32_t alGiven;
  double ppFactor;
  double bhValue;
  // Option CF: the curve fitter (0 the walk, 1 the tangent fitter) and the arc
  // command form (0 the full form, 1 the compact form of modes 1 and 6).
  int32_t cfFitter;
  int32_t cfArcForm;
};

// Start values, set once per run.
inline void SetDeviceSettingsDefaults(DeviceSettings& s) {
  s = DeviceSettings{};
  s.inValue = 10;
  s.opMode = kOpCloseAfterJobDefault;
  s.alLimit = 500000.0;
  s.ppFactor = 1.0;
  s.bhValue = 20.0;
}

struct PcRecord {  // option PC: dashed cutting
  int32_t pcGiven;
  int32_t pcState;  // kept by the vector output, not by the option
  int32_t pcMode;
  double pcDistance1;  // stored x100
  double pcDistance2;  // stored x100
  double pcAngle;      // radians
};

inline void SetPcDefaults(PcRecord& r) {
  r = PcRecord{};
  r.pcState = 1;
}

struct SmRecord {  // option SM: drag-knife compensation
  int32_t smGiven;
  double smValue;
  int32_t smCount;
  int32_t smLong;
};

inline void SetSmDefaults(SmRecord& r) { r = SmRecord{}; }

inline constexpr int kDpmEntries = 11;
inline constexpr int kDpmTextSize = 255;

struct DpmEntry {
  char dpmText[kDpmTextSize];
  int32_t dpmNumber;  // -1 marks a free entry
};

struct DpmTable {  // "DPM:" options of the header text
  int32_t dpmReady;  // 0 until first use in the run
  int32_t dpmCount;  // DPM options read for the current job
  int32_t dpmCurrent;
  DpmEntry entries[kDpmEntries];
};

struct RgRecord {  // option RG, and the binary output block of family 9
  std::vector<uint8_t> rgBuffer;  // 8000 bytes while a family 9 output is open
  int32_t rgLength;               // bytes waiting in rgBuffer
  int32_t rgUp;
  int32_t rgDown;
  double rgA, rgB, rgE, rgD, rgC, rgF;
  int32_t rgOffset;
};
