#pragma once

// The files QSettings reads for the application: its own and its organisation's, in the user's
// folder and the system's. QSettings opens them with a plain blocking open and reads them whole,
// so a FIFO in their place would hang the start and a device would fill memory.
namespace SettingsFiles {

// Called before a QSettings is made: every such file must be absent or a regular file. A scope
// that holds anything else is read from an empty private folder for the rest of the run (the
// defaults apply, and a change is kept only until the end of the run); the file itself is left
// alone. Says so in the log.
void guard();

} // namespace SettingsFiles
