#pragma once

namespace tessel {

// Makes assistive technology see every tile as a button whose press action
// opens the preview. Idempotent.
void installEntryAccessibility();

}  // namespace tessel
