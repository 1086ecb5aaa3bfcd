// Tests that cut text see the Debian test fonts alone: fontconfig reads the
// test configuration, set before main runs (and inherited by the programs
// the tests start).
#include <cstdlib>

namespace {
const bool kTestFonts = [] {
  setenv("FONTCONFIG_FILE", BLADERUN_TEST_FONTS_CONF, 1);
  return true;
}();
}  // namespace
