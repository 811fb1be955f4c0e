#include "tests/support/error_program_lines.h"

#include "tests/support/x_session.h"

std::string lines_written(int fd) {
  const std::string output = read_without_waiting(fd);
  std::string lines;
  const std::string record = "line ";
  for (size_t at = output.find(record); at != std::string::npos; at = output.find(record, at + 1)) {
    const size_t end = output.find('\n', at);
    // A record without its newline is left out, not reported half-written.
    if (end == std::string::npos) break;
    if (!lines.empty()) lines += ' ';
    lines += output.substr(at + record.size(), end - at - record.size());
  }
  return lines;
}
