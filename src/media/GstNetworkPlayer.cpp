#include "media/GstNetworkPlayer.h"

#include "app/Logging.h"
#include "media/DesktopSink.h"
#include "media/GainStage.h"
#include "media/PlaybinSink.h"
#include "media/SharedHttpSession.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <utility>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Bursts of BUFFERING messages (dozens within a millisecond) reach the state at most this often;
// the first of a burst acts at once, the last one when the interval is over.
constexpr int bufferingThrottleMs = 50;

constexpr const char *seekMarkerName = "orvane-seek-marker";

// How often a player that was started checks whether its position moves yet.
constexpr int flowWatchMs = 20;

// How often a player whose stream has ended checks whether the sound server played it out.
constexpr int drainWatchMs = 25;
// How often a pause that glides out looks whether that has been heard.
constexpr int quietWatchMs = 20;
// An end that is never heard (the server stopped playing) is given up on this long after the
// sink's whole buffer could have played.
constexpr double drainGraceSeconds = 1.0;
// The end counts as heard this close to it.
constexpr double drainedWithinSeconds = 0.01;

// playbin's GstPlayFlags, which have no public header.
constexpr guint playFlagAudio = 0x2;
constexpr guint playFlagSoftVolume = 0x10;

bool acceptedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

// The sound server's output plays the samples in the order written. Synchronised to the
// pipeline clock, pulsesink instead places the first sample after a pause as far into its stream
// as the clock ran while paused: a player pre-rolled 15 s ahead would start 15 s late. Unsynced,
// the server's own pace governs the output and play() sounds at once.
// `data` is the stream's name at the sound server, held by the player's pipeline.
void onElementSetup(GstElement *, GstElement *element, gpointer data)
{
    if (DesktopSink::isAudioSink(element) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "sync"))
        g_object_set(element, "sync", FALSE, nullptr);
    DesktopSink::setUp(element, static_cast<const QByteArray *>(data)->constData());
}

// The gain works on the sound before the output's own queue, which held a second of it: every
// change of volume was heard a second late. 50 ms keep the sink fed as well.
constexpr guint64 outputQueueNanoseconds = 50'000'000;
constexpr double outputQueueSeconds = 0.05;

void onPlaybinElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && g_str_equal(GST_OBJECT_NAME(factory), "queue"))
        g_object_set(element, "max-size-time", outputQueueNanoseconds, "max-size-buffers", 0u,
                     "max-size-bytes", 0u, nullptr);
}

// autoaudiosink makes its real sink inside itself, out of playbin's sight.
void onSinkChildAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    onElementSetup(nullptr, element, data);
}

QString describeError(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QStringLiteral("%1 (%2:%3) from %4")
                       .arg(QString::fromUtf8(error ? error->message : "unknown error"),
                            QString::fromUtf8(error ? g_quark_to_string(error->domain) : "?"))
                       .arg(error ? error->code : 0)
                       .arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))));
    if (debug)
        text += QStringLiteral(": ") + QString::fromUtf8(debug);
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// Where a redirect may lead: over HTTPS, and by the player's rule, or without one only to the
// item's own host and port.
bool redirectAllowed(const QUrl &item, const AddressRule &rule, const QUrl &target)
{
    if (!target.isValid() || target.scheme().toLower() != QLatin1String("https"))
        return false;
    if (rule)
        return rule(target);
    return target.host().compare(item.host(), Qt::CaseInsensitive) == 0 &&
           target.port(443) == item.port(443);
}

// The most hops one item's address may take.
constexpr int maxRedirectHops = 10;

// souphttpsrc is told not to follow redirects: left to itself it would ask every address of a
// chain, to any host and port and over cleartext too, and only the last one could be judged.
// Each answer that redirects fails the source instead, and the player judges its target before
// asking there (GstNetworkPlayer::followRedirect).
// Should a source still follow one by itself, where the response really came from shows in the
// header report it sends downstream ahead of that response's body, for every request (the first,
// and those of seeks and reconnects). The report is judged there, on the source's own thread: a
// refused address fails the item before a byte of that body moves on, also while playing, when a
// bus message would reach the main thread only after the sound.
struct RedirectGuard
{
    QUrl item;
    AddressRule rule;
    std::atomic<bool> refused{false};

    bool allows(const QUrl &target) const { return redirectAllowed(item, rule, target); }
};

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
        if (guard->refused)
            return GST_PAD_PROBE_DROP;
        const gchar *target = gst_structure_get_string(report, "redirection-uri");
        if (!target || guard->allows(QUrl(QString::fromUtf8(target))))
            return GST_PAD_PROBE_OK;
        guard->refused = true;
        if (GstElement *source = gst_pad_get_parent_element(pad)) {
            GError *error = g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED,
                                        "refused redirect to \"%s\"", target);
            gst_element_post_message(source,
                                     gst_message_new_error(GST_OBJECT(source), error, nullptr));
            g_error_free(error);
            gst_object_unref(source);
        }
        return GST_PAD_PROBE_DROP;
    }
    if (!guard->refused)
        return GST_PAD_PROBE_OK;
    // The refused body stops here, and so does the source.
    gst_mini_object_unref(GST_MINI_OBJECT(GST_PAD_PROBE_INFO_DATA(info)));
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

