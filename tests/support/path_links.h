// Checks on the links of a path list, shared by the path store and splitter tests.
#pragma once

#include <gtest/gtest.h>

#include "plotdata/plotdata.h"

// Checks that next/prev of the paths and of each path's points agree, and that
// lastPoint names the last point.
inline void ExpectLinked(const PathRecord* list) {
  const PathRecord* prev = nullptr;
  for (const PathRecord* path = list; path; path = path->next) {
    EXPECT_EQ(path->prev, prev);
    const PointRecord* pp = nullptr;
    for (const PointRecord* p = path->firstPoint; p; p = p->next) {
      EXPECT_EQ(p->prev, pp);
      pp = p;
    }
    EXPECT_EQ(path->lastPoint, pp) << "path " << path->number;
    prev = path;
  }
}
