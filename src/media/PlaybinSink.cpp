#include "media/PlaybinSink.h"

#include <gst/gst.h>

#include <functional>

namespace {

// Calls `visit` on `sink` and, when it is a bin, on everything inside it.
void forEachElement(GstElement *sink, const std::function<void(GstElement *)> &visit)
{
    visit(sink);
    if (!GST_IS_BIN(sink))
        return;
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        visit(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
}

} // namespace

namespace PlaybinSink {

void skipVolumeReadback(GstElement *sink)
{
    if (!sink)
        return;
    const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
    const GQuark volume = g_quark_from_static_string("volume");
    // One by one: the bulk call matches only by handler function or data, and both belong to
    // playbin's insides.
    const auto match =
        GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_UNBLOCKED);
    forEachElement(sink, [&](GstElement *element) {
        if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "volume"))
            return;
        while (const gulong handler =
                   g_signal_handler_find(element, match, notify, volume, nullptr, nullptr, nullptr))
            g_signal_handler_block(element, handler);
    });
}

GstElement *renderingSink(GstElement *sink)
{
    if (!sink)
        return nullptr;
    GstElement *found = nullptr;
    int count = 0;
    forEachElement(sink, [&](GstElement *element) {
        if (!GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) &&
            ++count == 1)
            found = GST_ELEMENT(gst_object_ref(element));
    });
    if (count != 1 && found) {
        gst_object_unref(found);
        found = nullptr;
    }
    return found;
}

} // namespace PlaybinSink
