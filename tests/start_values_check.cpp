// After every unit test: every shared word (runtime/core/shared_state.h) and
// every seam (tests/support/seams.h) must be back at its start value. A test
// that changes one puts it back (its fixture's TearDown, reset_runtime), so
// that no test runs on what another left behind, and a word or seam that
// the resets forget fails the test that changed it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/shared_state.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/seams.h"

namespace {
// The names of the words and seams off their start values.
std::string off_their_start() {
  std::string off;
#define CHECK_WORD(name, start) \
  if (name.load() != (start)) off += " " #name "=" + std::to_string(name.load());
  RUNTIME_SHARED_WORDS(CHECK_WORD)
#undef CHECK_WORD
  return off + seams_off_start();
}

class start_values_check : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::string off = off_their_start();
    if (off.empty()) return;
    ADD_FAILURE() << "left off their start values after the test:" << off;
    reset_runtime();  // the next test is not blamed for them
  }
};

// Registered before main runs the tests; GoogleTest owns the listener.
const bool REGISTERED = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new start_values_check);
  return true;
}();
}  // namespace
