#include "media/DesktopSink.h"

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <cstring>

namespace {

// Three pieces of 300 ms: the server then plays 150 ms ahead of what is heard (pulsesink asks
// for half of what is in hand beyond two pieces).
constexpr gint64 serverVolumeInHandMicroseconds = 900'000;
constexpr gint64 serverVolumePieceMicroseconds = 300'000;
constexpr gint64 pieceMicroseconds = 50'000;

bool hasInt64Property(GstElement *element, const char *name)
{
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    return property && property->value_type == G_TYPE_INT64;
}

} // namespace

namespace DesktopSink {

bool isAudioSink(GstElement *element)
{
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    const gchar *klass =
        factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && strstr(klass, "Sink") && strstr(klass, "Audio");
}

bool keepsVolumeInServer(GstElement *element)
{
    return isAudioSink(element) && GST_IS_STREAM_VOLUME(element);
}

void setUp(GstElement *element)
{
    if (!isAudioSink(element) || !hasInt64Property(element, "latency-time"))
        return;
    if (keepsVolumeInServer(element) && hasInt64Property(element, "buffer-time")) {
        g_object_set(element, "buffer-time", serverVolumeInHandMicroseconds, "latency-time",
                     serverVolumePieceMicroseconds, nullptr);
        return;
    }
    gint64 bufferTime = 0;
    if (hasInt64Property(element, "buffer-time"))
        g_object_get(element, "buffer-time", &bufferTime, nullptr);
    // At least two pieces must fit in what the sink keeps in hand.
    if (bufferTime > 0 && bufferTime < 2 * pieceMicroseconds)
        return;
    g_object_set(element, "latency-time", pieceMicroseconds, nullptr);
}

} // namespace DesktopSink