struct GstNetworkPlayer::Pipeline
{
    // Read from the sources' set-up, which may run on a streaming thread; fixed once made.
    QUrl item;
    AddressRule redirects;
    // The address now asked, after the redirects followed so far.
    QUrl location;
    int hops = 0;
    // Where the last answer of the source redirected to, from its header report.
    QString redirectTarget;

    GstElement *playbin = nullptr;
    // The audio sink's own rendering element, once the pipeline has pre-rolled.
    GstElement *renderer = nullptr;
    // The renderer's clock when it is an audio sink, which hands its sound on to a server. It
    // stands still while the sound does, and shows when a resumed sound flows again.
    GstClock *serverClock = nullptr;
    GstBus *bus = nullptr;
    guint watch = 0;
    bool live = false;
    // A repeating item is queued again as it is about to finish (on a streaming thread), and
    // playbin joins the next pass to this one without a gap.
    std::atomic<bool> repeating{false};
    // The address queued again: the item's, then the end of its redirect chain once it is
    // ready (a redirect is followed only while the item opens).
    std::mutex uriLock;
    QByteArray uri;
    // Streams started so far; each one after the first is a repeat.
    int streams = 0;
    // What the sound server calls this player's stream; read from the sink's set-up.
    QByteArray streamName;
    // The player's volume, on the samples. What is pre-rolled passes it at the volume set
    // before it came: a player that is to fade in is given 0 before its sound arrives.
    GainStage gain;

    static gboolean onBusMessage(GstBus *, GstMessage *message, gpointer data);
    static void onSourceSetup(GstElement *, GstElement *source, gpointer data);
    static void onAboutToFinish(GstElement *playbin, gpointer data);

    ~Pipeline()
    {
        if (watch)
            g_source_remove(watch);
        if (playbin)
            gst_element_set_state(playbin, GST_STATE_NULL);
        if (serverClock)
            gst_object_unref(serverClock);
        if (renderer)
            gst_object_unref(renderer);
        if (playbin)
            gst_object_unref(playbin);
        if (bus)
            gst_object_unref(bus);
    }
};

namespace {

// The mp3 decoders share one rank, and by name libav's comes first; it brings ffmpeg's whole
// library tree (filters, codecs and what they link) into the process. mpg123 decodes the same
// streams for a fraction of the memory, so it is put ahead.
void preferLeanDecoders()
{
    GstPluginFeature *mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec");
    if (!mpg123)
        return;
    if (gst_plugin_feature_get_rank(mpg123) <= GST_RANK_PRIMARY)
        gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY + 1);
    gst_object_unref(mpg123);
}

// Every pipeline brings streaming threads of its own, and the loops replace theirs with each pass.
// glibc gives each new thread an arena of its own, up to eight per core, and what is freed in an
// arena stays with it: fresh threads keep faulting in fresh pages of them, more resident memory
// and more time in the kernel for nothing. Two arenas serve these threads as well.
// The limit only stops new arenas and those made before it stay, so it is set as the program
// loads, before any thread has started: set with the first player, it came after the threads
// started by then had made theirs (seven in the soak benchmark), and the process kept them all.
[[maybe_unused]] const bool mallocArenasLimited = mallopt(M_ARENA_MAX, 2) == 1;

// A released pipeline frees some megabytes, and the allocator keeps what is freed: over hours of
// track changes the process held ever more free heap. It is handed back a few seconds after the
// last release, once for a burst of them (a crossfade or a skip releases several at once).
void handBackFreedMemorySoon()
{
    // Nothing is handed back once the application is on its way out: its event loop is gone.
    if (!mainLoopAtHand())
        return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(5000);
        QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    }
    timer->start();
}

} // namespace

bool GstNetworkPlayer::ensureInitialized()
{
    static bool initialized = false;
    static std::once_flag once;
    std::call_once(once, [] {
        GError *error = nullptr;
        initialized = gst_init_check(nullptr, nullptr, &error);
        if (!initialized) {
            qCWarning(lcMedia) << "GStreamer cannot start:"
                               << (error ? error->message : "unknown reason");
            g_clear_error(&error);
        }
        if (initialized)
            preferLeanDecoders();
        auto *dispatcher = QCoreApplication::instance()
                               ? QAbstractEventDispatcher::instance(qApp->thread())
                               : nullptr;
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
            qCWarning(lcMedia) << "the event loop does not run GLib sources; player messages "
                                  "will not arrive";
        }
    });
    return initialized;
}

