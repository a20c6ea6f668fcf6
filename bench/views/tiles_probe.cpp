// Says when a window shows what it showed before: the open card's first row
// of tiles, as a shelf that has listed its whole store draws it, so that the
// time from start-up to the first screenful can be seen from outside.
//
//   tessel_bench_tiles_probe record WINDOW Y H FILE
//   tessel_bench_tiles_probe wait WINDOW Y H FILE [TIMEOUT_S]
//
// `record` keeps the window's size and its pixels in the band of rows
// [Y, Y + H) in FILE. `wait` prints "ready", then reads the same band every
// 2 ms and prints "shown T_NS" (monotonic clock) once the window has the
// recorded size and the band the recorded pixels, or "end timeout" after
// TIMEOUT_S (default 30).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

struct Band {
  int width = 0, height = 0;  // the window's
  std::string pixels;
};

// The window's size and the band's pixels now; false when the window is
// gone or smaller than the band.
bool readBand(xcb_connection_t* c, xcb_window_t window, int y, int h, Band* out) {
  auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!geometry) return false;
  out->width = geometry->width;
  out->height = geometry->height;
  if (y + h > geometry->height) {
    out->pixels.clear();
    return true;
  }
  auto image = owned(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<int16_t>(y),
                    geometry->width, static_cast<uint16_t>(h), ~0u),
      nullptr));
  if (!image) return false;
  out->pixels.assign(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
                     static_cast<std::size_t>(xcb_get_image_data_length(image.get())));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (std::strcmp(argv[1], "record") != 0 && std::strcmp(argv[1], "wait") != 0)) {
    std::fprintf(stderr, "usage: %s record|wait WINDOW Y H FILE [TIMEOUT_S]\n", argv[0]);
    return 2;
  }
  const bool record = std::strcmp(argv[1], "record") == 0;
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
  const int y = std::atoi(argv[3]);
  const int h = std::atoi(argv[4]);
  const std::string file = argv[5];
  const double timeoutS = argc > 6 ? std::atof(argv[6]) : 30.0;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Band band;
  if (record) {
    if (!readBand(c, window, y, h, &band) || band.pixels.empty()) {
      std::fprintf(stderr, "cannot read the window\n");
      return 1;
    }
    std::ofstream out(file, std::ios::binary);
    out << band.width << ' ' << band.height << '\n' << band.pixels;
    std::printf("recorded %d %d\n", band.width, band.height);
    return 0;
  }

  Band wanted;
  {
    std::ifstream in(file, std::ios::binary);
    in >> wanted.width >> wanted.height;
    in.get();
    wanted.pixels.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (wanted.pixels.empty()) {
    std::fprintf(stderr, "nothing recorded in %s\n", file.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const auto started = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - started).count() < timeoutS) {
    if (!readBand(c, window, y, h, &band)) break;  // gone
    const auto stamp = Clock::now();
    if (band.width == wanted.width && band.height == wanted.height &&
        band.pixels == wanted.pixels) {
      const auto ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count();
      std::printf("shown %lld\n", static_cast<long long>(ns));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("end timeout\n");
  return 0;
}
