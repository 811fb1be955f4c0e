// Modal message boxes through SDL2. SDL opens its own display connection for
// a box; the box process (message_box_process.cpp) shows them when it runs.
#include <SDL2/SDL.h>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"

message_box_function message_box_hook = show_platform_message_box;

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
  if (ask_message_box_process(text, caption, style, &answer)) return answer;
  return show_sdl_message_box(text, caption, style);
}