GstNetworkPlayer::GstNetworkPlayer(const QUrl &url, double forwardBufferSeconds, QObject *parent)
    : GstNetworkPlayer(url, Options{forwardBufferSeconds, {}}, parent)
{}

GstNetworkPlayer::GstNetworkPlayer(const QUrl &url, const Options &options, QObject *parent)
    : NetworkPlayer(parent), m_url(url), m_forwardBufferSeconds(options.forwardBufferSeconds),
      m_pipeline(std::make_unique<Pipeline>()), m_duration(notANumber), m_flowFrom(notANumber),
      m_pausedAt(notANumber)
{
    Pipeline &p = *m_pipeline;
    p.gain = GainStage(gainAimed());
    m_bufferingThrottle = new QTimer(this);
    m_bufferingThrottle->setSingleShot(true);
    m_bufferingThrottle->setInterval(bufferingThrottleMs);
    connect(m_bufferingThrottle, &QTimer::timeout, this, [this] {
        if (hasItem() && m_latestPercent != m_appliedPercent)
            applyBuffering(m_latestPercent);
    });
    m_flowWatch = new QTimer(this);
    m_flowWatch->setInterval(flowWatchMs);
    connect(m_flowWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkFlow);
    m_quietWatch = new QTimer(this);
    m_quietWatch->setInterval(quietWatchMs);
    connect(m_quietWatch, &QTimer::timeout, this, &GstNetworkPlayer::settle);
    m_drainWatch = new QTimer(this);
    m_drainWatch->setInterval(drainWatchMs);
    connect(m_drainWatch, &QTimer::timeout, this, &GstNetworkPlayer::checkDrain);

    if (!ensureInitialized()) {
        // Without GStreamer there is no bus to carry the failure; report it from the event loop
        // so that, as with any bad file, the failure shows after construction.
        QMetaObject::invokeMethod(
            this, [this] { onFailure(QStringLiteral("GStreamer is not available")); },
            Qt::QueuedConnection);
        return;
    }

    p.playbin = gst_element_factory_make("playbin", nullptr);
    if (!p.playbin) {
        QMetaObject::invokeMethod(
            this, [this] { onFailure(QStringLiteral("playbin is missing")); },
            Qt::QueuedConnection);
        return;
    }
    gst_object_ref_sink(p.playbin);
    p.item = url;
    p.location = url;
    p.redirects = options.redirects;
    p.streamName = options.streamName.toUtf8();
    g_signal_connect(p.playbin, "source-setup", G_CALLBACK(&Pipeline::onSourceSetup), &p);
    g_signal_connect(p.playbin, "deep-element-added", G_CALLBACK(onPlaybinElementAdded), nullptr);
    SharedHttpSession::join(p.playbin);
    p.bus = gst_element_get_bus(p.playbin);
    p.watch = gst_bus_add_watch(p.bus, &Pipeline::onBusMessage, this);

    GstElement *sink = nullptr;
    if (options.audioSink.isEmpty()) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        g_signal_connect(p.playbin, "element-setup", G_CALLBACK(onElementSetup), &p.streamName);
        if (sink && GST_IS_BIN(sink))
            g_signal_connect(sink, "deep-element-added", G_CALLBACK(onSinkChildAdded),
                             &p.streamName);
    } else {
        GError *error = nullptr;
        sink = gst_parse_bin_from_description(options.audioSink.toUtf8().constData(), TRUE, &error);
        if (error) {
            qCWarning(lcMedia) << "bad audio sink" << options.audioSink << error->message;
            g_clear_error(&error);
        }
    }
    const double seconds = std::isfinite(m_forwardBufferSeconds) && m_forwardBufferSeconds > 0
                               ? m_forwardBufferSeconds
                               : 8.0;
    // The volume is ours, glided on the samples; the stream's own volume at the sound server
    // stays full, where a change would land as a step.
    g_object_set(p.playbin, "flags", playFlagAudio | playFlagSoftVolume, "buffer-duration",
                 gint64(seconds * GST_SECOND), "volume", 1.0, "mute", FALSE, nullptr);
    if (GstElement *filter = p.gain.makeFilter())
        g_object_set(p.playbin, "audio-filter", filter, nullptr);
    if (sink)
        g_object_set(p.playbin, "audio-sink", sink, nullptr);

    if (!acceptedScheme(url)) {
        // Cleartext and other schemes are never fetched; the refusal travels the same road as
        // any other load error.
        GError *error =
            g_error_new(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED,
                        "refused address scheme \"%s\"", url.scheme().toUtf8().constData());
        gst_bus_post(p.bus, gst_message_new_error(GST_OBJECT(p.playbin), error, nullptr));
        g_error_free(error);
        return;
    }

    p.uri = url.toString(QUrl::FullyEncoded).toUtf8();
    g_object_set(p.playbin, "uri", p.uri.constData(), nullptr);
    g_signal_connect(p.playbin, "about-to-finish", G_CALLBACK(&Pipeline::onAboutToFinish), &p);
    const GstStateChangeReturn change = gst_element_set_state(p.playbin, GST_STATE_PAUSED);
    p.live = change == GST_STATE_CHANGE_NO_PREROLL;
    if (change == GST_STATE_CHANGE_FAILURE)
        qCDebug(lcMedia) << "pre-roll refused for" << url;
}

