/*
 * Answers modifier queries from a plain global that tests set.
 */
#include "tests/support/scripted_modifiers.h"

int glut_modifiers_now = 0;
int glut_modifiers() { return glut_modifiers_now; }
