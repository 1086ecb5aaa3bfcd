// Device start and plot end: the scale, then the dialect's start; the feed
// length of a plot and the dialect's end on the roll or on a single sheet.
#include "engine/device_start.h"

#include <cmath>

#include "dialects/dialect.h"
#include "output/output.h"
#include "platform/api/ui.h"
#include "plotdata/plotdata.h"
#include "records/operating_modes.h"
#include "records/records.h"

namespace {

JobRecord& Job() {
  return *gRecords->job;
}
HeaderBlock& Header() {
  return *gRecords->job->header;
}

// The x origin offset counts in whole millimetres. A damaged file's value
// (NaN, huge) is held to a kilometre, far beyond any media.
int64_t WholeMillimetres(float mm) {
  constexpr double kLimitMm = 1e6;
  if (std::isnan(mm)) return 0;
  return static_cast<int64_t>(std::trunc(std::fmax(-kLimitMm, std::fmin(kLimitMm, mm))));
}

int EndPlot(const PlotBox& extent, int sheetMode) {
  JobRecord& job = Job();
  if (!job.header) return 0;
  const HeaderBlock& h = Header();
  const Dialect& dialect = JobDialect();
  // A plot without a single point keeps the box's start values (right far
  // below left): it has nothing to feed past and no knife to bring back.
  if (extent.right < extent.left) return 1;
  const int64_t feed = (int64_t{extent.right} - extent.left) + WholeMillimetres(h.originX()) * 100 +
                       h.feedAddition();
  if (sheetMode == 0) {
    if (!dialect.endOnRoll(feed)) return 0;
    if (dialect.feedsOnRoll && gRecords->sm->smGiven) job.penState = 'U';
    return 1;
  }
  return dialect.endOnSheet(feed, KeepsPosition(job.settings.opMode));
}

}  // namespace

int InitDevice(const PlotBox& extent, int fullInit) {
  if (fullInit == 0) return 1;
  JobRecord& job = Job();
  if (!job.header) return 0;
  const double scale = job.settings.ppFactor * 0.01 / Header().scaleDivisor();
  if (!std::isfinite(scale) || scale == 0.0) {
    // No scale means no usable coordinate: say so instead of sending wrong ones.
    ShowMessageBox(gRecords->app->ownerWindow,
                   "The device scale cannot be computed: the resolution value or option PP is 0.",
                   "Cutter", kMbIconExclamation);
    return 0;
  }
  job.deviceScale = scale;
  return JobDialect().start(extent);
}

int FinishPlot(const PlotBox& extent, int sheetMode) {
  // The plot's bytes reach the file or parallel port with its end.
  const int r = EndPlot(extent, sheetMode);
  return FlushOutput() ? r : 0;
}
