#include "screens/PopupWheel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

namespace {

// The deepest item of `at` under `scenePoint`, topmost first (children later in the list are
// drawn over earlier ones).
QQuickItem *itemAt(QQuickItem *at, const QPointF &scenePoint)
{
    if (!at->isVisible() || !at->isEnabled() || at->opacity() <= 0)
        return nullptr;
    const bool inside = at->contains(at->mapFromScene(scenePoint));
    if (at->clip() && !inside)
        return nullptr;
    QList<QQuickItem *> children = at->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem *found = itemAt(*it, scenePoint))
            return found;
    return inside ? at : nullptr;
}

class WheelInPopups final : public QObject
{
public:
    explicit WheelInPopups(QQuickWindow *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Wheel)
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        QQuickItem *popup = topmostPopup(wheel->position());
        if (!popup)
            return false;
        // The flickable under the pointer, or the nearest one holding it, takes the turn.
        for (QQuickItem *target = itemAt(popup, wheel->position()); target;
             target = target == popup ? nullptr : target->parentItem()) {
            if (!target->inherits("QQuickFlickable") ||
                !target->property("interactive").toBool())
                continue;
            QWheelEvent local(target->mapFromScene(wheel->position()), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              wheel->source(), wheel->pointingDevice());
            local.setTimestamp(wheel->timestamp());
            local.setAccepted(false);
            QCoreApplication::sendEvent(target, &local);
            if (local.isAccepted())
                break;
        }
        // Over an open popup, the turn never reaches what lies under it.
        event->accept();
        return true;
    }

private:
    // The popup item drawn on top under `scenePoint`: the overlay's children are the open popups
    // (with the dimming behind modal ones, which is not a popup and ends the search).
    QQuickItem *topmostPopup(const QPointF &scenePoint) const
    {
        QQuickItem *overlay = nullptr;
        QQuickItem *content = m_window->contentItem();
        QList<QQuickItem *> candidates = content->childItems();
        if (content->parentItem())
            candidates += content->parentItem()->childItems();
        for (QQuickItem *child : candidates)
            if (child->inherits("QQuickOverlay"))
                overlay = child;
        if (!overlay || !overlay->isVisible())
            return nullptr;
        QList<QQuickItem *> layers = overlay->childItems();
        std::stable_sort(layers.begin(), layers.end(),
                         [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
            QQuickItem *layer = *it;
            if (!layer->isVisible() || !layer->contains(layer->mapFromScene(scenePoint)))
                continue;
            return layer->inherits("QQuickPopupItem") ? layer : nullptr;
        }
        return nullptr;
    }

    QQuickWindow *m_window;
};

} // namespace

void deliverWheelInPopups(QQuickWindow *window)
{
    // Filters installed later are asked first: this one comes before the overlay's.
    window->installEventFilter(new WheelInPopups(window));
}
