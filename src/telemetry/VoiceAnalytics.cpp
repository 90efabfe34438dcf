#include "telemetry/VoiceAnalytics.h"

#include <QFile>
#include <QThread>

VoiceAnalytics::VoiceAnalytics(const QString& bufferPath, QObject* parent)
    : QObject(parent), m_bufferPath(bufferPath)
{
}

void VoiceAnalytics::reset()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { reset(); }, Qt::QueuedConnection);
        return;
    }
    m_buffer.clear();
    m_inFlight.clear();
    QFile::remove(m_bufferPath);
    m_totalCalls = 0;
    m_localResolved = 0;
    m_llmCalls = 0;
}
