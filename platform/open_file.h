#pragma once

// Files read by Qt's readers (images, text, the MIME database), opened by the
// path's own bytes. A path turned into text first would, for a name that is
// not UTF-8, reach the neighbour whose name has U+FFFD in its place, or
// nothing at all.

#include <QFile>
#include <QString>
#include <filesystem>
#include <memory>

#include "platform/files/result.h"

namespace tessel {

// `path` open for reading. `nonBlocking` keeps opening a FIFO from waiting
// for a writer. The error is the system's, about `path`.
Result<std::unique_ptr<QFile>> openForReading(const std::filesystem::path& path,
                                              bool nonBlocking = false);

// A name that reaches the open `file` itself, for readers that take only a
// name (QtPdf loads a name at once, a device only in the background): its
// descriptor's entry in /proc/self/fd. Valid while `file` stays open.
QString descriptorPath(const QFile& file);

}  // namespace tessel