GstNetworkPlayer::~GstNetworkPlayer()
{
    teardown();
}

void GstNetworkPlayer::Pipeline::onSourceSetup(GstElement *, GstElement *source, gpointer data)
{
    // Only an HTTP source is redirected; a file source has nothing to guard.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "automatic-redirect"))
        return;
    g_object_set(source, "automatic-redirect", FALSE, nullptr);
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    const auto *pipeline = static_cast<const Pipeline *>(data);
    auto *guard = new RedirectGuard{pipeline->item, pipeline->redirects};
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                      GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      guardRedirects, guard,
                      [](gpointer g) { delete static_cast<RedirectGuard *>(g); });
    gst_object_unref(pad);
}

void GstNetworkPlayer::Pipeline::onAboutToFinish(GstElement *playbin, gpointer data)
{
    auto *pipeline = static_cast<Pipeline *>(data);
    if (!pipeline->repeating)
        return;
    const std::lock_guard<std::mutex> lock(pipeline->uriLock);
    g_object_set(playbin, "uri", pipeline->uri.constData(), nullptr);
}

gboolean GstNetworkPlayer::Pipeline::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<GstNetworkPlayer *>(data);
    if (!self->hasItem())
        return G_SOURCE_CONTINUE;
    GstElement *playbin = self->m_pipeline->playbin;

    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        // What a source asked before a redirect was followed may still report its end.
        if (self->m_pipeline->hops > 0 &&
            !gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(playbin)))
            break;
        if (!self->followRedirect(message))
            self->onFailure(describeError(message));
        break;
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        qCDebug(lcMedia) << "warning from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                         << (error ? error->message : "");
        g_clear_error(&error);
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
        // Pre-rolled is ASYNC_DONE, which comes after this message; only a live source, which
        // does not pre-roll, is ready on reaching paused.
        if (self->m_pipeline->live && GST_MESSAGE_SRC(message) == GST_OBJECT(playbin)) {
            GstState oldState, newState;
            gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
            if (newState == GST_STATE_PAUSED && oldState == GST_STATE_READY)
                self->onReady();
        }
        break;
    case GST_MESSAGE_APPLICATION: {
        const GstStructure *marker = gst_message_get_structure(message);
        int serial = 0;
        if (marker && gst_structure_has_name(marker, seekMarkerName) &&
            gst_structure_get_int(marker, "serial", &serial))
            self->onSeekMarker(serial);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        self->onAsyncDone();
        break;
    case GST_MESSAGE_BUFFERING: {
        int percent = 100;
        gst_message_parse_buffering(message, &percent);
        self->onBuffering(percent);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        self->noteRedirectTarget(message);
        break;
    case GST_MESSAGE_HAVE_CONTEXT:
        SharedHttpSession::offer(message);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        self->updateDuration();
        break;
    case GST_MESSAGE_EOS:
        self->onEndOfStream();
        break;
    case GST_MESSAGE_STREAM_START:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin) && ++self->m_pipeline->streams > 1)
            self->onRepeat();
        break;
    default:
        break;
    }
    // The watch is removed by teardown(), also when a handler above destroyed the player.
    return G_SOURCE_CONTINUE;
}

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

bool GstNetworkPlayer::hasItem() const
{
    return m_pipeline != nullptr;
}

double GstNetworkPlayer::currentTime() const
{
    if (m_seek != Seek::None)
        return notANumber;
    // An item still opening stands at its start, as its first position will say.
    if (hasItem() && m_status == Status::Undecided)
        return 0.0;
    return position();
}

double GstNetworkPlayer::handedPosition() const
{
    if (!m_pipeline || !m_pipeline->playbin || m_status != Status::Ready)
        return notANumber;
    // playbin would pass the question down through four nested bins to the one sink, which
    // answers it; asked directly, the same sink gives the same answer for much less work.
    GstElement *target = m_pipeline->renderer ? m_pipeline->renderer : m_pipeline->playbin;
    gint64 position = 0;
    if (!gst_element_query_position(target, GST_FORMAT_TIME, &position) || position < 0)
        return notANumber;
    return double(position) / double(GST_SECOND);
}

