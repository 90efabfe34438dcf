#include "ui/design/SteppedTextures.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

int SteppedTextures::stepOf(qreal value)
{
    return int(std::lround(std::clamp<qreal>(value, 0, 1) * steps));
}

QSGTexture* SteppedTextures::at(QQuickWindow* window, int step, const std::function<QImage(qreal value)>& draw)
{
    std::unique_ptr<QSGTexture>& texture = m_textures[step];
    if (!texture)
        texture.reset(window->createTextureFromImage(draw(valueOf(step))));
    return texture.get();
}

bool SteppedTextures::holds(const QSGTexture* texture) const
{
    return texture && std::any_of(m_textures.cbegin(), m_textures.cend(),
                                  [texture](const auto& held) { return held.get() == texture; });
}

void SteppedTextures::clear()
{
    for (std::unique_ptr<QSGTexture>& texture : m_textures)
        texture.reset();
}
