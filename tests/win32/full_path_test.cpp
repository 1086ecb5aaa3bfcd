// Which names of a plot data file count as full paths on Windows: the job
// list names files by drive or network path, and a name taken from the
// current directory must never be read or deleted.
#include <gtest/gtest.h>

#include <string>

#include "platform/api/host.h"

namespace {

TEST(FullPathTest, DriveAndNetworkPathsAreFullOthersAreNot) {
  struct Case {
    const char* path;
    bool full;
  };
  for (const Case c : {Case{"C:\\JOBS\\A.PLT", true}, Case{"c:/jobs/a.plt", true},
                       Case{"\\\\server\\share\\a.plt", true}, Case{"/tmp/a.plt", true},
                       Case{"C:A.PLT", false},  // relative to the drive's current directory
                       Case{"JOBS\\A.PLT", false}, Case{"a.plt", false}, Case{"1:\\a.plt", false},
                       Case{"", false}})
    EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
}

}  // namespace