// An unsynced sink answers with what it has handed to the sound server, which holds up to its
// buffer's worth before it is heard. What is heard runs on from where it last stood, in real
// time, for as long as the sound flows; never past what was handed over and never further behind
// it than the sink holds. (The sink's own clock cannot serve: after a long pre-roll it stands
// still for as long again once the sound starts, and a paused sink answers from that clock.)
double GstNetworkPlayer::position() const
{
    // Paused, the position stays where the pause was asked, also while the sound glides out.
    if (!m_running && std::isfinite(m_pausedAt))
        return m_pausedAt;
    const double handed = handedPosition();
    if (!std::isfinite(handed) || !m_pipeline->serverClock)
        return handed;
    const double heard = heardPosition();
    // The end of the pass before a repeat, still being heard.
    if (heard < 0.0 && std::isfinite(m_duration))
        return std::max(0.0, m_duration + heard);
    if (!m_flowing || !m_heardSince.isValid())
        return heard;
    return std::clamp(heard, std::max(0.0, handed - m_heldAtMost), handed);
}

// What is heard, from where it last stood on; below 0 while the end of the pass before a
// repeat still plays.
double GstNetworkPlayer::heardPosition() const
{
    if (!m_flowing || !m_heardSince.isValid())
        return m_heardFrom;
    return m_heardFrom + double(m_heardSince.nsecsElapsed()) / 1e9;
}

bool GstNetworkPlayer::setRepeating(bool repeating)
{
    if (m_pipeline)
        m_pipeline->repeating = repeating;
    return true;
}

// The next pass has reached the sink; the server still holds the end of this one.
void GstNetworkPlayer::onRepeat()
{
    if (m_status != Status::Ready)
        return;
    const double heard = position();
    const double left = std::isfinite(heard) && std::isfinite(m_duration)
                            ? std::clamp(m_duration - heard, 0.0, m_heldAtMost)
                            : 0.0;
    m_heardFrom = -left;
    if (m_flowing)
        m_heardSince.start();
    QPointer<GstNetworkPlayer> self(this);
    QTimer::singleShot(int(std::lround(left * 1000.0)), this, [self] {
        if (self && self->hasItem())
            Q_EMIT self->repeated();
    });
}

qint64 GstNetworkPlayer::serverClock() const
{
    if (!m_pipeline || !m_pipeline->serverClock)
        return -1;
    const GstClockTime now = gst_clock_get_internal_time(m_pipeline->serverClock);
    return GST_CLOCK_TIME_IS_VALID(now) ? qint64(now) : -1;
}

void GstNetworkPlayer::startHearing()
{
    m_flowing = true;
    m_heardSince.start();
}

void GstNetworkPlayer::stopHearing()
{
    if (m_flowing && m_pipeline && m_pipeline->serverClock) {
        const double raw = heardPosition();
        const double heard = raw < 0.0 ? raw : position();
        if (std::isfinite(heard))
            m_heardFrom = heard;
    }
    m_flowing = false;
    m_heardSince.invalidate();
}

void GstNetworkPlayer::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == m_volume)
        return;
    m_volume = volume;
    followVolume();
}

float GstNetworkPlayer::gainAimed() const
{
    return m_muted ? 0.0f : m_volume;
}

// Fades change the volume every 25 ms; each change glides into the next, with no step between.
// Before the first play the pre-roll takes it as it stands; after a pause the gain stays at
// silence until the sound runs again.
void GstNetworkPlayer::followVolume()
{
    if (m_pipeline && (m_running || !m_ran))
        m_pipeline->gain.glideTo(gainAimed(), GainStage::stepSeconds);
}

void GstNetworkPlayer::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    followVolume();
}

void GstNetworkPlayer::play()
{
    // At its end the player stays there until it is sent back to the start.
    if (!hasItem() || m_playRequested || m_status == Status::Failed || m_atEnd)
        return;
    m_playRequested = true;
    settle();
}

void GstNetworkPlayer::pause()
{
    if (!hasItem() || !m_playRequested)
        return;
    m_playRequested = false;
    settle();
}

void GstNetworkPlayer::preroll()
{
    // Loading itself pre-rolls to paused and fills the forward buffer, after which play() starts
    // at once; this only puts back a pipeline that was taken below paused.
    if (!hasItem() || m_status == Status::Failed || !m_pipeline->playbin)
        return;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
    if (current < GST_STATE_PAUSED && pending < GST_STATE_PAUSED)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
}

