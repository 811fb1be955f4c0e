/*
 * Calls the start-up helpers directly and compares what they leave in caller buffers and global
 * state. The argument test sets up low memory and then the string store before it makes strings,
 * while the start-up test gets its whole state from one prepare_runtime call. The pool test calls
 * variable_pool_init itself, so its figures do not depend on what earlier tests allocated.
 */
#include "runtime/core/host/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/input_devices.h"
#include "runtime/core/low_memory.h"
#include "runtime/core/variable_pool.h"
#include "runtime/display/software_frame.h"
#include "runtime/strings/string_store.h"

namespace {

struct folder_case {
  const char* path;
  const char* folder;
};

TEST(ProgramFolder, CutsAtTheLastSeparator) {
  const folder_case cases[] = {
      {"C:\\x\\prog.exe", "C:\\x"},
      {"C:prog.exe", "C:"},
      {"prog", "prog"},  // no separator: the whole text stays (and chdir fails)
      {"/usr/local/bin/counting", "/usr/local/bin"},
      {"/counting", ""},
      {"a/b\\c:d", "a/b\\c:"},
      {"C:\\x/y", "C:\\x"},
  };
  for (const folder_case& c : cases) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.path);
    // The path is cut in place, which is why the literal was copied to a writable buffer. A slash
    // or backslash that is the last separator goes, but a colon stays: "a/b\\c:d" gives "a/b\\c:",
    // and "/counting" leaves an empty text.
    program_folder(buffer);
    EXPECT_STREQ(buffer, c.folder) << c.path;
  }
}

std::string text_of(const string_descriptor* s) {
  // The length field alone bounds the copy, so the data needs no terminating zero.
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

TEST(CommandLine, ArgumentsJoinedWithSingleSpaces) {
  low_memory_init();
  string_store_init();
  char program[] = "counting";
  char a[] = "a";
  char bc[] = "b c";
  char* none[] = {program};
  char* two[] = {program, a, bc};
  string_descriptor* empty = join_arguments(1, none);
  EXPECT_EQ(empty->length, 0);
  EXPECT_EQ(empty->temporary, 0);
  // The program name in argv[0] is left out. The space inside "b c" comes through unquoted, so the
  // joined text no longer shows where one argument ended.
  string_descriptor* joined = join_arguments(3, two);
  EXPECT_EQ(text_of(joined), "a b c");
  EXPECT_EQ(joined->temporary, 0);
}

TEST(Startup, PreparesStoresScreenAndDevices) {
  char program[] = "counting";
  char argument[] = "x";
  char* argv[] = {program, argument};
  prepare_runtime(2, argv);
  EXPECT_EQ(text_of(command_line_string), "x");
  EXPECT_EQ(variable_pool.end - variable_pool.base, static_cast<ptrdiff_t>(VARIABLE_POOL_INITIAL));
  EXPECT_EQ(variable_pool.fill, variable_pool.base);
  for (const frame_slot& slot : frame_pool) {
    EXPECT_EQ(slot.state.load(), FRAME_FREE);
    EXPECT_EQ(slot.frame_order, 0);
  }
  // The keyboard buffer starts empty at offset 30.
  EXPECT_EQ(emulated_low_memory[0x41A], 30);
  EXPECT_EQ(emulated_low_memory[0x41C], 30);
  // The screen: every cell of text memory a blank with attribute 7.
  for (size_t i = 0; i < TEXT_MEMORY_SIZE; i += 2) {
    ASSERT_EQ(emulated_low_memory[TEXT_MEMORY_OFFSET + i], 32) << i;
    ASSERT_EQ(emulated_low_memory[TEXT_MEMORY_OFFSET + i + 1], 7) << i;
  }
  // Devices are numbered from 1, so a count of 2 means entries 1 and 2.
  EXPECT_EQ(input_device_count, 2);
  EXPECT_STREQ(input_devices[1].description, "[KEYBOARD][BUTTON]");
  EXPECT_EQ(input_devices[1].state_bytes, 520);
  EXPECT_STREQ(input_devices[2].name, "Mouse");
  EXPECT_EQ(input_devices[2].state_bytes, 32);
  EXPECT_EQ(newline_string->length, 0);
  ASSERT_EQ(space_string->length, 1);
  EXPECT_EQ(space_string->data[0], ' ');
}

TEST(VariablePool, RoundsToEightAndTakesALargerBlockWhenFull) {
  variable_pool_init();
  uint8_t* first = static_cast<uint8_t*>(variable_alloc(4));
  uint8_t* second = static_cast<uint8_t*>(variable_alloc(1));
  // The 4 bytes asked for take up 8, so the second block starts 8 bytes after the first.
  EXPECT_EQ(second - first, 8);
  uint8_t* const old_base = variable_pool.base;
  // Fill up to exactly the end: reaching the end takes a new block.
  const size_t rest = static_cast<size_t>(variable_pool.end - variable_pool.fill);
  uint8_t* big = static_cast<uint8_t*>(variable_alloc(rest));
  EXPECT_NE(variable_pool.base, old_base);
  EXPECT_EQ(big, variable_pool.base);
  // The new block is sized from the request: the bytes asked for plus twice the initial size, so
  // there is room left after a large request.
  EXPECT_EQ(variable_pool.block_size, rest + 2 * VARIABLE_POOL_INITIAL);
  first[0] = 1;  // old blocks stay allocated
  EXPECT_EQ(first[0], 1);
}

}  // namespace
