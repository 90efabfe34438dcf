#pragma once

#include "SignInServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One account page's state: who is signed in, the display name and its change,
// the role, what this machine holds and the outbox's state, and the page's two
// ways of ending the session (sign-out and account deletion), which run on the
// sign-in services and do not wait for each other.
class AccountPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SignInServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The signed-in e-mail; empty while signed out (the page shows the sign-in page).
    Q_PROPERTY(QString email READ email NOTIFY authChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY authChanged)

    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY nameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY nameChanged)
    // The name as shown among other text (the field shows it as typed).
    Q_PROPERTY(QString shownName READ shownName NOTIFY nameChanged)
    Q_PROPERTY(bool nameChanged READ isNameChanged NOTIFY nameChanged)
    Q_PROPERTY(bool nameSaving READ nameSaving NOTIFY nameChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameChanged)

    Q_PROPERTY(QString roleSlug READ roleSlug NOTIFY roleChanged)
    Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY roleChanged)
    Q_PROPERTY(QVariantList roleOptions READ roleOptions CONSTANT)
    Q_PROPERTY(QString timeZoneText READ timeZoneText CONSTANT)

    Q_PROPERTY(int taskCount READ taskCount NOTIFY countsChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY countsChanged)
    Q_PROPERTY(int logCount READ logCount NOTIFY countsChanged)
    Q_PROPERTY(QString syncStatusText READ syncStatusText NOTIFY countsChanged)
    Q_PROPERTY(QString signOutAlertMessage READ signOutAlertMessage NOTIFY countsChanged)

    Q_PROPERTY(bool signingOut READ signingOut NOTIFY endingChanged)
    Q_PROPERTY(bool deleteBusy READ deleteBusy NOTIFY endingChanged)
    Q_PROPERTY(QString signOutLabel READ signOutLabel NOTIFY endingChanged)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY endingChanged)
    Q_PROPERTY(QString deleteError READ deleteError NOTIFY endingChanged)

public:
    explicit AccountPageModel(QObject* parent = nullptr);

    SignInServices* services() const { return m_services; }
    void setServices(SignInServices* services);

    QString email() const { return m_email.value_or(QString()); }
    bool signedIn() const { return m_email.has_value(); }

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString& name);
    QString initials() const;
    // The field, held to the rule of every typed line (`editedLine`), differs from
    // the stored name.
    bool isNameChanged() const;
    QString shownName() const;
    bool nameSaving() const { return m_nameSaving; }
    QString nameError() const { return m_nameError.value_or(QString()); }

    QString roleSlug() const { return m_roleSlug; }
    QString roleLabel() const;
    QVariantList roleOptions() const;
    // The clock's zone, "Europe/Berlin" shown as "Europe / Berlin".
    QString timeZoneText() const;

    int taskCount() const;
    int entryCount() const;
    int logCount() const;
    QString syncStatusText() const;
    QString signOutAlertMessage() const;

    bool signingOut() const;
    bool deleteBusy() const;
    QString signOutLabel() const;
    QString deleteLabel() const;
    QString deleteError() const { return m_deleteError.value_or(QString()); }

    // The name row's "Save" and Return: nothing while the name is unchanged.
    Q_INVOKABLE void saveDisplayName();
    // Stores the role (pending upload) and uploads it when a session is stored.
    Q_INVOKABLE void setRole(const QString& slug);
    // The confirmations' destructive answers; each does nothing while its own
    // sequence runs.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void servicesChanged();
    void authChanged();
    void nameChanged();
    void roleChanged();
    void countsChanged();
    void endingChanged();

private:
    void refreshEmail();
    QString storedName() const;
    QCoro::Task<> runSaveName(QString token, QString name);
    QCoro::Task<> runDelete();

    QPointer<SignInServices> m_services;
    QList<QMetaObject::Connection> m_connections;
    std::optional<QString> m_email;
    QString m_displayName;
    bool m_nameSaving = false;
    std::optional<QString> m_nameError;
    QString m_roleSlug;
    std::optional<QString> m_deleteError;
};
