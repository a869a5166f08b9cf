/*
 * Raises the scheduling priority of the threads that carry sound, taking the strongest means the
 * system grants. Threads arrive by two ways: watch() hooks a pipeline's bus so that a streaming
 * thread raises itself as it enters, and raiseServerClient() finds a client library's thread by
 * name under /proc. Both end in raise(), which tries real time directly, then through RealtimeKit,
 * then a lower nice value by the same two routes, and logs the level reached. The RealtimeKit
 * connection and its limits are shared by the process and set up on first need.
 */
#include "media/StreamingPriority.h"

// GLib's D-Bus header names a field "signals", which Qt's keywords would rewrite: it comes first.
#include <gio/gio.h>
#include <gst/gst.h>

#include "common/Logging.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace StreamingPriority {

namespace {

// Serves both as the bus name and as the interface name in the calls below.
constexpr const char *kitService = "org.freedesktop.RealtimeKit1";
constexpr const char *kitPath = "/org/freedesktop/RealtimeKit1";
// Applies to each call separately, and the thread held up meanwhile may be a streaming thread.
constexpr int kitTimeoutMs = 1000;

// The kernel's id for a single thread, which the scheduler calls and the kit work with; a
// pthread_t would not do.
pid_t threadId()
{
    return pid_t(syscall(SYS_gettid));
}

// Round-robin among the sound threads, and not inherited by anything they start.
bool setRealtime(int priority, pid_t thread)
{
    sched_param param{};
    param.sched_priority = priority;
    return sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// The lowest nice value this thread may take by itself (RLIMIT_NICE counts 20 - nice).
int lowestOwnNice()
{
    rlimit limit{};
    // An unreadable or unbounded limit counts as full freedom: -20 is then tried, and a refusal by
    // setpriority leads on to the kit.
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -20;
    // Capped at 40 before the cast so that a huge limit cannot overflow int. A limit of 31 gives
    // -11 and 40 gives -20; 0 gives 20, which is never below a real nice value, so raise() skips
    // its own attempt.
    return std::max(-20, 20 - int(std::min<rlim_t>(limit.rlim_cur, 40)));
}

bool setNice(int nice, pid_t thread)
{
    return setpriority(PRIO_PROCESS, id_t(thread), nice) == 0;
}

int currentNice(pid_t thread)
{
    // getpriority may rightly return -1, so only errno tells a failure, and it has to be cleared
    // first.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread));
    return errno ? 0 : nice;
}

// The session's RealtimeKit, asked on the system bus. Reached once; what it allows is read once.
struct Kit
{
    GDBusConnection *bus = nullptr;
    int maxRealtime = 0;
    int minNice = 0;
    gint64 rtTimeMax = 0;
    bool rtTimeLimited = false;

    static Kit &instance()
    {
        static Kit kit;
        static std::once_flag once;
        // The first caller's thread does the work while others wait. A failed connection is not
        // retried: bus stays null and the limits stay 0, so later requests are refused at once.
        std::call_once(once, [] { kit.reach(); });
        return kit;
    }

    // Returns a reference that the caller must release, or null on failure. The reply is a tuple
    // around a variant; it is unpacked here, and the caller checks the type of what was inside.
    GVariant *property(const char *name)
    {
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, kitService, kitPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kitService, name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kitTimeoutMs, nullptr, &error);
        g_clear_error(&error);
        if (!reply)
            return nullptr;
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    void reach()
    {
        GError *error = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        g_clear_error(&error);
        if (!bus)
            return;
        // A value that is missing or of another type keeps its default of 0, which turns off the
        // requests that depend on it.
        if (GVariant *v = property("MaxRealtimePriority")) {
            if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
                maxRealtime = g_variant_get_int32(v);
            g_variant_unref(v);
        }
        if (GVariant *v = property("MinNiceLevel")) {
            if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
                minNice = g_variant_get_int32(v);
            g_variant_unref(v);
        }
        if (GVariant *v = property("RTTimeUSecMax")) {
            if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64))
                rtTimeMax = g_variant_get_int64(v);
            g_variant_unref(v);
        }
        // The kit grants real time only to a process whose real-time threads cannot run away:
        // each must block at least every RTTimeUSecMax. Sound threads block after every piece.
        if (rtTimeMax > 0) {
            rlimit limit{};
            // The limit covers the whole process. One already within the bound is kept, a looser
            // one is lowered: with a bound of 200000, a hard limit of 100000 stays and an
            // unlimited one becomes 200000.
            if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
                gint64(limit.rlim_max) <= rtTimeMax) {
                rtTimeLimited = true;
            } else {
                limit.rlim_cur = limit.rlim_max = rlim_t(rtTimeMax);
                rtTimeLimited = setrlimit(RLIMIT_RTTIME, &limit) == 0;
            }
        }
    }

    bool call(const char *method, GVariant *arguments)
    {
        if (!bus)
            return false;
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, kitService, kitPath, kitService, method, arguments, nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kitTimeoutMs, nullptr, &error);
        const bool done = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
        return done;
    }

    bool makeRealtime(int priority, pid_t thread)
    {
        if (!rtTimeLimited || maxRealtime <= 0)
            return false;
        // Asking above the kit's maximum is avoided: 4 with a maximum of 2 sends 2. The casts give
        // the variable arguments the widths that "(tu)" reads.
        return call("MakeThreadRealtime",
                    g_variant_new("(tu)", guint64(thread), guint32(std::min(priority,
                                                                             maxRealtime))));
    }

    bool makeHigh(pid_t thread)
    {
        // Only a negative nice value is a raise; 0 also means that the kit told nothing.
        if (minNice >= 0)
            return false;
        return call("MakeThreadHighPriority",
                    g_variant_new("(ti)", guint64(thread), gint32(minNice)));
    }
};

