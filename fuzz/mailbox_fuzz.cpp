// Fuzz target: a hostile game process behind the mailbox. The input is what
// the game leaves in its section (flag word, header and body, any size
// field), and how far it shrinks the section afterwards; the hall's reader
// must hand out only whole records within the section, and never fault.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zanvo/core/shared_mailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string name = zanvo::NewSectionName("zanvo_fuzz_");
  uint32_t sectionSize = 4 + zanvo::kMinRecordSize + 4096;
  zanvo::CSFMServer game;
  if (!game.create(nullptr, name.c_str(), sectionSize)) std::abort();
  size_t body = std::min<size_t>(size - 1, sectionSize);
  game.writeAt(0, data + 1, body);

  zanvo::CSMsgShare hall;
  if (!hall.openReader(zanvo::FILE_MAP_READ | zanvo::FILE_MAP_WRITE, name.c_str())) std::abort();
  // The game shrinks its section to a size the input picks (255: left alone).
  if (data[0] != 255) {
    int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
    if (fd >= 0) {
      if (ftruncate(fd, static_cast<off_t>(data[0]) * 17) != 0) std::abort();
      close(fd);
    }
  }
  std::vector<uint8_t> out;
  for (int i = 0; i < 2; ++i) {
    if (hall.take(out)) {
      uint32_t claimed;
      std::memcpy(&claimed, out.data() + 4, 4);
      if (out.size() < zanvo::kMinRecordSize || out.size() > hall.recordCapacity() || claimed != out.size())
        std::abort();
    }
  }
  uint8_t reply[40] = {1, 0, 0, 0, 40};
  hall.post(reply);
  hall.flush();
  return 0;
}
