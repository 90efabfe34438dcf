#include "ui/design/RollingText.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/Looks.h"
#include "ui/design/Theme.h"
#include "ui/design/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

struct RollingText::Slot
{
    explicit Slot(RollingText* item)
    {
        roll.setOnce(true);
        roll.setPeriod(Looks::rollDuration());
        roll.setEaseOut(true);
        // the running ring's and the pulse dot's rate: a roll adds no frames
        roll.setMaxFps(10);
        // a tick only asks for a frame: the node works out the roll as it draws
        QObject::connect(&roll, &Pacer::valueChanged, item, [item] {
            if (QQuickWindow* view = item->window())
                view->update();
        });
        // a roll's end changes the item only where the two characters' widths differ
        QObject::connect(&roll, &Pacer::runningChanged, item, [item] { item->relayout(); });
    }

    QChar shown;
    QChar leaving;
    Pacer roll;
};

namespace {

// What the node draws: each character at its place, with its roll worked out as
// it is drawn.
struct Frame
{
    struct Character
    {
        qreal x = 0;
        qreal width = 0;
        RollingText::Glyph now;
        RollingText::Glyph old;
        PacerState roll;

        // 1 at rest; a new character rises from below as the old one leaves upwards
        qreal progress() const { return roll.running ? roll.value() : 1; }
    };
    QList<Character> characters;
    QColor color;
    qreal height = 0;
    QRectF rect;

    // As a Text's glyph node draws its glyphs.
    void draw(QPainter* painter, const RollingText::Glyph& glyph, QPointF at) const
    {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(color);
        for (const QGlyphRun& run : glyph.runs)
            painter->drawGlyphRun(at, run);
    }

    void paint(QPainter* painter, qreal opacity, const Character& c) const
    {
        const qreal progress = c.progress();
        if (progress < 1) {
            painter->setOpacity(opacity * (1 - progress));
            draw(painter, c.old, {c.x, -height * progress});
        }
        if (progress > 0) {
            painter->setOpacity(opacity * progress);
            draw(painter, c.now, {c.x, height * (1 - progress)});
        }
    }
};

// One character, drawn by the software renderer's own painter as it draws a
// Text's glyphs. The renderer repaints a character only when it changed or while
// it rolls, as it would one Text of a row.
class CharacterNode : public QSGRenderNode
{
public:
    explicit CharacterNode(QQuickWindow* window) : m_window(window) {}

    void set(const Frame& frame, qsizetype index)
    {
        const Frame::Character& c = frame.characters[index];
        const bool same =
            m_frame.characters.size() == 1 && frame.color == m_frame.color && frame.height == m_frame.height
            && frame.rect == m_frame.rect && c.x == m_frame.characters[0].x && c.width == m_frame.characters[0].width
            && c.now.runs == m_frame.characters[0].now.runs && !c.roll.running && !m_frame.characters[0].roll.running;
        m_frame = {{c}, frame.color, frame.height, frame.rect};
        // a glyph may reach past its advance: the neighbours' places are repainted with it
        const qreal reach = frame.height / 2;
        m_rect = QRectF(c.x - reach, 0, c.width + 2 * reach, frame.height) & frame.rect;
        m_moving = c.roll.moving();
        setFlag(UsePreprocess, m_moving);
        if (!same)
            markDirty(DirtyMaterial);
    }

    void preprocess() override
    {
        // and once more as the roll has ended, for its resting place
        if (std::exchange(m_moving, m_frame.characters[0].roll.moving()))
            markDirty(DirtyMaterial);
    }

    void render(const RenderState* state) override
    {
        auto* painter = static_cast<QPainter*>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        const QRegion* clip = state->clipRegion();
        if (!painter || !clip || clip->isEmpty())
            return;
        // the region is in the window's pixels: set before the node's own place
        painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform(), false);
        m_frame.paint(painter, inheritedOpacity(), m_frame.characters[0]);
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering | DepthAwareRendering; }
    QRectF rect() const override { return m_rect; }

private:
    QQuickWindow* m_window;
    Frame m_frame;
    QRectF m_rect;
    bool m_moving = false;
};

