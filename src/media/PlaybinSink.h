#pragma once

// What a network player does with the audio sink playbin has built into its output. GStreamer
// types stay out of the other areas, so the element travels as its opaque struct.
struct _GstElement;

namespace PlaybinSink {

// Stops the volume the sink reports from being read back after every change. A sink that keeps
// its volume in the sound server (pulsesink) answers each read with a blocking round trip, and
// playbin reads it after every change, twice; the players keep their own volume and never read
// it. Call once playbin has built its output (after the pre-roll).
void skipVolumeReadback(_GstElement *sink);

// The one element inside `sink` that renders (`sink` itself when it is no bin), with a
// reference for the caller; none when there is not exactly one.
_GstElement *renderingSink(_GstElement *sink);

} // namespace PlaybinSink
