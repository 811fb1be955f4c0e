#include "runtime/core/startup.h"

int main(int argc, char** argv) { return start_runtime(argc, argv); }
