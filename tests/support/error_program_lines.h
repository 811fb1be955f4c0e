// What the end-to-end tests' error program wrote: it writes "line N" on its
// standard output as it reaches each statement N.
#pragma once
#include <string>

// The numbers of the "line N" records in what is in fd now (read without
// waiting), space-separated.
std::string lines_written(int fd);
