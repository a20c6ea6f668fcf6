#pragma once

namespace tessel {

// Whether this is the only Tessel of this user: takes an exclusive lock on
// a file in the user's runtime folder ($XDG_RUNTIME_DIR, or a private
// /tmp/tessel-<uid>) and keeps it for the life of the process. The kernel
// lets go of it when the process ends, however it ends, so a crash never
// leaves a stale lock behind. False when another process holds it. When no
// lock file can be made at all the answer is true: better two shelves than
// none.
bool acquireSingleInstance();

// Lets go of the lock acquireSingleInstance() took, if any: for a process
// that starts the shelf apart from itself, which takes the lock in its turn.
void releaseSingleInstance();

}  // namespace tessel
