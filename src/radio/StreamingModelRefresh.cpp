// Fetching the catalog and the registration dates, and keeping the cached copy.
#include "radio/StreamingModel.h"

#include "common/Clock.h"
#include "common/Logging.h"
#include "common/SystemEvents.h"
#include "radio/CatalogCodec.h"
#include "radio/CatalogFetcher.h"
#include "radio/NewArrivals.h"
#include "radio/WebPolicy.h"
#include "storage/StoredFile.h"

#include <QDir>
#include <QPointer>
#include <QSet>

#include <array>

namespace {
constexpr qint64 refreshIntervalSeconds = 21600;
// After a failed refresh the next try comes sooner than the six-hourly one: after one, five,
// fifteen and sixty minutes; then the usual schedule takes over.
constexpr std::array<qint64, 4> retryDelaysSeconds{60, 300, 900, 3600};
// After a wake without word of the network, the time its connection is given to come back; and
// the longest wait for a network said to be down, in case the system's word is wrong.
constexpr double wakeGraceSeconds = 10.0;
constexpr double wakeWaitLimitSeconds = 300.0;

bool accepted(const CatalogFetcher::Response &response)
{
    return response.completed && response.statusCode == 200 &&
           WebPolicy::allowedURL(response.finalURL.toString()).has_value();
}
} // namespace

void StreamingModel::setCatalogFetcherFactory(
    std::function<std::unique_ptr<CatalogFetcher>()> factory)
{
    m_fetcherFactory = std::move(factory);
}

void StreamingModel::refresh()
{
    if (m_loadingCatalog)
        return;
    // The fetched list must land after the cached one, never under it.
    if (m_cachePending)
        startCacheRead();
    if (m_cacheReader) {
        m_refreshAfterCache = true;
        return;
    }
    setLoadingCatalog(true);
    m_lastCatalogAttempt = m_clock.now();
    m_retryAt.reset();
    // A protected store's warning outlives the refresh: the listener must still learn that their
    // data is kept safe. Every other notice belongs to an earlier operation.
    setNotice(protectionNotice());

    if (m_catalogTask)
        m_catalogTask->cancel();
    m_catalogTask =
        m_fetcherFactory ? m_fetcherFactory() : std::make_unique<NetworkCatalogFetcher>();
    CatalogFetcher *fetcher = m_catalogTask.get();
    QPointer<StreamingModel> self(this);

    fetcher->get(WebPolicy::catalogURL(), [self, fetcher](const CatalogFetcher::Response &first) {
        if (!self || self->m_catalogTask.get() != fetcher)
            return;
        std::optional<Catalog> catalog;
        if (accepted(first)) {
            try {
                catalog = WebPolicy::validated(first.body);
            } catch (const std::exception &) {
                qCDebug(lcRadio) << "fetched catalog rejected";
            }
        }
        if (!catalog) {
            fetcher->cancel();
            self->setNotice(QStringLiteral(
                "曲一覧を更新できません。ネット接続を確認して「一覧を更新」を押してください。"));
            if (self->m_tracks.isEmpty())
                self->setStatus(QStringLiteral("曲一覧がありません。接続後に更新してください。"));
            self->scheduleRetry();
            self->finishRefresh();
            return;
        }
        self->m_failedRefreshes = 0;

        fetcher->get(NewArrivals::url(), [self, fetcher, catalog = *catalog](
                                             const CatalogFetcher::Response &second) mutable {
            if (!self || self->m_catalogTask.get() != fetcher)
                return;
            std::optional<QHash<QString, QString>> dates;
            if (accepted(second)) {
                try {
                    dates = NewArrivals::decode(second.body);
                } catch (const std::exception &) {
                    qCDebug(lcRadio) << "date feed rejected";
                }
            }
            if (dates) {
                for (WebTrack &track : catalog.tracks) {
                    const auto it = dates->constFind(track.id);
                    track.registeredAt =
                        it == dates->constEnd() ? std::nullopt : std::optional<QString>(*it);
                }
            } else {
                QHash<QString, std::optional<QString>> known;
                for (const WebTrack &track : self->m_tracks)
                    known.insert(track.id, track.registeredAt);
                for (WebTrack &track : catalog.tracks)
                    track.registeredAt = known.value(track.id);
                self->setNotice(
                    QStringLiteral("新着の登録日を更新できません。確認済みの日付を優先し、"
                                   "不足分は日付不明の曲で補います。"));
            }

            int added = 0;
            if (!self->m_tracks.isEmpty()) {
                QSet<QString> currentIDs;
                for (const WebTrack &track : self->m_tracks)
                    currentIDs.insert(track.id);
                for (const WebTrack &track : catalog.tracks)
                    added += currentIDs.contains(track.id) ? 0 : 1;
            }
            self->setTracks(catalog.tracks);
            self->setCatalogDate(self->m_clock.now());
            if (added > 0 && self->m_notice.isEmpty())
                self->setNotice(
                    QStringLiteral("新しい曲が届きました。ラジオは次回以降の一巡から反映します。"));

            // Through the stores' own writer: QSaveFile reports success after a flush that
            // failed on a full disk, leaving an empty file behind.
            try {
                StoredFile::replace(encodeCatalog(catalog),
                                    QDir(self->m_root).filePath(QStringLiteral("catalog.json")),
                                    QStringLiteral(".catalog-"));
            } catch (const std::exception &error) {
                qCWarning(lcRadio) << "saving the catalog failed:" << error.what();
                self->setNotice(
                    QStringLiteral("一覧は取得できましたが、前回一覧の保存はできませんでした。"));
            }
            if (!self->m_running)
                self->setStatus(QStringLiteral("停止中"));
            fetcher->cancel();
            self->finishRefresh();
        });
    });
}

