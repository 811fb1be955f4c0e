#include "tests/support/swap_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

swap_counter::swap_counter() {
  char name[] = "/tmp/swap_count_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  path = name;
  if (ftruncate(fd, sizeof(uint64_t)) == 0) {
    void* at = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) counter = static_cast<std::atomic<uint64_t>*>(at);
  }
  close(fd);
}

swap_counter::~swap_counter() {
  if (counter != nullptr) munmap(counter, sizeof(uint64_t));
  if (!path.empty()) std::remove(path.c_str());
}

std::vector<std::string> swap_counter::env_arguments(const char* executable) const {
  // AddressSanitizer wants to be first in the link order; the shim comes
  // before it when preloaded, which is harmless here.
  return {std::string("LD_PRELOAD=") + SWAP_COUNT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
          "SWAP_COUNT_FILE=" + path, executable};
}
