// What our players do with the audio sink, on real GStreamer elements: which element answers for
// the output, which notifications stop once the volume is no longer read back, and where the sound
// server is written in larger pieces and how much it is given in hand.
#include "media/DesktopSink.h"
#include "media/GstNetworkPlayer.h"
#include "media/PlaybinSink.h"

#include <QtTest>

#include <gst/gst.h>

namespace {

// One element, or a bin of several, from a launch description ("fakesink", "volume ! fakesink").
GstElement *makeSink(const char *description)
{
    GError *error = nullptr;
    GstElement *element = gst_parse_launch(description, &error);
    if (error) {
        qWarning() << description << error->message;
        g_clear_error(&error);
    }
    return element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

void countCall(GObject *, GParamSpec *, gpointer counter)
{
    ++*static_cast<int *>(counter);
}

} // namespace

class TestPlaybinSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(GstNetworkPlayer::ensureInitialized()); }

    void renderingSink_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected"); // the element's name, empty for none

        QTest::newRow("a sink alone") << "fakesink name=out"
                                      << "out";
        QTest::newRow("a sink inside a bin") << "volume ! fakesink name=out"
                                             << "out";
        QTest::newRow("a sink inside a nested bin") << "bin ( volume ! fakesink name=out )"
                                                    << "out";
        QTest::newRow("two sinks") << "fakesink name=a fakesink name=b"
                                   << "";
        QTest::newRow("no sink") << "identity"
                                 << "";
    }

    void renderingSink()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        GstElement *sink = makeSink(description.toUtf8().constData());
        QVERIFY(sink);
        GstElement *found = PlaybinSink::renderingSink(sink);
        const QString name = found ? QString::fromUtf8(GST_OBJECT_NAME(found)) : QString();
        if (found)
            gst_object_unref(found);
        gst_object_unref(sink);
        QCOMPARE(name, expected);
    }

    void volumeReadbackSkipsOnlyVolumeNotifications()
    {
        GstElement *sink = makeSink("volume name=gain ! fakesink");
        QVERIFY(sink);
        GstElement *gain = gst_bin_get_by_name(GST_BIN(sink), "gain");
        QVERIFY(gain);
        int volumeCalls = 0;
        int muteCalls = 0;
        int anyCalls = 0;
        g_signal_connect(gain, "notify::volume", G_CALLBACK(countCall), &volumeCalls);
        g_signal_connect(gain, "notify::mute", G_CALLBACK(countCall), &muteCalls);
        g_signal_connect(gain, "notify", G_CALLBACK(countCall), &anyCalls);

        PlaybinSink::skipVolumeReadback(sink);
        g_object_set(gain, "volume", 0.5, nullptr);
        g_object_set(gain, "mute", TRUE, nullptr);
        double volume = 0;
        g_object_get(gain, "volume", &volume, nullptr);

        QCOMPARE(volumeCalls, 0);
        QCOMPARE(muteCalls, 1);
        QCOMPARE(anyCalls, 2);
        // The volume itself is set as before.
        QCOMPARE(volume, 0.5);
        gst_object_unref(gain);
        gst_object_unref(sink);
    }
    void sinkSetUp_data()
    {
        QTest::addColumn<QString>("description");
        // buffer-time and latency-time afterwards, in microseconds
        QTest::addColumn<qint64>("buffer");
        QTest::addColumn<qint64>("latency");

        // pulsesink plays through the sound server: it holds 200 ms there in 100 ms pieces.
        QTest::newRow("through the server")
            << "pulsesink name=out" << qint64(200'000) << qint64(100'000);
        QTest::newRow("through the server, inside a bin")
            << "bin ( pulsesink name=out )" << qint64(200'000) << qint64(10'000);
        // osssink sets no volume of its own: its 200 ms stay, written in 50 ms pieces.
        QTest::newRow("volume on the samples")
            << "osssink name=out" << qint64(200'000) << qint64(50'000);
        QTest::newRow("too little in hand for two pieces")
            << "osssink name=out buffer-time=80000" << qint64(80'000) << qint64(10'000);
        QTest::newRow("just two pieces in hand")
            << "osssink name=out buffer-time=100000" << qint64(100'000) << qint64(50'000);
        QTest::newRow("not an audio sink") << "fakesink name=out" << qint64(-1) << qint64(-1);
    }

    // One element at a time: a bin is left alone, its sink gets its own call.
    void sinkSetUp()
    {
        QFETCH(QString, description);
        QFETCH(qint64, buffer);
        QFETCH(qint64, latency);
        GstElement *element = makeSink(description.toUtf8().constData());
        QVERIFY(element);
        DesktopSink::setUp(element);
        GstElement *out = GST_IS_BIN(element) ? gst_bin_get_by_name(GST_BIN(element), "out")
                                              : GST_ELEMENT(gst_object_ref(element));
        QVERIFY(out);
        gint64 gotBuffer = -1;
        gint64 gotLatency = -1;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(out), "buffer-time"))
            g_object_get(out, "buffer-time", &gotBuffer, "latency-time", &gotLatency, nullptr);
        gst_object_unref(out);
        gst_object_unref(element);
        QCOMPARE(qint64(gotBuffer), buffer);
        QCOMPARE(qint64(gotLatency), latency);
    }
};

QTEST_GUILESS_MAIN(TestPlaybinSink)
#include "tst_playbinsink.moc"
