#include "ui/design/SharedPictures.h"

#include <QHash>
#include <QLocale>
#include <QMutex>

namespace SharedPictures {

namespace {

const QImage& imageOf(const QImage& image)
{
    return image;
}

const QImage& imageOf(const NinePatchPicture& picture)
{
    return picture.image;
}

template <typename Picture> Picture kept(const QString& key, const std::function<Picture()>& draw)
{
    static QMutex lock;
    static QHash<QString, Picture> pictures;
    QMutexLocker locked(&lock);
    if (const auto kept = pictures.constFind(key); kept != pictures.constEnd() && !imageOf(*kept).isDetached())
        return *kept;
    // A picture no texture shares any more is let go: a growing glow or a colour
    // on its way would otherwise leave one for every step.
    pictures.removeIf([](const typename QHash<QString, Picture>::iterator it) { return imageOf(*it).isDetached(); });
    const Picture drawn = draw();
    pictures.insert(key, drawn);
    return drawn;
}

} // namespace

QImage picture(const QString& key, const std::function<QImage()>& draw)
{
    return kept(key, draw);
}

NinePatchPicture picture(const QString& key, const std::function<NinePatchPicture()>& draw)
{
    return kept(key, draw);
}

QString keyOf(qreal value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace SharedPictures
