/*
 * Turns drawn pictures into scene graph textures, one for each step from 0 to 1, filling a step's
 * slot through the caller's draw function at the first request and handing back the same texture
 * until the slots are emptied.
 */
#include "ui/design/SteppedTextures.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

ShownPicture ShownPicture::of(QQuickWindow* window, const NinePatchPicture& picture)
{
    ShownPicture shown;
    shown.texture.reset(window->createTextureFromImage(picture.image));
    shown.size = picture.image.size();
    shown.border = picture.border;
    // The depth stays within 1 to the border for a picture with a border: 0 stands for the whole
    // border.
    shown.depth = picture.depth > 0 ? std::min(picture.depth, picture.border) : picture.border;
    if (picture.stretched())
        shown.middle = picture.image.pixelColor(picture.border, picture.border);
    return shown;
}

int SteppedTextures::stepOf(qreal value)
{
    // 0.51 * 24 is 12.24, so step 12; values outside 0 to 1 land on the end steps.
    return int(std::lround(std::clamp<qreal>(value, 0, 1) * steps));
}

const ShownPicture& SteppedTextures::at(QQuickWindow* window, int step,
                                        const std::function<NinePatchPicture(int step)>& draw)
{
    ShownPicture& picture = m_pictures[std::clamp(step, 0, steps)];
    if (!picture.texture)
        picture = ShownPicture::of(window, draw(step));
    return picture;
}

bool SteppedTextures::holds(const QSGTexture* texture) const
{
    return texture && std::any_of(m_pictures.cbegin(), m_pictures.cend(), [texture](const ShownPicture& held) {
               return held.texture.get() == texture;
           });
}

void SteppedTextures::clear()
{
    for (ShownPicture& picture : m_pictures)
        picture = {};
}
