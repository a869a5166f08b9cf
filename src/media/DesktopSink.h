#pragma once

// How our pipelines set up the desktop's audio sink (the one autoaudiosink picks). GStreamer
// types stay out of the other areas, so the element travels as its opaque struct.
struct _GstElement;

namespace DesktopSink {

// The sound server is written 50 ms at a time instead of 10 ms, with the same 200 ms in hand.
// All pulsesinks of a process share one client thread whose every wake-up rouses each of their
// writing threads; with the loops, the tone and both voices at once that cost more than the
// sound itself. The output is no later: what is in hand, not the piece size, sets the delay.
// Does nothing to an element that is not an audio sink with that setting.
void writeInLargerPieces(_GstElement *element);

} // namespace DesktopSink
