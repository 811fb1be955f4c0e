#include "tests/support/seams.h"

#include <cstring>

namespace {
// Read at the test program's start, before any test replaced one: every
// seam is initialised with a constant, before any dynamic initialisation.
const runtime_seams START_SEAMS = current_seams();
}  // namespace

runtime_seams current_seams() {
  runtime_seams now;
#define READ_SEAM(field, global) now.field = global;
  RUNTIME_SEAMS(READ_SEAM)
#undef READ_SEAM
  return now;
}

const runtime_seams& start_seams() { return START_SEAMS; }

void put_back_seams() {
#define PUT_BACK_SEAM(field, global) global = START_SEAMS.field;
  RUNTIME_SEAMS(PUT_BACK_SEAM)
#undef PUT_BACK_SEAM
}

std::string seams_off_start() {
  std::string off;
  // A seam is a function pointer or a table of them: equal seams are equal bytes.
#define CHECK_SEAM(field, global) \
  if (std::memcmp(&global, &START_SEAMS.field, sizeof global) != 0) off += " " #field;
  RUNTIME_SEAMS(CHECK_SEAM)
#undef CHECK_SEAM
  return off;
}
