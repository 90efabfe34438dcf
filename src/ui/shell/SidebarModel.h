#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NotificationCenter;
class SyncOutbox;
class TokenStore;
class UserDefaults;

// The sidebar's account card and sync details, from the outbox and the stored
// e-mail. The e-mail starts as stored and, from the first showing on, is shown only
// while a session token is stored; every change of the session reads it again. A
// build without a backend has no account and nothing to sync: the card says so.
class SidebarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString email READ emailText NOTIFY accountChanged)
    Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY accountChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY accountChanged)
    Q_PROPERTY(bool synced READ synced NOTIFY syncChanged)
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY syncChanged)
    // The details' lines, in order; `detailKinds` says how each is drawn
    // ("pending", "parked" or "rejection"). Empty when the details are not shown.
    Q_PROPERTY(QStringList details READ details NOTIFY syncChanged)
    Q_PROPERTY(QStringList detailKinds READ detailKinds NOTIFY syncChanged)
    Q_PROPERTY(bool local READ local CONSTANT)
    // The pages listed, in order: {id (the page's raw value), icon, label}.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        TokenStore* tokens = nullptr;
        SyncOutbox* outbox = nullptr;
        NotificationCenter* notifications = nullptr;
        bool hasBackend = true;
    };

    explicit SidebarModel(const Dependencies& deps, QObject* parent = nullptr);

    // The sidebar came on screen.
    Q_INVOKABLE void refreshAuthEmail();

    std::optional<QString> email() const { return m_email; }
    QString emailText() const { return m_email.value_or(QString()); }
    bool hasEmail() const { return m_email.has_value(); }
    QString initials() const;
    bool synced() const;
    QString syncStatus() const;
    QStringList details() const;
    QStringList detailKinds() const;
    bool local() const { return !m_deps.hasBackend; }
    static QVariantList sections();

Q_SIGNALS:
    void accountChanged();
    void syncChanged();

private:
    Dependencies m_deps;
    std::optional<QString> m_email;
};
