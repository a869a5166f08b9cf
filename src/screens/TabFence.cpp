/*
 * An event filter on the scope's window takes Tab and Shift+Tab and walks the focus chain to the
 * next item under the scope. follow() moves the filter whenever the scope or its window changes.
 * setActive() only flips a flag that the filter reads, so the filter stays installed while the
 * fence is inactive.
 */
#include "screens/TabFence.h"

#include <QKeyEvent>
#include <QQuickWindow>

TabFence::TabFence(QObject *parent) : QObject(parent) {}

void TabFence::setScope(QQuickItem *scope)
{
    if (scope == m_scope)
        return;
    if (m_scope)
        disconnect(m_scope, &QQuickItem::windowChanged, this, nullptr);
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &QQuickItem::windowChanged, this, &TabFence::follow);
    // The scope may already be in a window, and windowChanged would not report that, so the window
    // is looked up at once. A null scope removes the filter here.
    follow();
    Q_EMIT scopeChanged();
}

void TabFence::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

// Watches the window the scope shows in.
void TabFence::follow()
{
    QQuickWindow *window = m_scope ? m_scope->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TabFence::inside(QQuickItem *item) const
{
    // Climbs the visual parents; the scope itself counts as inside, a null item does not.
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (at == m_scope)
            return true;
    return false;
}

bool TabFence::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active || !m_scope || watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held, which is why Shift is not
    // among the modifiers refused above.
    const bool backward = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && !backward)
        return false;
    // A popup opened from the panel (the tone menu) handles its own keys.
    QQuickItem *from = m_window->activeFocusItem();
    if (from && !inside(from) && from != m_window->contentItem())
        return false;
    QQuickItem *next = from ? from : m_scope.data();
    // Coming back to the starting item ends the walk. With no focused item there is no such end
    // mark, so the limit of 1000 steps stops a chain that never reaches the scope.
    for (int i = 0; i < 1000; ++i) {
        next = next->nextItemInFocusChain(!backward);
        if (!next || next == from)
            break;
        if (inside(next)) {
            next->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
    }
    // The key is swallowed even when no other control was found, or Qt Quick would move the focus
    // out of the scope.
    return true;
}
