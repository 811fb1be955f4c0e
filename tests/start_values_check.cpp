// After every unit test: every shared word (runtime/core/shared_state.h) and
// every seam (tests/support/seams.h) must be back at its start value. A test
// that changes one puts it back (its fixture's TearDown, reset_runtime), so
// that no test runs on what another left behind, and a word or seam that
// the resets forget fails the test that changed it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/shared_state.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/seams.h"

namespace {
template <typename T>
bool same_bytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The names of the words and seams off their start values.
std::string off_their_start() {
  std::string off;
#define CHECK_WORD(name, start) \
  if (name.load() != (start)) off += " " #name "=" + std::to_string(name.load());
  RUNTIME_SHARED_WORDS(CHECK_WORD)
#undef CHECK_WORD
  const runtime_seams now = current_seams();
  const runtime_seams& start = start_seams();
#define CHECK_SEAM(field) \
  if (!same_bytes(now.field, start.field)) off += " " #field;
  CHECK_SEAM(message_box)
  CHECK_SEAM(check_events)
  CHECK_SEAM(list_allocate)
  CHECK_SEAM(gl_calls)
  CHECK_SEAM(window)
  CHECK_SEAM(images)
  CHECK_SEAM(bell_sleep)
  CHECK_SEAM(key_modifiers)
  CHECK_SEAM(input_statement)
  CHECK_SEAM(input_poll_sleep)
#undef CHECK_SEAM
  return off;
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
