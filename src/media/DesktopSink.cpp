#include "media/DesktopSink.h"

#include <gst/gst.h>

#include <cstring>

namespace {

constexpr gint64 pieceMicroseconds = 50'000;

} // namespace

namespace DesktopSink {

void writeInLargerPieces(GstElement *element)
{
    if (!element)
        return;
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass =
        factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !strstr(klass, "Sink") || !strstr(klass, "Audio"))
        return;
    GParamSpec *latency = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "latency-time");
    if (!latency || latency->value_type != G_TYPE_INT64)
        return;
    gint64 bufferTime = 0;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time"))
        g_object_get(element, "buffer-time", &bufferTime, nullptr);
    // At least two pieces must fit in what the sink keeps in hand.
    if (bufferTime > 0 && bufferTime < 2 * pieceMicroseconds)
        return;
    g_object_set(element, "latency-time", pieceMicroseconds, nullptr);
}

} // namespace DesktopSink
