#pragma once

// Keeps the sound flowing while the machine is busy. A sink holds only a fraction of a second
// beyond what is heard, so a streaming thread that waits longer than that for a core is heard as a
// hole: a build or a browser beside the radio takes the cores in turns with it, for tens of
// milliseconds at a time. The threads that carry sound therefore run at the priority desktop
// audio threads get: real-time round-robin, low in the range, where the system grants it (to us
// directly, or through the session's RealtimeKit); otherwise at the highest ordinary priority
// allowed. GStreamer types stay out of the other areas, so the pipeline travels as its opaque
// struct.
struct _GstElement;

namespace StreamingPriority {

enum class Level { Ordinary, Raised, Realtime };

// Each streaming thread of `pipeline` (the sources', the decoders', the sink's and the sound
// server client's) is raised as it starts. Call before the pipeline leaves NULL.
void watch(_GstElement *pipeline);

// Raises the thread through which the sound server's client library talks to the server for
// every sink of the process (it starts with the first sink, and says nothing of itself on any
// bus). Call once a sink has connected; a thread raised already is left alone.
void raiseServerClient();

// Raises the calling thread, and tells how far that got. With ORVANE_SOUND_PRIORITY=ordinary in
// the environment nothing is raised.
Level raiseThisThread();

// The real-time priority asked for: below the sound server's own threads.
inline constexpr int realtimePriority = 4;

} // namespace StreamingPriority
