#include "controller/app_delegate.h"

namespace tessel {

// Both keys exist only while the shelf is open, and Escape only while
// closing by Escape is allowed: a root grab of Escape takes it from every
// other program.
void AppDelegate::updateShortcuts() {
  const bool quitEnabled = isOpen() && !quitting_;
  const bool escapeEnabled =
      pinned_ && !dragOpen_ && !draggingOut_ && previewWindow_.isNull() && !quitting_;
  shortcuts_.update(quitEnabled, escapeEnabled);
}

}  // namespace tessel
