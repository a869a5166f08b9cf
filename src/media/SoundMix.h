#pragma once

#include "media/GainStage.h"

// GStreamer types stay out of the other areas, so elements travel as their opaque struct.
struct _GstElement;

// Every sound of the program is mixed here into one stream at the desktop's sound server, named
// "Orvane" there. The sound server then renders one stream however many sounds play, the stream
// lives as long as anything plays (a volume set for it in the desktop's mixer stays), and each
// sound's gain is applied as the mix takes its samples: a fade, a pause or a cut is heard once
// the stream's own short buffer has played, however much of the sound its player holds ahead.
//
// A sound enters the mix through its own sink element, which holds two seconds of it ahead
// of the mix, so a sound whose decoding falls behind on a busy machine, or whose next pass is
// being fetched again, has that long to catch up. The sink answers where its sound stands as heard, and holds the end of its stream back
// until that end has been heard.
//
// The stream is corked a moment after the last sound pauses and closed a moment after the last
// sink has gone.
namespace SoundMix {

// Whether sounds are mixed; ORVANE_SOUND_MIX=separate gives each sound a stream of its own at
// the sound server, as before the mix.
bool enabled();

// A sink (floating) for one sound, whose gain the mix applies.
_GstElement *makeSink(const GainStage &gain);

bool isMixSink(_GstElement *element);

// The most sound mixed and handed to the sound server that has not been heard yet, in seconds.
double heldAtMost();

} // namespace SoundMix
