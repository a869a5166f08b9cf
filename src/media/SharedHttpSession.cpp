#include "media/SharedHttpSession.h"

#include <gst/gst.h>

namespace {

// The context type souphttpsrc shares its session under.
constexpr const char *sessionContext = "gst.soup.session";

// Never released: the session and its thread serve the players until the process ends.
GstContext *kept = nullptr;

} // namespace

namespace SharedHttpSession {

void join(GstElement *pipeline)
{
    if (kept && pipeline)
        gst_element_set_context(pipeline, kept);
}

void offer(GstMessage *message)
{
    if (kept || !message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_HAVE_CONTEXT)
        return;
    GstContext *context = nullptr;
    gst_message_parse_have_context(message, &context);
    if (context && gst_context_has_context_type(context, sessionContext))
        kept = context;
    else if (context)
        gst_context_unref(context);
}

} // namespace SharedHttpSession
