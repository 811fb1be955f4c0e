// Saves the client area of the top-level window with the given title as a
// PNG file: window_png TITLE OUTPUT.png [TIMEOUT_MS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int POLL_US = 20000;
constexpr int DEFAULT_TIMEOUT_MS = 10000;

// Looks only at direct children of the root and wants the exact title. XQueryTree lists them from
// bottom to top, so of two windows with the same title the lower one is found. Returns 0 when
// there is none.
Window find_window(Display* display, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Appends v with its high byte first, as PNG wants: 800 becomes 0, 0, 3, 32.
void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data. An empty chunk such
// as IEND thus has length 0 but still a checksum over its four type letters.
void put_chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

bool write_png(const char* path, int width, int height, const std::vector<unsigned char>& rgb_rows) {
  // compressBound gives the worst case, so the buffer cannot be too small. compress then replaces
  // packed_size with the real length, and the buffer is cut to it to keep unused bytes out of the
  // IDAT chunk.
  uLongf packed_size = compressBound(static_cast<uLong>(rgb_rows.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress(packed.data(), &packed_size, rgb_rows.data(), static_cast<uLong>(rgb_rows.size())) != Z_OK) return false;
  packed.resize(packed_size);
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, static_cast<uint32_t>(width));
  put_u32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  // The file is closed even after a short write. The result of fclose counts too, because buffered
  // bytes may only be written then.
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_png TITLE OUTPUT.png [TIMEOUT_MS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_png: cannot open the display\n");
    return 1;
  }
  // Text that is no number gives 0, which still allows one look; a negative value allows none.
  const int timeout_ms = argc > 3 ? std::atoi(argv[3]) : DEFAULT_TIMEOUT_MS;
  Window window = 0;
  // Adds up the sleeps, not the time the searches take. The default of 10000 ms allows 501 looks,
  // 20 ms apart.
  for (int waited = 0; window == 0 && waited <= timeout_ms; waited += POLL_US / 1000) {
    window = find_window(display, argv[1]);
    if (window == 0) usleep(POLL_US);
  }
  if (window == 0) {
    std::fprintf(stderr, "window_png: no window titled \"%s\"\n", argv[1]);
    return 1;
  }
  // A new window without a window manager sits one pixel off screen.
  XMoveWindow(display, window, 0, 0);
  // The server must have carried out the move before the image is read, as XGetImage can fail for
  // a window partly off the screen.
  XSync(display, False);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "window_png: cannot read the window\n");
    return 1;
  }
  std::vector<unsigned char> rows;
  // Each row is one filter byte and three bytes a pixel: 640 by 400 takes 400 * 1921 = 768400
  // bytes.
  rows.reserve(static_cast<size_t>(attributes.height) * (attributes.width * 3 + 1));
  for (int y = 0; y < attributes.height; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < attributes.width; ++x) {
      // Expects red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts drop
      // everything above. 0xFF8000 gives 255, 128, 0.
      const unsigned long pixel = XGetPixel(image, x, y);
      rows.push_back(static_cast<unsigned char>(pixel >> 16));
      rows.push_back(static_cast<unsigned char>(pixel >> 8));
      rows.push_back(static_cast<unsigned char>(pixel));
    }
  }
  // rows holds its own copy of the pixels, so image and display can go before the file is written.
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!write_png(argv[2], attributes.width, attributes.height, rows)) {
    std::fprintf(stderr, "window_png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
