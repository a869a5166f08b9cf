/*
 * Passes the rating switch, the reset and the catalog date between the about sheet and a radio it
 * does not own. Values are read from the radio on request, not stored here, and the radio's change
 * signals are forwarded as the model's own. Without a radio, ratings read as off, the date is
 * empty and edits do nothing.
 */
#include "screens/AboutSheetModel.h"

#include "OrvaneConfig.h"
#include "radio/StreamingModel.h"

#include <QLocale>

AboutSheetModel::AboutSheetModel(QObject *parent) : QObject(parent) {}

void AboutSheetModel::setRadio(StreamingModel *radio)
{
    if (radio == m_radio)
        return;
    // Without this the previous radio would go on triggering this model's signals.
    if (m_radio)
        disconnect(m_radio, nullptr, this, nullptr);
    m_radio = radio;
    if (m_radio) {
        connect(m_radio, &StreamingModel::ratingPreferencesChanged, this,
                &AboutSheetModel::ratingsEnabledChanged);
        connect(m_radio, &StreamingModel::catalogDateChanged, this,
                &AboutSheetModel::catalogDateTextChanged);
    }
    Q_EMIT radioChanged();
    Q_EMIT ratingsEnabledChanged();
    Q_EMIT catalogDateTextChanged();
}

bool AboutSheetModel::ratingsEnabled() const
{
    return m_radio && m_radio->ratingsEnabled();
}

void AboutSheetModel::setRatingsEnabled(bool enabled)
{
    if (!m_radio)
        return;
    if (enabled != ratingsEnabled())
        m_radio->setRatingsEnabled(enabled);
    // A refused save leaves the radio as it was; the switch must show that again.
    Q_EMIT ratingsEnabledChanged();
}

QString AboutSheetModel::catalogDateText() const
{
    if (!m_radio || !m_radio->catalogDate().isValid())
        return QString();
    const QDateTime local = m_radio->catalogDate().toLocalTime();
    // A default-constructed QLocale follows QLocale::setDefault(), so the text takes the
    // application's formats.
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QUrl AboutSheetModel::guideURL()
{
    return QUrl(QStringLiteral("https://" ORVANE_SITE_HOST "/?ebrin_library=1&view=guide"));
}

void AboutSheetModel::resetRatings()
{
    if (m_radio)
        m_radio->resetRatings();
}
