#include "tests/support/message_box_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "runtime/platform/platform.h"

namespace {
std::mutex boxes_mutex;
std::vector<recorded_box>* boxes = new std::vector<recorded_box>();
int scripted_answer = 0;

// Appends text to the line at *used, cut at its end.
void put(char* line, size_t size, size_t* used, const char* text) {
  for (; *text != '\0' && *used < size; ++text) line[(*used)++] = *text;
}

// The "[box] caption | text | style" line in one write from the stack: no
// allocation and no lock, so a box shown from a signal handler may use it.
int printing_box(const char* text, const char* caption, uint32_t style) {
  char line[1024];
  char number[16];
  size_t used = 0;
  size_t digits = 0;
  do {
    number[digits++] = static_cast<char>('0' + style % 10);
    style /= 10;
  } while (style != 0);
  char style_text[16];
  for (size_t i = 0; i < digits; ++i) style_text[i] = number[digits - 1 - i];
  style_text[digits] = '\0';
  put(line, sizeof line - 1, &used, "[box] ");
  put(line, sizeof line - 1, &used, caption != nullptr ? caption : "");
  put(line, sizeof line - 1, &used, " | ");
  put(line, sizeof line - 1, &used, text != nullptr ? text : "");
  put(line, sizeof line - 1, &used, " | ");
  put(line, sizeof line - 1, &used, style_text);
  line[used++] = '\n';
  write_standard_error(line, used);
  return scripted_answer;
}

void print_box(const recorded_box& box) {
  std::fprintf(stderr, "[box] %s | %s | %u\n", box.caption.c_str(), box.text.c_str(), box.style);
}

int recording_box(const char* text, const char* caption, uint32_t style) {
  std::lock_guard<std::mutex> lock(boxes_mutex);
  boxes->push_back({text, caption, style});
  // A death test's child is read by its parent, which shows what it printed
  // only when the death test fails.
  if (::testing::internal::InDeathTestChild()) print_box(boxes->back());
  return scripted_answer;
}

// After a failed test, the boxes it showed; nothing after a passing one.
class boxes_of_failed_tests : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(boxes_mutex);
    boxes->clear();
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(boxes_mutex);
    if (test.result() != nullptr && test.result()->Failed())
      for (const recorded_box& box : *boxes) print_box(box);
  }
};
}  // namespace

void record_message_boxes(int answer) {
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new boxes_of_failed_tests);
    return true;
  }();
  (void)listening;
  std::lock_guard<std::mutex> lock(boxes_mutex);
  boxes->clear();
  scripted_answer = answer;
  message_box_hook = recording_box;
}

void print_message_boxes(int answer) {
  scripted_answer = answer;
  message_box_hook = printing_box;
}

const std::vector<recorded_box>& recorded_boxes() { return *boxes; }
