// Every test starts from the same environment, whatever the shell that ran
// the suite had set: the one variable the program reads is removed before
// the first test, so that each test sees only what it sets itself.
#include <gtest/gtest.h>

#include "tests/environment.h"

namespace {

class CleanEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    rodheat_test::UnsetEnvironment("PRINTF_EXPONENT_DIGITS");
  }
};

const testing::Environment* const kCleanEnvironment =
    testing::AddGlobalTestEnvironment(new CleanEnvironment);

}  // namespace
