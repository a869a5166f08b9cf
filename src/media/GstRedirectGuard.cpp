// Judging where a redirect leads, and the probe that guards an HTTP source's pad with it.

#include "media/GstRedirectGuard.h"

#include <QString>

bool redirectAllowed(const QUrl &item, const AddressRule &rule, const QUrl &target)
{
    // The rule is asked only about valid HTTPS targets, so no rule can let a redirect fall back to
    // cleartext.
    if (!target.isValid() || target.scheme().toLower() != QLatin1String("https"))
        return false;
    if (rule)
        return rule(target);
    // Port 443 stands in where none is named: an item without a port matches a target that names
    // 443, but not one on 8443.
    return target.host().compare(item.host(), Qt::CaseInsensitive) == 0 &&
           target.port(443) == item.port(443);
}

GstPadProbeReturn guardRedirects(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *guard = static_cast<RedirectGuard *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        const GstStructure *report = GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM_STICKY
                                         ? gst_event_get_structure(event)
                                         : nullptr;
        if (!report || !gst_structure_has_name(report, "http-headers"))
            return GST_PAD_PROBE_OK;
        // A refusal is final for this guard: later header reports are dropped too, even if their
        // address would pass.
        if (guard->refused)
            return GST_PAD_PROBE_DROP;
        const gchar *target = gst_structure_get_string(report, "redirection-uri");
        if (!target || guard->allows(QUrl(QString::fromUtf8(target))))
            return GST_PAD_PROBE_OK;
        // Set ahead of the error message, so the data branch below already stops whatever the pad
        // sends next.
        guard->refused = true;
        if (GstElement *source = gst_pad_get_parent_element(pad)) {
            GError *error = g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED,
                                        "refused redirect to \"%s\"", target);
            gst_element_post_message(source,
                                     gst_message_new_error(GST_OBJECT(source), error, nullptr));
            // The message holds its own copy of the error, while posting takes over the message,
            // so only the error and the parent's reference are released here.
            g_error_free(error);
            gst_object_unref(source);
        }
        return GST_PAD_PROBE_DROP;
    }
    if (!guard->refused)
        return GST_PAD_PROBE_OK;
    // The refused body stops here, and so does the source.
    gst_mini_object_unref(GST_MINI_OBJECT(GST_PAD_PROBE_INFO_DATA(info)));
    // HANDLED leaves the data to the probe, hence the unref above. The source's push returns this
    // error, where a plain drop would report success and let it keep sending.
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}
