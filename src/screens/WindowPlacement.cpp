#include "screens/WindowPlacement.h"

#include "common/SettingsFiles.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

const QString geometryKey = QStringLiteral("windowGeometry");

} // namespace

QRect windowPlacement(const QRect &screenArea, const QRect &saved, QSize ideal, QSize minimum,
                      QMargins frame)
{
    if (screenArea.isEmpty())
        return saved.isValid() ? saved : QRect(QPoint(0, 0), ideal);
    // What is left for the window itself once its frame is on the screen.
    const QRect available = screenArea.marginsRemoved(frame);
    QSize size = saved.isValid() ? saved.size() : ideal;
    size = size.boundedTo(available.size()).expandedTo(minimum);
    QPoint place = saved.isValid()
                       ? saved.topLeft()
                       : available.center() - QPoint(size.width() / 2, size.height() / 2);
    // Inside the available area; a window larger than it keeps its top left corner on screen.
    place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - size.width())));
    place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - size.height())));
    return QRect(place, size);
}

void followWindowPlacement(QQuickWindow *window)
{
    if (!window)
        return;
    SettingsFiles::guard();
    const QRect saved = QSettings().value(geometryKey).toRect();
    const QSize minimum = window->minimumSize();
    const QRect available = window->screen() ? window->screen()->availableGeometry() : QRect();
    const QRect placed = windowPlacement(available, saved, window->size(), minimum);
    window->setGeometry(placed);

    // Placed again with the frame the window manager drew, and whenever a larger minimum makes
    // the window grow; only when the frame is not wholly on the screen, so that a window the
    // listener moved partly off the screen stays where it is.
    auto fit = [window] {
        if (!window->isVisible() || !window->screen())
            return;
        const QRect area = window->screen()->availableGeometry();
        if (area.contains(window->frameGeometry()))
            return;
        window->setGeometry(windowPlacement(area, window->geometry(), window->size(),
                                            window->minimumSize(), window->frameMargins()));
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, fit,
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QObject::connect(window, &QWindow::minimumHeightChanged, window, fit, Qt::QueuedConnection);
    QObject::connect(window, &QWindow::minimumWidthChanged, window, fit, Qt::QueuedConnection);

    auto *timer = new QTimer(window);
    timer->setSingleShot(true);
    timer->setInterval(500);
    auto store = [window] {
        if (window->visibility() == QWindow::Windowed)
            QSettings().setValue(geometryKey, window->geometry());
    };
    QObject::connect(timer, &QTimer::timeout, window, store);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                        &QWindow::heightChanged})
        QObject::connect(window, signal, timer, qOverload<>(&QTimer::start));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, store);
}