void GstNetworkPlayer::seekToZero(SeekCompletion completion)
{
    if (!completion)
        completion = [](bool) {};
    // An overtaken seek reports that it did not finish.
    if (m_seekCompletion) {
        SeekCompletion overtaken = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [overtaken] { overtaken(false); }, Qt::QueuedConnection);
    }
    if (!hasItem() || m_status == Status::Failed || !m_pipeline->playbin) {
        QMetaObject::invokeMethod(
            this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    m_seekCompletion = std::move(completion);
    m_atEnd = false;
    stopDraining();
    if (m_seek == Seek::Sent || m_seek == Seek::InFlight) {
        // The running flush answers for the newer request as well.
        return;
    }
    m_seek = Seek::Queued;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn change =
        gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
    if (m_status == Status::Ready && change != GST_STATE_CHANGE_ASYNC)
        startSeek();
    else
        settle();
}

void GstNetworkPlayer::startSeek()
{
    m_seek = Seek::Sent;
    QPointer<GstNetworkPlayer> self(this);
    settle();
    if (!self || !hasItem())
        return;
    gst_bus_post(m_pipeline->bus,
                 gst_message_new_application(GST_OBJECT(m_pipeline->playbin),
                                             gst_structure_new(seekMarkerName, "serial", G_TYPE_INT,
                                                               ++m_seekSerial, nullptr)));
    if (!gst_element_seek_simple(m_pipeline->playbin, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0)) {
        qCDebug(lcMedia) << "seek to zero refused for" << m_url;
        m_seek = Seek::None;
        SeekCompletion refused = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [refused] { refused(false); }, Qt::QueuedConnection);
        settle();
        return;
    }
    // The flush dropped whatever the sound server still held.
    m_heardFrom = 0.0;
    m_pausedAt = notANumber;
}

void GstNetworkPlayer::onSeekMarker(int serial)
{
    if (m_seek == Seek::Sent && serial == m_seekSerial)
        m_seek = Seek::InFlight;
}

void GstNetworkPlayer::finishSeek(bool finished)
{
    m_seek = Seek::None;
    if (SeekCompletion completion = std::exchange(m_seekCompletion, {}))
        completion(finished);
}

void GstNetworkPlayer::clear()
{
    if (!hasItem())
        return;
    teardown();
    m_playRequested = false;
    m_timeControlStatus = TimeControlStatus::Paused;
    m_likelyToKeepUp = false;
}

void GstNetworkPlayer::teardown()
{
    if (!m_pipeline)
        return;
    m_bufferingThrottle->stop();
    m_flowWatch->stop();
    m_quietWatch->stop();
    m_quieting = false;
    m_running = false;
    m_pausedAt = notANumber;
    stopDraining();
    m_flowing = false;
    std::unique_ptr<Pipeline> pipeline = std::move(m_pipeline);
    GstState current = GST_STATE_VOID_PENDING;
    if (pipeline->playbin)
        gst_element_get_state(pipeline->playbin, &current, nullptr, 0);
    const double held = heldBeyondGain();
    if (current == GST_STATE_PLAYING && !m_atEnd && !pipeline->gain.quietHeard(held)) {
        // Cut off, the sound would click: it glides out first, heard to its end by the time
        // the pipeline stops. Nothing of it reaches this player any more.
        if (pipeline->watch) {
            g_source_remove(pipeline->watch);
            pipeline->watch = 0;
        }
        pipeline->repeating = false;
        const GainStage gain = pipeline->gain;
        std::shared_ptr<Pipeline> ending(pipeline.release());
        stopQuietly(gain, held, [ending]() mutable {
            ending.reset();
            handBackFreedMemorySoon();
        });
    } else {
        pipeline.reset();
        handBackFreedMemorySoon();
    }
    m_seek = Seek::None;
    if (m_seekCompletion) {
        SeekCompletion dropped = std::exchange(m_seekCompletion, {});
        QMetaObject::invokeMethod(
            this, [dropped] { dropped(false); }, Qt::QueuedConnection);
    }
}

void GstNetworkPlayer::onReady()
{
    if (m_status != Status::Undecided)
        return;
    m_status = Status::Ready;
    if (m_pipeline && m_pipeline->location.isValid()) {
        const std::lock_guard<std::mutex> lock(m_pipeline->uriLock);
        m_pipeline->uri = m_pipeline->location.toString(QUrl::FullyEncoded).toUtf8();
    }
    if (m_pipeline && m_pipeline->playbin) {
        GstElement *sink = nullptr;
        g_object_get(m_pipeline->playbin, "audio-sink", &sink, nullptr);
        // Fades and crossfades change the volume every 25 ms.
        PlaybinSink::skipVolumeReadback(sink);
        m_pipeline->renderer = PlaybinSink::renderingSink(sink);
        if (sink)
            gst_object_unref(sink);
        GstElement *renderer = m_pipeline->renderer;
        if (renderer && GST_IS_AUDIO_BASE_SINK(renderer) &&
            GST_AUDIO_BASE_SINK(renderer)->provided_clock) {
            m_pipeline->serverClock =
                GST_CLOCK(gst_object_ref(GST_AUDIO_BASE_SINK(renderer)->provided_clock));
            // The sink holds its buffer and may have one more piece on its way to it.
            m_heldAtMost = DesktopSink::heldAtMost(renderer);
            // Pre-rolled, nothing has been handed on yet.
            const double handed = handedPosition();
            m_heardFrom = std::isfinite(handed) ? handed : 0.0;
        }
    }
    QPointer<GstNetworkPlayer> self(this);
    updateDuration();
    if (!self || !hasItem())
        return;
    Q_EMIT statusChanged();
    if (!self || !hasItem())
        return;
    if (m_seek == Seek::Queued)
        startSeek();
    else
        settle();
}

