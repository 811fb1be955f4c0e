// The input-device table read by device-query statements.
#pragma once
#include <cstdint>

constexpr int32_t INPUT_DEVICE_CAPACITY = 2;
constexpr int32_t DEVICE_KIND_KEYBOARD = 2;
constexpr int32_t DEVICE_KIND_MOUSE = 3;

struct input_device {
  uint8_t in_use;
  int32_t kind;
  const char* description;
  uint8_t connected;
  int32_t buttons;
  int32_t axes;
  int32_t wheels;
  const char* name;
  int32_t state_bytes;     // size of each snapshot
  uint8_t* state;          // zero-filled snapshots
  uint8_t* previous_state;
};

extern input_device input_devices[INPUT_DEVICE_CAPACITY + 1];  // numbered from 1
extern int32_t input_device_count;

// Snapshot size: ((axes + wheels) x 4 + buttons + 15) rounded down to 8.
int32_t input_device_state_bytes(int32_t buttons, int32_t axes, int32_t wheels);
void input_devices_init();
