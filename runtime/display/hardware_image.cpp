#include "runtime/display/hardware_image.h"

handle_list* hardware_image_list = nullptr;

void handle_lists_init() {
  if (hardware_image_list == nullptr) hardware_image_list = list_new_locked(sizeof(hardware_image));
}
