#include "screens/AccessibleStates.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>

namespace {

// Qt Quick's own accessible interface of an item, with the item's enabled state added. The
// inner interface stays registered under its own id (it is how Qt Quick made it); it goes with
// this one.
class EnabledAwareItem final : public QAccessibleInterface
{
public:
    EnabledAwareItem(QQuickItem *item, QAccessibleInterface *inner)
        : m_item(item), m_inner(inner), m_innerId(QAccessible::uniqueId(inner))
    {
        m_enabledChanged = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    ~EnabledAwareItem() override
    {
        QObject::disconnect(m_enabledChanged);
        // Never touches m_inner: at exit the cache may have deleted it already (deleting it
        // again by its id then does nothing).
        QAccessible::deleteAccessibleInterface(m_innerId);
    }

    bool isValid() const override { return !m_item.isNull() && m_inner->isValid(); }
    // Asked by the cache also while it deletes everything at exit, possibly after the inner
    // interface: answered from the item alone.
    QObject *object() const override { return m_item; }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return m_inner->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // An item that states its value as text offers no number for it.
        if (type == QAccessible::ValueInterface && m_item
            && m_item->metaObject()->indexOfProperty("valueText") >= 0)
            return nullptr;
        return m_inner->interface_cast(type);
    }
    void virtual_hook(int id, void *data) override { m_inner->virtual_hook(id, data); }

    QAccessible::State state() const override
    {
        QAccessible::State state = m_inner->state();
        if (m_item && !m_item->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }

private:
    QPointer<QQuickItem> m_item;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
    QMetaObject::Connection m_enabledChanged;
};

// The item whose interface Qt Quick is being asked for, from inside this factory.
QObject *asking = nullptr;

// Tried before Qt Quick's own factory (factories installed later come first): it has Qt Quick make
// the item's interface as always, then wraps it.
QAccessibleInterface *enabledAwareFactory(const QString &className, QObject *object)
{
    if (object == asking || className != QLatin1String("QQuickItem"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item)
        return nullptr;
    asking = object;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    asking = nullptr;
    if (!inner)
        return nullptr;
    return new EnabledAwareItem(item, inner);
}

} // namespace

void installAccessibleStates()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(enabledAwareFactory);
}