void StreamingModel::finishRefresh()
{
    setLoadingCatalog(false);
}

void StreamingModel::scheduleRetry()
{
    m_failedRefreshes += 1;
    if (m_failedRefreshes <= qsizetype(retryDelaysSeconds.size()))
        m_retryAt = m_clock.now().addSecs(retryDelaysSeconds[m_failedRefreshes - 1]);
    else
        m_retryAt.reset();
}

void StreamingModel::refreshIfDue()
{
    const QDateTime now = m_clock.now();
    const bool scheduled = m_lastCatalogAttempt.secsTo(now) >= refreshIntervalSeconds;
    const bool retry = m_retryAt && now >= *m_retryAt;
    if ((scheduled || retry) && !waitingForNetwork())
        refresh();
}

// Right after a wake the network is usually not back yet, and a refresh then would only fail.
bool StreamingModel::waitingForNetwork()
{
    switch (m_wakeHold) {
    case WakeHold::None:
        return false;
    case WakeHold::Asleep:
        return true;
    case WakeHold::Waking:
        break;
    }
    const auto reachability = m_events->networkReachability();
    const double awake = m_clock.monotonic() - m_wokeAt;
    const bool back = reachability == SystemEvents::Reachability::Online ||
                      (reachability == SystemEvents::Reachability::Unknown &&
                       awake >= wakeGraceSeconds) ||
                      awake >= wakeWaitLimitSeconds;
    if (back)
        m_wakeHold = WakeHold::None;
    return !back;
}

void StreamingModel::holdRefreshForSleep()
{
    m_wakeHold = WakeHold::Asleep;
}

void StreamingModel::holdRefreshAfterWake()
{
    m_wakeHold = WakeHold::Waking;
    m_wokeAt = m_clock.monotonic();
    // A new start for the retries: what failed before the sleep says little about the network now.
    m_failedRefreshes = 0;
}

QString StreamingModel::protectionNotice() const
{
    if (m_ratingsStorageBlocked)
        return QStringLiteral("好みの保存データを開けません。上書きせず保護しています。");
    if (m_storageBlocked)
        return QStringLiteral("保存データを開けません。上書きせず保護しています。");
    return {};
}
