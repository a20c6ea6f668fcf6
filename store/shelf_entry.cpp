/*
 * Answers the folder question from the stored copy, not its container.
 */
#include "store/shelf_entry.h"

#include "platform/files/files.h"

namespace tessel {

bool ShelfEntry::isFolder() const {
  return files::isDirectory(file_).value_or(false);
}

}  // namespace tessel
