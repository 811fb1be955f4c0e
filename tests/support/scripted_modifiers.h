// Key tests over a fresh runtime with the modifier keys a test says are
// down: read_key_modifiers answers glut_modifiers_now (freeglut's bits),
// 0 at the start of each test.
#pragma once
#include <gtest/gtest.h>

#include "runtime/keyboard/key_codes.h"
#include "tests/support/runtime_setup.h"

extern int glut_modifiers_now;
int glut_modifiers();

class scripted_modifiers_test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    glut_modifiers_now = 0;
    read_key_modifiers = glut_modifiers;
  }
  void TearDown() override { reset_runtime(); }
};
