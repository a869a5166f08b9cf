#pragma once

#include "ambient/AmbientModel.h"
#include "ambient/ClockFader.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "ambient/TimeVoice.h"
#include "radio/PlaybackPosition.h"
#include "radio/StreamingModel.h"

#include <QtQml/qqml.h>

// The models of the radio and the ambient layers as the screens see them. They are made by the
// application and handed to the views, so QML may name them but never create one; the areas
// that own them know nothing of QML.
struct StreamingModelForeign
{
    Q_GADGET
    QML_FOREIGN(StreamingModel)
    QML_NAMED_ELEMENT(StreamingModel)
    QML_UNCREATABLE("made by the application")
};

struct PlaybackPositionForeign
{
    Q_GADGET
    QML_FOREIGN(PlaybackPosition)
    QML_NAMED_ELEMENT(PlaybackPosition)
    QML_UNCREATABLE("made by the application")
};

struct PlaybackMixForeign
{
    Q_GADGET
    QML_FOREIGN(PlaybackMix)
    QML_NAMED_ELEMENT(PlaybackMix)
    QML_UNCREATABLE("made by the application")
};

struct AmbientModelForeign
{
    Q_GADGET
    QML_FOREIGN(AmbientModel)
    QML_NAMED_ELEMENT(AmbientModel)
    QML_UNCREATABLE("made by the application")
};

struct ExclusiveFrequencyModelForeign
{
    Q_GADGET
    QML_FOREIGN(ExclusiveFrequencyModel)
    QML_NAMED_ELEMENT(ExclusiveFrequencyModel)
    QML_UNCREATABLE("made by the application")
};

struct TimeVoiceForeign
{
    Q_GADGET
    QML_FOREIGN(TimeVoice)
    QML_NAMED_ELEMENT(TimeVoice)
    QML_UNCREATABLE("made by the application")
};

struct ClockFaderForeign
{
    Q_GADGET
    QML_FOREIGN(ClockFader)
    QML_NAMED_ELEMENT(ClockFader)
    QML_UNCREATABLE("made by the application")
};
