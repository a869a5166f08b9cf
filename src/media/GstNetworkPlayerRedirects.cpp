// How a GstNetworkPlayer follows the redirects its sources answer with while the item opens, one
// judged hop at a time.

#include "media/GstNetworkPlayerPipeline.h"

#include "common/Logging.h"
#include "media/GstRedirectGuard.h"

#include <utility>

// A source answered with a redirect. While the item opens, an allowed target is asked next, in
// place of the address before it; a refused one, one hop too many, or a redirect once the item
// plays (its address is then the end of the chain already) fails the item.
bool GstNetworkPlayer::followRedirect(GstMessage *message)
{
    const GstStructure *details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint code = 0;
    if (!details || !gst_structure_get_uint(details, "http-status-code", &code) || code < 300 ||
        code > 399)
        return false;
    Pipeline &p = *m_pipeline;
    // The source names the target only when it follows redirects itself; its header report,
    // which came on the bus just before, always has it.
    const QString location = std::exchange(p.redirectTarget, QString());
    const QUrl target = p.location.resolved(QUrl(location));
    if (location.isEmpty())
        onFailure(QStringLiteral("redirect without a target from %1").arg(p.location.toString()));
    else if (m_status != Status::Undecided)
        onFailure(QStringLiteral("redirected while playing to %1").arg(target.toString()));
    else if (!redirectAllowed(p.item, p.redirects, target))
        onFailure(QStringLiteral("refused redirect to \"%1\"").arg(target.toString()));
    else if (p.hops >= maxRedirectHops)
        onFailure(QStringLiteral("more than %1 redirects").arg(maxRedirectHops));
    else {
        qCDebug(lcMedia) << "redirect" << code << "from" << p.location << "to" << target;
        p.location = target;
        ++p.hops;
        gst_element_set_state(p.playbin, GST_STATE_READY);
        g_object_set(p.playbin, "uri", target.toString(QUrl::FullyEncoded).toUtf8().constData(),
                     nullptr);
        const GstStateChangeReturn change = gst_element_set_state(p.playbin, GST_STATE_PAUSED);
        p.live = change == GST_STATE_CHANGE_NO_PREROLL;
    }
    return true;
}

// The header report a source posts for each answer it gets, ahead of the answer's body or of the
// error a redirect is to it.
void GstNetworkPlayer::noteRedirectTarget(GstMessage *message)
{
    const GstStructure *report = gst_message_get_structure(message);
    if (!report || !gst_structure_has_name(report, "http-headers"))
        return;
    m_pipeline->redirectTarget.clear();
    guint code = 0;
    const GstStructure *headers = nullptr;
    if (!gst_structure_get_uint(report, "http-status-code", &code) || code < 300 || code > 399 ||
        !gst_structure_get(report, "response-headers", GST_TYPE_STRUCTURE, &headers, nullptr) ||
        !headers)
        return;
    QString target;
    for (int i = 0, n = gst_structure_n_fields(headers); i < n; ++i) {
        const gchar *name = gst_structure_nth_field_name(headers, i);
        const GValue *value = gst_structure_get_value(headers, name);
        if (g_ascii_strcasecmp(name, "Location") == 0 && G_VALUE_HOLDS_STRING(value))
            target = QString::fromUtf8(g_value_get_string(value)).trimmed();
    }
    gst_structure_free(const_cast<GstStructure *>(headers));
    m_pipeline->redirectTarget = target;
}
