// The display-mode guardian: a small process outside the show that puts the desktop's RandR
// configuration back when the show's process ends, however it ends, while a mode change of the
// show is in force. The platform reverts a fullscreen mode at process end; this gives X the same.
#pragma once

// Forks the guardian. Call first thing in main, before any thread or display connection
// exists; the guardian then holds neither. Without it (fork refused) the show runs unguarded.
void startModeGuardian();

// Before a mode change: records the display's current configuration as the one to restore and
// hands it to the guardian. A second call while armed keeps the first record.
void armModeGuardian();

// After the show has put the desktop mode back itself: the guardian has nothing to restore.
void disarmModeGuardian();

// At a clean end: lets the guardian go and waits for it, so it never outlives the run.
void stopModeGuardian();
