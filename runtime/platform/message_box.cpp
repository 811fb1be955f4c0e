// Modal message boxes through SDL2. SDL opens its own display connection for
// a box; the box process (message_box_process.cpp) shows them when it runs.
// A box that cannot be shown (no display, no fonts for SDL's X11 box, the box
// process gone) is written to standard error as one line instead.
#include <SDL2/SDL.h>

#include <cstddef>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/message_box_state.h"
#include "runtime/platform/platform.h"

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

int show_sdl_message_box(const char* text, const char* caption, uint32_t style) {
  const bool yes_no = (style & MB_YESNO) == MB_YESNO;
  // SDL lays buttons out in array order; Enter answers the first, Escape the last.
  const SDL_MessageBoxButtonData yes_no_buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
  };
  const SDL_MessageBoxButtonData ok_button[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
  };
  SDL_MessageBoxData box{};
  box.flags = yes_no ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
  box.window = nullptr;
  box.title = caption;
  box.message = text;
  box.numbuttons = yes_no ? 2 : 1;
  box.buttons = yes_no ? yes_no_buttons : ok_button;
  int pressed = 0;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return 0;
  // Closing the box from its frame reports -1: treat it as Escape.
  if (pressed < 0) return yes_no ? IDNO : IDOK;
  return pressed;
}

int show_platform_message_box(const char* text, const char* caption, uint32_t style) {
  int answer = 0;
  message_box_opened();  // the window's keys are dropped until the answer
  // A process that asked for a box process has many threads: a box shown
  // from it could deadlock in SDL's fork, so only the box process shows one.
  if (!ask_message_box_process(text, caption, style, &answer)) answer = show_sdl_message_box(text, caption, style);
  message_box_answered();
  if (answer == 0) write_message_box_line(text, caption);
  return answer;
}
