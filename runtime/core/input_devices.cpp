/*
 * Fills the input device table at start-up, with the keyboard in entry 1 and the mouse in entry 2.
 * Each gets a current and a previous state buffer, both zeroed and of the size worked out from its
 * buttons, axes and wheels.
 */
#include "runtime/core/input_devices.h"

#include <cstdlib>

input_device input_devices[INPUT_DEVICE_CAPACITY + 1];
int32_t input_device_count = 0;

namespace {
constexpr int32_t BYTES_PER_AXIS = 4;
constexpr int32_t SNAPSHOT_EXTRA = 15;
constexpr int32_t SNAPSHOT_ALIGN = 8;
constexpr int32_t KEYBOARD_BUTTONS = 512;
constexpr int32_t MOUSE_BUTTONS = 3;
constexpr int32_t MOUSE_AXES = 2;
constexpr int32_t MOUSE_WHEELS = 3;

void fill_device(input_device& device, int32_t kind, const char* description, int32_t buttons, int32_t axes,
                 int32_t wheels, const char* name) {
  // Releasing the old buffers first lets the table be filled again without leaking them.
  std::free(device.state);
  std::free(device.previous_state);
  device.in_use = 1;
  device.kind = kind;
  device.description = description;
  device.connected = 1;
  device.buttons = buttons;
  device.axes = axes;
  device.wheels = wheels;
  device.name = name;
  device.state_bytes = input_device_state_bytes(buttons, axes, wheels);
  device.state = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(device.state_bytes), 1));
  device.previous_state = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(device.state_bytes), 1));
}
}  // namespace

int32_t input_device_state_bytes(int32_t buttons, int32_t axes, int32_t wheels) {
  // Rounds down to a multiple of 8 after adding 15, which leaves 8 to 15 spare bytes: the mouse
  // needs 5 * 4 + 3 = 23 and gets 32, the keyboard needs 512 and gets 520.
  return ((axes + wheels) * BYTES_PER_AXIS + buttons + SNAPSHOT_EXTRA) / SNAPSHOT_ALIGN * SNAPSHOT_ALIGN;
}

void input_devices_init() {
  fill_device(input_devices[1], DEVICE_KIND_KEYBOARD, "[KEYBOARD][BUTTON]", KEYBOARD_BUTTONS, 0, 0, "Keyboard");
  fill_device(input_devices[2], DEVICE_KIND_MOUSE, "[MOUSE][BUTTON][AXIS][WHEEL]", MOUSE_BUTTONS, MOUSE_AXES,
              MOUSE_WHEELS, "Mouse");
  input_device_count = INPUT_DEVICE_CAPACITY;
}
