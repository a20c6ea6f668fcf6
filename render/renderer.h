#pragma once

// Pictures of files made in a process of their own. Decoders and QtPdf meet
// every damaged, hostile or simply enormous file a user drops; run inside the
// shelf, one that loops holds a thread (and quitting) for ever, one that
// crashes takes the shelf with it, one that inflates a bomb takes its memory.
// So, as the desktop's thumbnailers do, each picture is made by a renderer
// process (tessel-render) with limits on its processor time and address
// space, killed when it overruns its time; any fault costs that picture only.
//
// The calls block until the picture is made or given up, so they belong on a
// worker thread, never on the main one. Thread-safe.

#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tessel::render {

struct Limits {
  // From the start of the renderer to the last byte of its answer.
  std::chrono::milliseconds time{5000};
  // Processor time; whole seconds, as the system counts it.
  std::chrono::seconds cpu{4};
  // The renderer's address space: its libraries take about 300 MB of it.
  std::uint64_t memoryBytes = std::uint64_t(1) << 30;
};

enum class Outcome {
  done,
  unavailable,   // no renderer installed, or it cannot read the kind (no PDF module)
  cannotOpen,    // the file could not be opened here (`error` says why): not its fault
  unreadable,    // the renderer read it and says it is damaged or not of the kind
  unrecognized,  // no decoder of the renderer's takes it (nothing was decoded)
  passwordProtected,
  unsupportedSecurity,
  tooSlow,  // killed at the time limit, or out of processor time
  failed,   // the renderer crashed, ran out of memory or answered nonsense
  stopped,  // the caller's stop said so; the renderer was killed
};

// Whether the outcome says something about the file as it is now (worth
// remembering so that it is not tried again), rather than about this moment.
bool isFileFault(Outcome outcome);

struct Picture {
  QImage image;
  Outcome outcome = Outcome::failed;
  std::error_code error;  // with cannotOpen
};

struct PageSizes {
  QList<QSizeF> sizes;  // points
  Outcome outcome = Outcome::failed;
  std::error_code error;
};

// Asked now and then while a renderer runs: true ends the render at once.
using Stop = std::function<bool()>;

// Whether the renderer is there, and whether it reads PDF documents. Looks
// for the files only: nothing is started.
bool available();
bool readsPdf();

// The image at `file` (opened here by its bytes; the renderer gets only the
// open file), EXIF orientation applied, fitted into `box` pixels and never
// larger than stored; 32 bits a pixel.
Picture image(const std::filesystem::path& file, QSize box, const Limits& limits = {},
              const Stop& stop = {});

// Page `page` (from 0) of the PDF at `file`, fitted into `box`, on white.
Picture pdfPage(const std::filesystem::path& file, int page, QSize box, const Limits& limits = {},
                const Stop& stop = {});

// The size of every page of the PDF at `file`.
PageSizes pdfPageSizes(const std::filesystem::path& file, const Limits& limits = {},
                       const Stop& stop = {});

}  // namespace tessel::render
