#pragma once

namespace tessel {

// Makes assistive technology see every tile as a button whose press action
// opens the preview and whose second action, "Remove from Shelf", removes
// the item. Idempotent.
void installEntryAccessibility();

}  // namespace tessel