// A transform node, though it moves nothing: the software renderer keeps the
// place and clip of transform nodes only, and works out a child added later from
// its parent's; under a plain node, a text that grew drew at the window's corner.
class CharacterNodes : public QSGTransformNode
{
public:
    void set(QQuickWindow* window, const Frame& frame)
    {
        if (childCount() != frame.characters.size()) {
            deleteChildren();
            for (qsizetype i = 0; i < frame.characters.size(); ++i)
                appendChildNode(new CharacterNode(window));
        }
        qsizetype i = 0;
        for (QSGNode* child = firstChild(); child; child = child->nextSibling())
            static_cast<CharacterNode*>(child)->set(frame, i++);
    }

private:
    void deleteChildren()
    {
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }
};

// Elsewhere the characters are drawn into pictures as the item syncs (the one
// time fonts are used: the scene may be drawn on a thread of its own), and a
// roll's frames lay them together.
class PictureNode : public QSGNode
{
public:
    explicit PictureNode(QQuickWindow* window) : m_window(window), m_picture(window->createImageNode())
    {
        m_picture->setOwnsTexture(true);
        appendChildNode(m_picture);
    }

    void set(const Frame& frame)
    {
        m_height = frame.height;
        m_rect = frame.rect;
        m_rest = blank();
        m_rolls.clear();
        for (const Frame::Character& c : frame.characters) {
            if (!c.roll.moving()) {
                ImagePainter rest(&m_rest);
                frame.draw(&rest, c.now, {c.x, 0});
                continue;
            }
            Roll roll{c.roll, blank(), blank()};
            {
                ImagePainter old(&roll.old);
                frame.draw(&old, c.old, {c.x, 0});
                ImagePainter now(&roll.now);
                frame.draw(&now, c.now, {c.x, 0});
            }
            m_rolls.append(std::move(roll));
        }
        m_moving = !m_rolls.isEmpty();
        setFlag(UsePreprocess, m_moving);
        draw();
    }

    void preprocess() override
    {
        const bool moving =
            std::any_of(m_rolls.cbegin(), m_rolls.cend(), [](const Roll& r) { return r.state.moving(); });
        // and once more as the roll has ended, for its resting place
        if (std::exchange(m_moving, moving))
            draw();
    }

private:
    struct Roll
    {
        PacerState state;
        QImage old;
        QImage now;
    };

    QImage blank() const
    {
        const qreal scale = m_window->effectiveDevicePixelRatio();
        QImage image(qCeil(m_rect.width() * scale), qCeil(m_rect.height() * scale),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        return image;
    }

    void draw()
    {
        QImage image = m_rest;
        if (!m_rolls.isEmpty()) {
            image.detach();
            ImagePainter painter(&image);
            for (const Roll& roll : std::as_const(m_rolls)) {
                const qreal progress = roll.state.running ? roll.state.value() : 1;
                painter.setOpacity(1 - progress);
                painter.drawImage(QPointF(0, -m_height * progress), roll.old);
                painter.setOpacity(progress);
                painter.drawImage(QPointF(0, m_height * (1 - progress)), roll.now);
            }
        }
        m_picture->setTexture(m_window->createTextureFromImage(image));
        m_picture->setRect(QRectF(m_rect.topLeft(), image.deviceIndependentSize()));
    }

    QQuickWindow* m_window;
    QSGImageNode* m_picture;
    qreal m_height = 0;
    QRectF m_rect;
    QImage m_rest;
    QList<Roll> m_rolls;
    bool m_moving = false;
};

// A Text keeps point sizes to half points.
QFont asDrawn(QFont font)
{
    if (font.pointSizeF() != -1)
        font.setPointSizeF(qRound(font.pointSizeF() * 2) / 2.0);
    return font;
}

} // namespace

RollingText::RollingText(QQuickItem* parent)
    : QQuickItem(parent), m_font(TypoStyle::of(Typo::Body).font()), m_drawnFont(asDrawn(m_font))
{
    setFlag(ItemHasContents);
    setClip(true);
    relayout();
}

RollingText::~RollingText() = default;

void RollingText::setText(const QString& text)
{
    if (text == m_text)
        return;
    const bool sameLength = text.size() == m_text.size();
    m_text = text;
    if (sameLength) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != m_slots[i]->shown)
                roll(*m_slots[i], text[i]);
        }
    } else {
        // a character that appears with the text does not roll
        m_slots.clear();
        for (const QChar c : text) {
            m_slots.push_back(std::make_unique<Slot>(this));
            m_slots.back()->shown = c;
        }
    }
    relayout();
    update();
    setAccessibleName();
    Q_EMIT textChanged();
}