void GstNetworkPlayer::onAsyncDone()
{
    if (m_status == Status::Undecided) {
        onReady();
        return;
    }
    if (m_status != Status::Ready)
        return;
    if (m_seek == Seek::Queued) {
        startSeek();
        return;
    }
    if (m_seek == Seek::Sent)
        return; // left over from before the seek
    if (m_seek == Seek::InFlight) {
        QPointer<GstNetworkPlayer> self(this);
        m_seek = Seek::None;
        settle();
        if (self && hasItem())
            finishSeek(true);
        return;
    }
    settle();
}

void GstNetworkPlayer::onEndOfStream()
{
    if (m_status != Status::Ready || m_atEnd || m_draining || m_seek != Seek::None)
        return;
    // The sink has handed everything over, but the sound server may still hold the last of it:
    // resting paused now would cut that off.
    m_endAt = handedPosition();
    if (std::isfinite(m_endAt) && position() < m_endAt - drainedWithinSeconds) {
        m_draining = true;
        m_drainedFor = 0;
        m_drainWatch->start();
        return;
    }
    restAtEnd();
}

void GstNetworkPlayer::checkDrain()
{
    if (!m_draining) {
        m_drainWatch->stop();
        return;
    }
    if (m_timeControlStatus == TimeControlStatus::Playing)
        m_drainedFor += drainWatchMs / 1000.0;
    const double heard = position();
    const bool played = std::isfinite(heard) && heard >= m_endAt - drainedWithinSeconds;
    if (played || m_drainedFor > m_heldAtMost + drainGraceSeconds)
        restAtEnd();
}

void GstNetworkPlayer::stopDraining()
{
    m_draining = false;
    m_drainWatch->stop();
}

void GstNetworkPlayer::restAtEnd()
{
    stopDraining();
    // Resting paused at the end, as a player does after its item ended.
    m_atEnd = true;
    m_playRequested = false;
    QPointer<GstNetworkPlayer> self(this);
    settle();
    if (self && hasItem())
        Q_EMIT playedToEnd();
}

void GstNetworkPlayer::onFailure(const QString &detail)
{
    if (m_status == Status::Failed)
        return;
    qCDebug(lcMedia).noquote() << "cannot play" << m_url.toDisplayString() << "-" << detail;
    const bool wasReady = m_status == Status::Ready;
    m_status = Status::Failed;
    m_playRequested = false;
    stopDraining();
    // Stop fetching; the pipeline stays until the caller clears or drops the player.
    if (m_pipeline && m_pipeline->playbin)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL);

    QPointer<GstNetworkPlayer> self(this);
    if (m_seek != Seek::None || m_seekCompletion) {
        finishSeek(false);
        if (!self || !hasItem())
            return;
    }
    settle();
    if (!self || !hasItem())
        return;
    Q_EMIT statusChanged();
    if (self && hasItem() && wasReady)
        Q_EMIT failedToEnd();
}

void GstNetworkPlayer::onBuffering(int percent)
{
    m_latestPercent = percent;
    if (m_bufferingThrottle->isActive())
        return;
    m_bufferingThrottle->start();
    applyBuffering(percent);
}

void GstNetworkPlayer::applyBuffering(int percent)
{
    m_appliedPercent = percent;
    const bool buffering = percent < 100;
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    settle();
}

bool GstNetworkPlayer::updateDuration()
{
    if (!m_pipeline || !m_pipeline->playbin)
        return false;
    gint64 length = 0;
    double seconds = notANumber;
    if (gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &length) && length > 0)
        seconds = double(length) / double(GST_SECOND);
    if (seconds == m_duration || (std::isnan(seconds) && std::isnan(m_duration)))
        return false;
    m_duration = seconds;
    Q_EMIT durationChanged();
    return true;
}

