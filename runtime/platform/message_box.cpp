// Modal message boxes through SDL2, which opens its own display connection,
// so any thread may show one.
#include <SDL2/SDL.h>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/platform.h"

message_box_function message_box_hook = show_platform_message_box;

int message_box(const char* text, const char* caption, uint32_t style) {
  return message_box_hook(text, caption, style);
}

int show_platform_message_box(const char* text, const char* caption, uint32_t style) {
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
