#pragma once

// How our pipelines set up the desktop's audio sink (the one autoaudiosink picks). GStreamer
// types stay out of the other areas, so the element travels as its opaque struct.
struct _GstElement;

namespace DesktopSink {

// Whether `element` is an audio sink by its factory's class.
bool isAudioSink(_GstElement *element);

// How much sound the sink keeps in hand and in what pieces it writes it. All pulsesinks of a
// process share one client thread whose every wake-up rouses each of their writing threads, and
// the server wakes the client each time a piece is due; with the loops, the tone and both voices
// at once that cost more than the sound itself.
// - A sink that plays through a server holds 200 ms there, written 100 ms at a time: the server
//   asks for sound ten times a second, and a change of gain on the samples is heard within about
//   a quarter of a second. Such a
//   sink reports what it has handed over, up to that far ahead of what is heard; the players
//   keep the heard position themselves and wait at the end of a stream for the rest to play.
// - Any other sink keeps its own buffer (200 ms for most), written 50 ms at a time instead of
//   10 ms.
// Does nothing to an element that is not an audio sink with those settings.
// A sink that opens a stream at the sound server (pulsesink) also names it: the application
// ("Orvane", its icon and id), the role "music", and `streamName` (UTF-8) as what the stream
// carries, shown in the desktop's volume mixer.
void setUp(_GstElement *element, const char *streamName = nullptr);

// The most sound the sink holds beyond what has been heard, in seconds (with a margin for the
// piece on its way), as set up above.
double heldAtMost(_GstElement *element);

// What a stream that carries a mix of sounds is called.
inline constexpr const char *mixedStreamName = "Orvane";

// How the program names itself to the sound server.
inline constexpr const char *applicationName = "Orvane";
inline constexpr const char *applicationId = "org.ebrinworks.Orvane";

} // namespace DesktopSink
