// Modal message boxes: the program's own X11 box (x_message_box.cpp), shown
// by the box process (message_box_process.cpp) when it runs. A box that
// cannot be shown (no display, no core fonts for the box, the box process
// gone) is written to standard error as one line instead.
#include <X11/Xlib.h>

#include <cstddef>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/message_box_state.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_message_box.h"

message_box_function message_box_hook = show_platform_message_box;

namespace {
// A line of up to this many bytes leaves in one write, whole even when
// another thread writes to the same stream.
constexpr size_t LINE_BUFFER_SIZE = 4096;
constexpr char CAPTION_SEPARATOR[] = ": ";

// A line gathered on the stack: no allocation, as a critical error may be
// raised while another thread holds the allocator's lock.
struct line_buffer {
  char bytes[LINE_BUFFER_SIZE];
  size_t used;
};

void flush_line(line_buffer& line) {
  write_standard_error(line.bytes, line.used);
  line.used = 0;
}

void put_char(line_buffer& line, char c) {
  if (line.used == sizeof line.bytes) flush_line(line);
  line.bytes[line.used++] = c;
}

// The text with each line break (LF, CR or CR LF) as a single space.
void put_as_one_line(line_buffer& line, const char* text) {
  if (text == nullptr) return;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\r' && at[1] == '\n') continue;
    put_char(line, *at == '\n' || *at == '\r' ? ' ' : *at);
  }
}

}  // namespace

// "caption: text" and a line end.
void write_message_box_line(const char* text, const char* caption) {
  line_buffer line;
  line.used = 0;
  put_as_one_line(line, caption);
  put_as_one_line(line, CAPTION_SEPARATOR);
  put_as_one_line(line, text);
  put_char(line, '\n');
  flush_line(line);
}

int message_box(const char* text, const char* caption, uint32_t style) {
  return message_box_hook(text, caption, style);
}

namespace {
// A process that never asked for a box process shows its box itself, on a
// connection of its own for the box.
x_box_answer show_box_here(const char* text, const char* caption, uint32_t style) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {0, 0};
  const x_box_answer answer = show_x_message_box(display, text, caption, style);
  XCloseDisplay(display);
  return answer;
}
}  // namespace

int show_platform_message_box(const char* text, const char* caption, uint32_t style) {
  x_box_answer answer{0, 0};
  message_box_opened();  // the window's keys wait or are dropped until the answer
  // A process that asked for a box process has many threads, and may ask
  // from a signal handler: only the box process shows one then.
  if (!ask_message_box_process(text, caption, style, &answer.button, &answer.server_time))
    answer = show_box_here(text, caption, style);
  message_box_answered(answer.server_time);
  if (answer.button == 0) write_message_box_line(text, caption);
  return answer.button;
}
