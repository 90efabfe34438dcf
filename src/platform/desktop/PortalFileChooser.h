#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <optional>

class QEventLoop;

// The desktop's file chooser through the XDG desktop portal (FileChooser.SaveFile):
// asks where to save a file and waits, in a loop of its own, for the user's
// answer. None when the user cancels or no portal answers.
class PortalFileChooser : public QObject
{
    Q_OBJECT
public:
    explicit PortalFileChooser(QDBusConnection bus, QObject* parent = nullptr);

    std::optional<QString> saveFile(const QString& title, const QString& proposedName);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);

private:
    QDBusConnection m_bus;
    QEventLoop* m_loop = nullptr;
    std::optional<QString> m_answer;
    int m_requests = 0;
};