void RollingText::roll(Slot& slot, QChar c)
{
    slot.leaving = slot.shown;
    slot.shown = c;
    if (m_theme && m_theme->reduceMotion()) {
        slot.roll.setRunning(false);
        return;
    }
    slot.roll.restart();
}

bool RollingText::isRolling(int index) const
{
    return index >= 0 && index < int(m_slots.size()) && m_slots[index]->roll.running();
}

void RollingText::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    m_drawnFont = asDrawn(font);
    m_glyphs.clear();
    relayout();
    update();
    Q_EMIT fontChanged();
}

QColor RollingText::color() const
{
    if (m_colorSet)
        return m_color;
    return m_theme ? m_theme->colors().ink : PendroColors::light().ink;
}

void RollingText::setColor(const QColor& color)
{
    if (m_colorSet && color == m_color)
        return;
    m_color = color;
    m_colorSet = true;
    update();
    Q_EMIT colorChanged();
}

void RollingText::resetColor()
{
    if (!m_colorSet)
        return;
    m_colorSet = false;
    update();
    Q_EMIT colorChanged();
}

const RollingText::Glyph& RollingText::glyph(QChar c)
{
    auto found = m_glyphs.constFind(c);
    if (found != m_glyphs.cend())
        return *found;
    // laid out as a Text lays out its line
    QTextLayout layout(QString(c), m_drawnFont);
    QTextOption option;
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return *m_glyphs.insert(c, {layout.glyphRuns(), line.naturalTextWidth()});
}

void RollingText::relayout()
{
    qreal width = 0;
    for (const auto& slot : m_slots) {
        qreal slotWidth = glyph(slot->shown).width;
        if (slot->roll.running())
            slotWidth = std::max(slotWidth, glyph(slot->leaving).width);
        width += slotWidth;
    }
    // a roll's end only ever narrows its character: the places moved if the width did
    if (width != implicitWidth())
        update();
    setImplicitSize(width, QFontMetricsF(m_font).height());
}

void RollingText::componentComplete()
{
    QQuickItem::componentComplete();
    m_theme = Theme::of(this);
    connect(m_theme, &Theme::colorsChanged, this, [this] {
        if (!m_colorSet) {
            update();
            Q_EMIT colorChanged();
        }
    });
    if (!m_colorSet)
        Q_EMIT colorChanged();
    QQmlProperty(this, QStringLiteral("Accessible.role"), qmlContext(this)).write(int(QAccessible::StaticText));
    setAccessibleName();
}

void RollingText::setAccessibleName()
{
    if (isComponentComplete())
        QQmlProperty(this, QStringLiteral("Accessible.name"), qmlContext(this)).write(m_text);
}

QSGNode* RollingText::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (width() <= 0 || height() <= 0 || m_slots.empty()) {
        delete old;
        return nullptr;
    }
    Frame frame;
    frame.color = color();
    frame.height = QFontMetricsF(m_font).height();
    frame.rect = boundingRect();
    qreal x = 0;
    for (const auto& slot : m_slots) {
        const PacerState roll = slot->roll.state();
        // copies: a glyph laid out now may move those held
        const Glyph now = glyph(slot->shown);
        const Glyph gone = roll.running ? glyph(slot->leaving) : Glyph();
        const qreal width = roll.running ? std::max(now.width, gone.width) : now.width;
        frame.characters.append({x, width, now, gone, roll});
        x += width;
    }
    QQuickWindow* view = window();
    // Two paths, measured (bench/rolling_bench): under the software renderer pictures
    // of the characters cost what the render nodes do (2.3 to 2.9 ms of CPU a shown
    // second of the rolling time either way, four runs each), but glyphs drawn into a
    // clear picture and laid over the card differ from a Text's by up to 30 levels at
    // their edges, where the renderer's own painter drawing onto the card gives a
    // Text's pixels. Elsewhere a render node has no painter: pictures.
    if (view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto* node = old ? static_cast<CharacterNodes*>(old) : new CharacterNodes;
        node->set(view, frame);
        return node;
    }
    auto* node = old ? static_cast<PictureNode*>(old) : new PictureNode(view);
    node->set(frame);
    return node;
}
