/*
 * Hands the counting program's two callbacks to the runtime and returns its status.
 */
#include "program/counting_program.h"
#include "runtime/core/host/startup.h"

int main(int argc, char** argv) { return start_runtime(argc, argv, {program_routine, input_poll_hook}); }
