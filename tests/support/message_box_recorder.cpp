#include "tests/support/message_box_recorder.h"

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

int recording_box(const char* text, const char* caption, uint32_t style) {
  std::lock_guard<std::mutex> lock(boxes_mutex);
  boxes->push_back({text, caption, style});
  std::fprintf(stderr, "[box] %s | %s | %u\n", caption, text, style);
  return scripted_answer;
}
}  // namespace

void record_message_boxes(int answer) {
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
