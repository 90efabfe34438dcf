#include "telemetry/Analytics.h"

#include <QFile>

Analytics::Analytics(const QString& bufferPath, QObject* parent)
    : QObject(parent), m_bufferPath(bufferPath)
{
}

void Analytics::reset()
{
    m_buffer.clear();
    m_inFlight.clear();
    QFile::remove(m_bufferPath);
}
