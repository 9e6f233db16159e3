// Every test executable runs with the fixed en-US locale settings, so results
// never depend on the machine's locale.
#include <gtest/gtest.h>

#include "Corvanite.Base.Locale.h"

namespace {

class TCorvaniteTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { corvanite::SetLocaleSettings(corvanite::TLocaleSettings::EnUS()); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TCorvaniteTestEnvironment);

}  // namespace
