#pragma once

// How the shelf and its renderer process (tessel-render) talk. The shelf
// starts one renderer per picture, with the file open on the renderer's
// standard input and a pipe on its standard output, and names the job on the
// command line:
//
//   tessel-render image W H        the image fitted into W × H pixels
//   tessel-render pdf-page N W H   page N (from 0) of a PDF, fitted, on white
//   tessel-render pdf-sizes        the size of every page of a PDF, in points
//
// The answer is an AnswerHeader, then for a picture an ImageHeader and its
// rows (4 bytes a pixel, no padding), for the sizes a count and that many
// pairs of doubles. Both ends are this build's, on this machine: the numbers
// are in the machine's own byte order.

#include <cstdint>

namespace tessel::render::protocol {

inline constexpr std::uint32_t kMagic = 0x31524e54;  // "TNR1"

enum class Status : std::uint32_t {
  done = 0,
  unreadable = 1,  // not a file of the kind asked for, or a damaged one
  passwordProtected = 2,
  unsupportedSecurity = 3,
  unavailable = 4,  // this renderer cannot read the kind (no PDF module)
  other = 5,
  unrecognized = 6,  // no reader here takes it: nothing was decoded
};

struct AnswerHeader {
  std::uint32_t magic = kMagic;
  Status status = Status::other;
};

struct ImageHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;  // a QImage::Format of 32 bits a pixel
};

// More pages than any real document has: an answer claiming more is wrong.
inline constexpr std::uint32_t kMaxPages = 1u << 20;

// The largest side asked for: the shelf never reserves more than this squared.
inline constexpr int kMaxSide = 16384;

}  // namespace tessel::render::protocol
