#pragma once

#include "ui/design/NinePatchPicture.h"

#include <QImage>
#include <QString>

#include <functional>

// Pictures that many items draw alike (an icon in a list, a card's shadow), kept
// once: while an item shows a picture, the next item with the same key shows the
// same pixels rather than drawing its own. Only pictures in use are kept. Any thread.
namespace SharedPictures {

QImage picture(const QString& key, const std::function<QImage()>& draw);
NinePatchPicture picture(const QString& key, const std::function<NinePatchPicture()>& draw);

// A number in a key, exactly.
QString keyOf(qreal value);

} // namespace SharedPictures