// Said once per run in the log: how the sound threads run.
void report(Level level)
{
    static std::atomic<int> reported{-1};
    // The swap makes a repeated level silent even when threads report at once, while a changed
    // level is logged again. The initial -1 equals no level, so the first report is logged.
    const int previous = reported.exchange(int(level));
    if (previous == int(level))
        return;
    switch (level) {
    case Level::Realtime:
        qCDebug(lcMedia) << "sound threads run in real time";
        break;
    case Level::Raised:
        qCDebug(lcMedia) << "sound threads run at a raised priority (no real time granted)";
        break;
    case Level::Ordinary:
        qCDebug(lcMedia) << "sound threads run at the ordinary priority";
        break;
    }
}

void onStreamStatus(GstBus *, GstMessage *message, gpointer)
{
    GstStreamStatusType type;
    GstElement *owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    // ENTER is posted by the new thread itself, from inside it.
    if (type == GST_STREAM_STATUS_TYPE_ENTER)
        raiseThisThread();
}

Level raise(pid_t thread)
{
    // ORVANE_SOUND_PRIORITY=ordinary leaves every thread as it is: for a system where raised
    // threads do harm, and to hear what they change.
    static const bool ordinary =
        qEnvironmentVariable("ORVANE_SOUND_PRIORITY") == QLatin1String("ordinary");
    Level level = Level::Ordinary;
    if (ordinary) {
        level = Level::Ordinary;
    } else if (setRealtime(realtimePriority, thread) ||
               Kit::instance().makeRealtime(realtimePriority, thread)) {
        level = Level::Realtime;
    } else {
        const int nice = lowestOwnNice();
        // Set only when it improves on the present value, so a thread is never lowered. If there
        // is nothing to gain or the call fails, the kit is asked.
        if ((nice < currentNice(thread) && setNice(nice, thread)) ||
            Kit::instance().makeHigh(thread))
            level = Level::Raised;
    }
    report(level);
    return level;
}

} // namespace

Level raiseThisThread()
{
    return raise(threadId());
}

void raiseServerClient()
{
    static std::mutex lock;
    static std::set<pid_t> raised;
    const std::lock_guard<std::mutex> guard(lock);
    GDir *tasks = g_dir_open("/proc/self/task", 0, nullptr);
    if (!tasks)
        return;
    while (const gchar *name = g_dir_read_name(tasks)) {
        const auto thread = pid_t(g_ascii_strtoll(name, nullptr, 10));
        // Skips names that are not numbers and threads handled by an earlier call.
        if (thread <= 0 || raised.count(thread))
            continue;
        gchar *path = g_strdup_printf("/proc/self/task/%s/comm", name);
        gchar *comm = nullptr;
        // libpulse names the thread of its threaded main loop so.
        if (g_file_get_contents(path, &comm, nullptr, nullptr) &&
            g_str_has_prefix(comm, "threaded-ml")) {
            raise(thread);
            // Remembered whatever raise() achieved, so a refused thread is not tried again on each
            // call.
            raised.insert(thread);
        }
        g_free(comm);
        g_free(path);
    }
    g_dir_close(tasks);
}

void watch(GstElement *pipeline)
{
    if (!pipeline)
        return;
    GstBus *bus = gst_element_get_bus(pipeline);
    if (!bus)
        return;
    // Without this the bus emits no sync-message signals. They run in the posting thread, which is
    // what lets the handler raise "this" thread.
    gst_bus_enable_sync_message_emission(bus);
    g_signal_connect(bus, "sync-message::stream-status", G_CALLBACK(onStreamStatus), nullptr);
    gst_object_unref(bus);
}

} // namespace StreamingPriority
