#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The keyboard into a page's first control, asked for once (`request`) and given
// as soon as the page can take it: a page may make its parts over several turns,
// and says so by a `ready` property that turns true.
class FirstFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
public:
    using QObject::QObject;

    QQuickItem* page() const { return m_page; }
    void setPage(QQuickItem* page);

    Q_INVOKABLE void request();
    // Another page was chosen in another way: nothing is due any more.
    Q_INVOKABLE void cancel() { m_due = false; }

Q_SIGNALS:
    void pageChanged();

private Q_SLOTS:
    // connected by name to the page's own `ready` signal
    void give();

private:
    QPointer<QQuickItem> m_page;
    QMetaObject::Connection m_readyChanged;
    bool m_due = false;
};
