// The one place where a family number picks its dialect unit.
#include "dialects/dialect.h"
#include "dialects/units.h"
#include "records/records.h"

const Dialect& DialectOf(DeviceFamily family) {
  // The table is indexed by family number, so the entries must stay in the order 0 to 9 and fill
  // kDeviceFamilyCount slots.
  static const Dialect* const kUnits[kDeviceFamilyCount] = {
      &kTextDialect,           // 0
      &kTextPenOnceDialect,    // 1
      &kScrambledFrameDialect, // 2
      &kTextCutDialect,        // 3
      &kTextPageFeedDialect,   // 4
      &kBinaryFrameDialect,    // 5
      &kTangentialDialect,     // 6
      &kBlockProtocolDialect,  // 7
      &kFrameProtocolDialect,  // 8
      &kRotaryDialect,         // 9
  };
  return *kUnits[DeviceFamilyFromNumber(family)];
}

// Dereferences gRecords and its job without a check, so both must exist when this is called.
const Dialect& JobDialect() {
  return DialectOf(gRecords->job->deviceFamily);
}
