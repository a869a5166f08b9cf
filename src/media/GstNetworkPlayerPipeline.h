#pragma once

// The playbin behind a GstNetworkPlayer, and the values the player's files share. Private to
// those files in src/media: GStreamer's headers come with it, and stay out of the other areas.

#include "media/GainStage.h"
#include "media/GstNetworkPlayer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <gst/gst.h>

#include <atomic>
#include <limits>
#include <mutex>

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Bursts of BUFFERING messages (dozens within a millisecond) reach the state at most this often;
// the first of a burst acts at once, the last one when the interval is over.
constexpr int bufferingThrottleMs = 50;

constexpr const char *seekMarkerName = "orvane-seek-marker";

// How often a player that was started checks whether its position moves yet.
constexpr int flowWatchMs = 20;

// A player kept waiting for its buffer plays what it holds once its source has brought nothing
// for this long: the server has stalled, and more waiting only hides the sound it sent. (The
// buffer is measured in bytes against a limit of megabytes until the stream's bitrate is known,
// and that is asked for only while sound moves on: seconds of sound followed by a stall never
// filled it, and the track stayed silent.) Whoever plays the file then watches it stall.
constexpr qint64 sourceQuietMicroseconds = 1'000'000;
constexpr int sourceQuietWatchMs = 250;

// How often a player whose stream has ended checks whether the sound server played it out.
constexpr int drainWatchMs = 25;
// How often a repeating player whose sink answers as heard looks whether the next pass is heard.
constexpr int repeatWatchMs = 20;
// How often a pause that glides out looks whether that has been heard.
constexpr int quietWatchMs = 20;

// The gain works on the sound before the output's own queue, which held a second of it: every
// change of volume was heard a second late. 50 ms keep the sink fed as well.
constexpr guint64 outputQueueNanoseconds = 50'000'000;
constexpr double outputQueueSeconds = 0.05;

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
    // Set as the next pass is queued, until the end of the pass before has been heard: the
    // buffering reported meanwhile is the next pass's source filling up, while the sink still
    // holds sound to play.
    std::atomic<bool> nextPassQueued{false};
    // The address queued again: the item's, then the end of its redirect chain once it is
    // ready (a redirect is followed only while the item opens).
    std::mutex uriLock;
    QByteArray uri;
    // When the HTTP source last brought data, in g_get_monotonic_time(); 0: not yet. Written on
    // the source's streaming thread.
    std::atomic<gint64> sourceDataAt{0};
    // The HTTP source has handed on the end of the file. Written on its streaming thread.
    std::atomic<bool> sourceComplete{false};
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
