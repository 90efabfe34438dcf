#include "ui/design/SharedPictures.h"

#include <QHash>
#include <QLocale>
#include <QMutex>

namespace SharedPictures {

QImage picture(const QString& key, const std::function<QImage()>& draw)
{
    static QMutex lock;
    static QHash<QString, QImage> pictures;
    QMutexLocker locked(&lock);
    if (const auto kept = pictures.constFind(key); kept != pictures.constEnd() && !kept->isDetached())
        return *kept;
    // A picture no texture shares any more is let go: a growing glow or a colour
    // on its way would otherwise leave one for every step.
    pictures.removeIf([](const QHash<QString, QImage>::iterator it) { return it->isDetached(); });
    const QImage drawn = draw();
    pictures.insert(key, drawn);
    return drawn;
}

QString keyOf(qreal value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace SharedPictures
