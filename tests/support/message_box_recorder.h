// Replaces the message box with a recorder that answers from a script.
#pragma once
#include <string>
#include <vector>

struct recorded_box {
  std::string text;
  std::string caption;
  unsigned style;
};

// Installs the recorder; every box gets `answer`. Nothing is printed unless
// a test fails: then the boxes it showed follow its failure. In a death
// test's child each box is also written to stderr as "[box] caption | text |
// style", for the parent to match.
void record_message_boxes(int answer);
// A stand-in safe in a signal handler: every box gets `answer` and is only
// written to stderr, in the same form, with one write from the stack.
void print_message_boxes(int answer);
const std::vector<recorded_box>& recorded_boxes();
