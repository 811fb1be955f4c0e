#include "tests/support/message_box_recorder.h"

#include <cstdio>
#include <mutex>

#include "runtime/platform/platform.h"

namespace {
std::mutex boxes_mutex;
std::vector<recorded_box>* boxes = new std::vector<recorded_box>();
int scripted_answer = 0;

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


const std::vector<recorded_box>& recorded_boxes() { return *boxes; }
