// Shared by the splitter tests: path lists written as text, results read back
// as text, and a fixture that frees what a test built.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "panels/panels.h"
#include "plotdata/path_store_testing.h"
#include "plotdata/plotdata.h"
#include "support/core_fixture.h"
#include "support/path_links.h"

namespace panels_test {

// One path per text: "M 0 0 L 0 100 C x0 y0 x1 y1 x2 y2 ..."; curve letters
// take six numbers, every other letter two. Numbers count from 1; the boxes
// are computed as the driver does before a split.
inline PathRecord* Build(const std::vector<std::string>& paths) {
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  int number = 1;
  for (const std::string& text : paths) {
    PathRecord* path = NewPath();
    path->number = number++;
    std::istringstream in(text);
    char kind;
    while (in >> kind) {
      PointRecord* p = NewPoint();
      p->kind = kind;
      const int pairs = PointClassOf(kind) == kPointCurve ? 3 : 1;
      for (int i = 0; i < pairs; ++i) in >> p->x[i] >> p->y[i];
      AppendPoint(path, p);
    }
    path->prev = last;
    (last ? last->next : head) = path;
    last = path;
  }
  PathBounds(head);
  return head;
}

// The list as text: "<number><kind>: <points>" per path, paths joined by
// " | ". Single points show pair 0, curves all three pairs.
inline std::string Dump(const PathRecord* list) {
  std::ostringstream out;
  for (const PathRecord* path = list; path; path = path->next) {
    if (path != list) out << " | ";
    out << path->number << path->kind << ":";
    for (const PointRecord* p = path->firstPoint; p; p = p->next) {
      out << ' ' << p->kind;
      const int pairs = PointClassOf(p->kind) == kPointCurve ? 3 : 1;
      for (int i = 0; i < pairs; ++i) out << ' ' << p->x[i] << ' ' << p->y[i];
    }
  }
  return out.str();
}


class SplitTest : public CoreTest {
 protected:
  void TearDown() override {
    FailNodeAllocationsAfter(-1);
    for (PathRecord* list : owned_) FreePaths(list);
    CoreTest::TearDown();
  }
  // Keeps a list for release at the end of the test.
  PathRecord* Own(PathRecord* list) {
    owned_.push_back(list);
    return list;
  }
  PathRecord* Input(const std::vector<std::string>& paths) { return Own(Build(paths)); }
  int32_t SplitError() const { return gRecords->app->splitError; }

 private:
  std::vector<PathRecord*> owned_;
};

}  // namespace panels_test
