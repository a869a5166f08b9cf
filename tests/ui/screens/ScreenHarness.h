#pragma once

// Opens the application's real window on a temporary data root and drives it as a person would:
// items are found by object name, pressed with the mouse at their centre, keys are typed into the
// window.
#include "common/SystemEvents.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class ScreenHarness
{
public:
    QTemporaryDir data;
    std::unique_ptr<RadioHome> home;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    bool open()
    {
        home = std::make_unique<RadioHome>(data.path());
        engine = std::make_unique<QQmlApplicationEngine>();
        window = openMainWindow(*engine, home.get());
        return window && QTest::qWaitForWindowExposed(window) && activate();
    }

    // Makes the window the one that takes keys (the Escape shortcut needs it).
    bool activate()
    {
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    void close()
    {
        engine.reset();
        home.reset();
        window = nullptr;
    }

    // Any item of the window by object name, popups included.
    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }

    QObject *screen() const { return item(QStringLiteral("mainScreen")); }

    // Any object of the window by object name, popups (menus, dialogs) included.
    QObject *object(const QString &name) const
    {
        if (QObject *found = window->findChild<QObject *>(name))
            return found;
        return window->contentItem()->findChild<QObject *>(name);
    }

    QPoint centre(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Waits until the window has drawn what it holds now: a person presses only what is on the
    // screen, and a popup lays its entries out only for its first frame.
    bool drawn()
    {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        return swapped.wait(10000);
    }

    // Presses an item the way a pointer would, once it is drawn; false when it is missing or
    // cannot be seen.
    bool click(const QString &name)
    {
        drawn();
        QQuickItem *target = item(name);
        if (!target || !target->isVisible())
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(target));
        return true;
    }

    void key(Qt::Key key) { QTest::keyClick(window, key); }

    // Types Latin text key by key into whatever has the focus.
    void typeKeys(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // `root` or the first item inside it with that object name.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    // What assistive technology reads of an item.
    static QString accessibleText(QQuickItem *item, QAccessible::Text text)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(text) : QString();
    }
    static QString accessibleName(QQuickItem *item) { return accessibleText(item, QAccessible::Name); }
    static QString accessibleDescription(QQuickItem *item)
    {
        return accessibleText(item, QAccessible::Description);
    }
};
