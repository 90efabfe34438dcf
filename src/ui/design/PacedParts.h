#pragma once

#include "ui/design/QuietTurn.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// A page's parts switched on one per quiet turn (`QuietTurn`), from the turn after
// the page is made: each part an ordinary Loader active once `made` passes its
// number, so no one turn makes the whole page, and the page shows them all together
// once `done`, never a page half made.
class PacedParts : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // The window whose frames keep a part out of their turn.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int made READ made NOTIFY madeChanged)
    Q_PROPERTY(bool done READ done NOTIFY madeChanged)
public:
    explicit PacedParts(QObject* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    int made() const { return m_made; }
    bool done() const { return m_made >= m_count; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void countChanged();
    void windowChanged();
    void madeChanged();

private:
    void next();

    int m_count = 0;
    int m_made = 0;
    bool m_complete = false;
    QPointer<QQuickWindow> m_window;
    QuietTurn m_turn;
};
