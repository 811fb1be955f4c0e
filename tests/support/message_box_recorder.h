// Replaces the message box with a recorder that answers from a script.
#pragma once
#include <string>
#include <vector>

struct recorded_box {
  std::string text;
  std::string caption;
  unsigned style;
};

// Installs the recorder; every box gets `answer` and is also written to
// stderr (so death tests can match it).
void record_message_boxes(int answer);
// A stand-in safe in a signal handler: every box gets `answer` and is only
// written to stderr, in the same form, with one write from the stack.
void print_message_boxes(int answer);
const std::vector<recorded_box>& recorded_boxes();
