#include "media/DesktopSink.h"

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using DesktopSink::applicationId;
using DesktopSink::applicationName;

// A sound server's stream holds 200 ms, written 100 ms at a time; any other sink's pieces are
// 50 ms.
constexpr gint64 serverInHandMicroseconds = 200'000;
constexpr gint64 serverPieceMicroseconds = 100'000;
constexpr gint64 pieceMicroseconds = 50'000;

// What a sink's stream is called, read and set on its streaming thread only.
struct Title
{
    std::string name;
    bool sent = false;
};

bool hasInt64Property(GstElement *element, const char *name)
{
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    return property && property->value_type == G_TYPE_INT64;
}

bool hasProperty(GstElement *element, const char *name, GType type)
{
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    return property && property->value_type == type;
}

// What a tag list says the stream is: the sink names its stream after the title.
GstTagList *titled(const GstTagList *tags, const char *title)
{
    GstTagList *out = tags ? gst_tag_list_copy(tags) : gst_tag_list_new_empty();
    gst_tag_list_remove_tag(out, GST_TAG_ARTIST);
    gst_tag_list_add(out, GST_TAG_MERGE_REPLACE_ALL, GST_TAG_TITLE, title, nullptr);
    return out;
}

// The sink opens its stream under "Playback Stream" or the title of the file it plays (a track's
// tag), and renames it after every title it is sent. Each tag it gets says our name instead.
GstPadProbeReturn keepTitle(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *title = static_cast<Title *>(data);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG)
        return GST_PAD_PROBE_OK;
    GstTagList *tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar *current = nullptr;
    if (tags && gst_tag_list_get_string(tags, GST_TAG_TITLE, &current) && title->name == current &&
        !gst_tag_list_get_tag_size(tags, GST_TAG_ARTIST)) {
        g_free(current);
        return GST_PAD_PROBE_OK;
    }
    g_free(current);
    GstEvent *renamed = gst_event_new_tag(titled(tags, title->name.c_str()));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = renamed;
    title->sent = true;
    return GST_PAD_PROBE_OK;
}

// The first piece of sound: the stream is open now, and gets its name for a source that sent no
// tag. Only the first piece is looked at; the probe goes with it.
GstPadProbeReturn titleOnceFlowing(GstPad *pad, GstPadProbeInfo *, gpointer data)
{
    auto *title = static_cast<Title *>(data);
    if (!title->sent) {
        title->sent = true;
        gst_pad_send_event(pad, gst_event_new_tag(titled(nullptr, title->name.c_str())));
    }
    return GST_PAD_PROBE_REMOVE;
}

void titleStream(GstElement *element, const char *name)
{
    GstPad *pad = gst_element_get_static_pad(element, "sink");
    if (!pad)
        return;
    auto *title = new Title{name};
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, keepTitle, title,
                      [](gpointer data) { delete static_cast<Title *>(data); });
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      titleOnceFlowing, title, nullptr);
    gst_object_unref(pad);
}

// The sound server lists the stream under these properties; the media name is also the stream's
// own name, which the sink would otherwise take from the file's title tag.
void nameStream(GstElement *element, const char *streamName)
{
    const char *name = streamName && *streamName ? streamName : applicationName;
    if (hasProperty(element, "client-name", G_TYPE_STRING))
        g_object_set(element, "client-name", applicationName, nullptr);
    if (!hasProperty(element, "stream-properties", GST_TYPE_STRUCTURE))
        return;
    GstStructure *properties = gst_structure_new(
        "stream-properties", "application.name", G_TYPE_STRING, applicationName, "application.id",
        G_TYPE_STRING, applicationId, "application.icon_name", G_TYPE_STRING, applicationId,
        "media.role", G_TYPE_STRING, "music", "media.name", G_TYPE_STRING, name, nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    titleStream(element, name);
}

} // namespace

namespace DesktopSink {

namespace {

// Whether the sink hands its sound to a sound server's stream (pulsesink), whose volume there
// is left alone: our own gain is on the samples before the sink.
bool playsThroughServer(GstElement *element)
{
    return isAudioSink(element) && GST_IS_STREAM_VOLUME(element);
}

} // namespace

bool isAudioSink(GstElement *element)
{
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    const gchar *klass =
        factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && strstr(klass, "Sink") && strstr(klass, "Audio");
}

double heldAtMost(GstElement *element)
{
    gint64 bufferTime = 0;
    gint64 pieceTime = 0;
    if (isAudioSink(element) && hasInt64Property(element, "buffer-time") &&
        hasInt64Property(element, "latency-time"))
        g_object_get(element, "buffer-time", &bufferTime, "latency-time", &pieceTime, nullptr);
    return double(std::max<gint64>(bufferTime + pieceTime, 0)) / 1e6 + 0.05;
}

void setUp(GstElement *element, const char *streamName)
{
    if (!isAudioSink(element))
        return;
    nameStream(element, streamName);
    if (!hasInt64Property(element, "latency-time"))
        return;
    if (playsThroughServer(element) && hasInt64Property(element, "buffer-time")) {
        g_object_set(element, "buffer-time", serverInHandMicroseconds, "latency-time",
                     serverPieceMicroseconds, nullptr);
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
