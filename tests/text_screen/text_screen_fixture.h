// Shared set-up for the text screen tests: a fresh image table and the
// default 80x25 screen (or no screen), with the threads' flags held still.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"
#include "tests/support/print_text.h"
#include "tests/support/runtime_setup.h"


class text_screen_test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (with_screen)
      set_up_screen();
    else
      reset_runtime();
    space_bytes = " ";
    space = descriptor_of(space_bytes);
    space_string = &space;
    control_chars_as_glyphs = 0;
    if (with_screen) {
      ASSERT_NE(destination_page.record, nullptr);
    }
  }

  void TearDown() override { reset_runtime(); }

  // False: an empty image table and no screen, for the table's own tests.
  bool with_screen = true;

  static image_record* page() { return destination_page.record; }

  static uint8_t char_at(int32_t column, int32_t row) {
    const image_record* p = page();
    return p->cells[((row - 1) * p->width + (column - 1)) * 2];
  }
  static uint8_t attr_at(int32_t column, int32_t row) {
    const image_record* p = page();
    return p->cells[((row - 1) * p->width + (column - 1)) * 2 + 1];
  }
  static std::string row_text(int32_t row) {
    const image_record* p = page();
    std::string text;
    for (int32_t c = 1; c <= p->width; ++c) text += static_cast<char>(char_at(c, row));
    return text;
  }
  // Every cell of the row holds character c with attribute a.
  static bool row_is(int32_t row, uint8_t c, uint8_t a) {
    const image_record* p = page();
    for (int32_t col = 1; col <= p->width; ++col) {
      if (char_at(col, row) != c || attr_at(col, row) != a) return false;
    }
    return true;
  }
  // Writes the row's cells directly.
  static void fill_row(int32_t row, uint8_t c, uint8_t a) {
    image_record* p = page();
    for (int32_t col = 0; col < p->width; ++col) {
      p->cells[((row - 1) * p->width + col) * 2] = c;
      p->cells[((row - 1) * p->width + col) * 2 + 1] = a;
    }
  }
  static void place_cursor(int32_t column, int32_t row) {
    page()->cursor_column = static_cast<int16_t>(column);
    page()->cursor_row = static_cast<int16_t>(row);
  }
  static void print(const std::string& text, int32_t newline) {
    string_descriptor d = descriptor_of(text);
    print_string(&d, newline);
  }

 private:
  std::string space_bytes;
  string_descriptor space{};
};