// Brings the pipeline's target state and the published statuses in line with what was asked
// (play or not) and what the pipeline reached (pre-rolled, buffered, seeking, at its end, sound
// moving).
void GstNetworkPlayer::settle()
{
    if (!hasItem())
        return;
    const bool unblocked = m_status == Status::Ready && !m_buffering && m_seek == Seek::None;
    const bool run = m_playRequested && unblocked && !m_atEnd;

    // Where the sound stands before it may start to flow. A sink that hands its sound to a
    // server takes its first pieces at once and then nothing more for a while, so its flow is
    // measured from what was heard: a paused sink's own answer cannot serve, as it comes from a
    // clock that may stand far ahead after a long pre-roll.
    if (run && !m_flowing && !m_flowWatch->isActive()) {
        m_flowFrom = m_pipeline->serverClock ? m_heardFrom : notANumber;
        m_flowClockFrom = serverClock();
    }

    // What was heard is taken while the sink still plays: paused, it answers from its clock.
    if (!run)
        stopHearing();

    // While a seek waits or runs the state is left alone; its ASYNC_DONE settles it afterwards.
    m_running = run;
    if (m_status == Status::Ready && m_seek == Seek::None && m_pipeline->playbin) {
        GstState target = run ? GST_STATE_PLAYING : GST_STATE_PAUSED;
        GstState current = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipeline->playbin, &current, &pending, 0);
        const GstState aimed = pending != GST_STATE_VOID_PENDING ? pending : current;
        GainStage &gain = m_pipeline->gain;
        if (run) {
            m_ran = true;
            m_pausedAt = notANumber;
            m_quieting = false;
            m_quietWatch->stop();
            // The first play, or one after a pause, glides in from silence.
            if (gain.target() != gainAimed())
                gain.glideTo(gainAimed(), GainStage::cutSeconds);
        } else if (aimed == GST_STATE_PLAYING && !quietEnough()) {
            // A pause glides out first and stops the sink once that has been heard.
            if (!m_quieting) {
                m_pausedAt = position();
                m_quieting = true;
                gain.glideTo(0.0f, GainStage::cutSeconds);
                m_quietSince.start();
                m_quietWatch->start();
            }
            target = GST_STATE_PLAYING;
        }
        if (!run && target == GST_STATE_PAUSED) {
            m_quieting = false;
            m_quietWatch->stop();
        }
        if (aimed != target)
            gst_element_set_state(m_pipeline->playbin, target);
    }
    if (!run) {
        m_flowWatch->stop();
    } else if (!m_flowing && !m_flowWatch->isActive()) {
        m_flowWatch->start();
    }
    // A drain paused near the end waits without its watch until the sound runs again.
    if (m_draining && !run)
        m_drainWatch->stop();
    else if (m_draining && !m_drainWatch->isActive())
        m_drainWatch->start();

    TimeControlStatus control = TimeControlStatus::Paused;
    if (m_playRequested)
        control = run && m_flowing ? TimeControlStatus::Playing : TimeControlStatus::Waiting;

    QPointer<GstNetworkPlayer> self(this);
    if (control != m_timeControlStatus) {
        m_timeControlStatus = control;
        Q_EMIT timeControlStatusChanged();
        if (!self || !hasItem())
            return;
    }
    if (unblocked != m_likelyToKeepUp) {
        m_likelyToKeepUp = unblocked;
        Q_EMIT likelyToKeepUpChanged();
    }
}

// What lies between the gain and the ear: the output's queue and what the sink holds.
double GstNetworkPlayer::heldBeyondGain() const
{
    return m_heldAtMost + outputQueueSeconds;
}

bool GstNetworkPlayer::quietEnough() const
{
    constexpr qint64 longestQuietingMs = 1500;
    // At its end the stream has played out: there is nothing left to cut.
    return m_atEnd || m_pipeline->gain.quietHeard(heldBeyondGain()) ||
           (m_quieting && m_quietSince.elapsed() > longestQuietingMs);
}

// The sink takes more sound, or its server's clock moves on (after a pause the server first
// plays what it still holds, and asks for more only later).
void GstNetworkPlayer::checkFlow()
{
    const double handed = handedPosition();
    if (!std::isfinite(handed))
        return;
    const qint64 clock = serverClock();
    if (std::isnan(m_flowFrom)) {
        m_flowFrom = handed;
        m_flowClockFrom = clock;
        return;
    }
    const bool clockMoved =
        clock >= 0 && m_flowClockFrom >= 0 && clock > m_flowClockFrom + 2'000'000;
    if (handed > m_flowFrom + 0.002 || clockMoved) {
        m_flowWatch->stop();
        startHearing();
        settle();
    }
}

NetworkPlayerFactory networkPlayerFactory(AddressRule redirects, const QString &streamName)
{
    return [redirects = std::move(redirects), streamName](
               const QUrl &url, double forwardBufferSeconds) -> std::unique_ptr<NetworkPlayer> {
        GstNetworkPlayer::Options options;
        options.forwardBufferSeconds = forwardBufferSeconds;
        options.redirects = redirects;
        options.streamName = streamName;
        return std::make_unique<GstNetworkPlayer>(url, options);
    };
}

NetworkPlayerFactory defaultNetworkPlayerFactory()
{
    return networkPlayerFactory({});
}
