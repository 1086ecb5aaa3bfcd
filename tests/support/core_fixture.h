// A test with a fresh scripted world and freshly allocated global records.
#pragma once

#include <gtest/gtest.h>

#include "platform/fake/fake.h"
#include "records/records.h"

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ASSERT_EQ(AllocateRecords(), 1);
    SetDefaults();
  }
  void TearDown() override { FreeRecords(); }
};
