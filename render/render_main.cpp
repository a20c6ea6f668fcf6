// tessel-render: makes one picture of the file open on its standard input and
// writes it to its standard output (render/protocol.h), then ends. The shelf
// starts it with limits on its processor time and memory and kills it when it
// takes too long; whatever goes wrong in here costs one picture.

#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "render/protocol.h"
#include "render/render_core.h"

namespace {

using namespace tessel::render;

bool writeAll(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

bool answer(protocol::Status status) {
  const protocol::AnswerHeader header{protocol::kMagic, status};
  return writeAll(&header, sizeof header);
}

bool answer(const core::Picture& picture) {
  if (picture.status != protocol::Status::done) return answer(picture.status);
  const QImage& image = picture.image;
  if (!answer(protocol::Status::done)) return false;
  const protocol::ImageHeader header{std::uint32_t(image.width()), std::uint32_t(image.height()),
                                     std::uint32_t(image.format())};
  if (!writeAll(&header, sizeof header)) return false;
  const size_t row = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    if (!writeAll(image.constScanLine(y), row)) return false;
  }
  return true;
}

bool answer(const core::PageSizes& pages) {
  if (pages.status != protocol::Status::done) return answer(pages.status);
  if (!answer(protocol::Status::done)) return false;
  const std::uint32_t count = std::uint32_t(pages.sizes.size());
  if (!writeAll(&count, sizeof count)) return false;
  for (const QSizeF& size : pages.sizes) {
    const double pair[2] = {size.width(), size.height()};
    if (!writeAll(pair, sizeof pair)) return false;
  }
  return true;
}

bool number(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < 0 ||
      parsed > protocol::kMaxPages * 16L) {
    return false;
  }
  value = int(parsed);
  return true;
}

bool box(const char* width, const char* height, QSize& size) {
  int w = 0, h = 0;
  if (!number(width, w) || !number(height, h)) return false;
  if (w < 1 || h < 1 || w > protocol::kMaxSide || h > protocol::kMaxSide) return false;
  size = QSize(w, h);
  return true;
}

// QtPdf reads a document by name only; this one reaches the file we were
// given, whatever its own name is.
const QString kInputName = QStringLiteral("/proc/self/fd/0");

int run(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view job = argv[1];
  QSize size;
  if (job == "image" && argc == 4 && box(argv[2], argv[3], size)) {
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly)) return 3;
    return answer(core::image(input, size)) ? 0 : 3;
  }
  int page = 0;
  if (job == "pdf-page" && argc == 5 && number(argv[2], page) && box(argv[3], argv[4], size)) {
    return answer(core::pdfPage(kInputName, page, size)) ? 0 : 3;
  }
  if (job == "pdf-sizes" && argc == 2) return answer(core::pdfPageSizes(kInputName)) ? 0 : 3;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is left to tidy once the answer is out: ending here skips the
  // libraries' exit handlers, which are only time spent before the shelf
  // sees that this process is done.
  ::_exit(run(argc, argv));
}
