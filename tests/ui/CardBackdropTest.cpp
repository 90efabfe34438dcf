#include "ui/design/CardBackdrop.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<CardBackdrop::Part>& parts)
{
    QStringList names;
    for (const CardBackdrop::Part& part : parts)
        names.append(part.name);
    return names;
}

const CardBackdrop::Part* partNamed(const QList<CardBackdrop::Part>& parts, const char* name)
{
    for (const CardBackdrop::Part& part : parts) {
        if (part.name == QLatin1String(name))
            return &part;
    }
    return nullptr;
}

// What a card is drawn with: at rest one shadow picture and one surface; what
// moves lies apart only while it moves (the glow and the accent while the card
// comes on, the outline while its colour changes), and what shows only under the
// pointer only while it is there.
TEST(CardBackdropTest, MakesOnlyThePiecesItsStateShows)
{
    struct Case
    {
        const char* name;
        qreal running;
        qreal hovered;
        qreal height;
        bool strokeAbove;
        QStringList pieces;
    };
    const QStringList rest{"shadow", "surface"};
    const Case cases[] = {
        {"at rest", 0, 0, 120, false, rest},
        {"running, settled", 1, 0, 120, false, rest},
        {"coming on", 0.4, 0, 120, false, {"glow", "shadow", "surface", "accent", "stroke"}},
        {"the pointer coming", 0, 0.5, 120, false, {"lift", "shadow", "surface", "tint", "stroke"}},
        {"under the pointer", 0, 1, 120, false, {"lift", "shadow", "surface", "tint"}},
        {"running under the pointer", 1, 1, 120, false, {"lift", "shadow", "surface", "tint"}},
        {"running, the pointer going", 1, 0.3, 120, false, {"lift", "shadow", "surface", "tint", "stroke"}},
        {"too low for the joint shadow", 0, 0, 16, false, {"shadow", "near", "surface"}},
        {"the outline over the content, coming on", 0.4, 0, 120, true, {"glow", "shadow", "surface", "accent"}},
    };
    for (const PendroColors& colors : {PendroColors::light(), PendroColors::dark()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (colors.isDark ? " (dark)" : " (light)"));
            CardBackdrop::State state;
            state.stroke = colors.hairline;
            state.sheen = true;
            state.running = c.running;
            state.hovered = c.hovered;
            state.size = {300, c.height};
            state.strokeAbove = c.strokeAbove;
            EXPECT_EQ(namesOf(CardBackdrop::partsOf(state, colors)), c.pieces);
        }
    }
}

// What lies in the pictures: the settled running card's glow is in the shadows'
// picture and its accent and outline in the surface's; at rest the surface holds
// the paper, the sheen and the hairline and no accent; an outline the card draws
// over its content is left out.
TEST(CardBackdropTest, LaysTheSettledLayersInOnePicture)
{
    const PendroColors& colors = PendroColors::light();
    CardBackdrop::State state;
    state.stroke = colors.hairline;
    state.sheen = true;
    state.size = {300, 120};

    QList<CardBackdrop::Part> parts = CardBackdrop::partsOf(state, colors);
    const CardBackdrop::Part* shadow = partNamed(parts, "shadow");
    const CardBackdrop::Part* surface = partNamed(parts, "surface");
    ASSERT_TRUE(shadow && surface);
    EXPECT_EQ(shadow->layers.size(), 2) << "far and near";
    EXPECT_EQ(surface->paper, colors.paper);
    EXPECT_EQ(surface->look.sheen.rgba(), qRgba(255, 255, 255, 140));
    EXPECT_EQ(surface->look.border, colors.hairline);
    EXPECT_EQ(surface->look.from.alpha(), 0);

    state.running = 1;
    parts = CardBackdrop::partsOf(state, colors);
    shadow = partNamed(parts, "shadow");
    surface = partNamed(parts, "surface");
    ASSERT_TRUE(shadow && surface);
    ASSERT_EQ(shadow->layers.size(), 3) << "far, near and the glow";
    EXPECT_EQ(shadow->layers[2].color.rgba(), qRgb(31, 111, 115));
    EXPECT_DOUBLE_EQ(shadow->layers[2].strength, 0.18);
    EXPECT_EQ(surface->look.from.rgba(), qRgba(31, 111, 115, 36));
    EXPECT_EQ(surface->look.to.rgba(), qRgba(31, 111, 115, 8));
    EXPECT_EQ(surface->look.border.rgba(), qRgba(31, 111, 115, 153));
    EXPECT_EQ(CardBackdrop::strokeOf(state, colors), surface->look.border);

    state.strokeAbove = true;
    parts = CardBackdrop::partsOf(state, colors);
    surface = partNamed(parts, "surface");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->look.border.alpha(), 0);
}

// A tint lies in the surface's one picture: its paper is the tint laid over the
// theme's, opaque.
TEST(CardBackdropTest, LaysATintOnThePaper)
{
    CardBackdrop::State state;
    state.size = {300, 120};
    state.tint = QColor(255, 0, 0, 51);
    const QList<CardBackdrop::Part> parts = CardBackdrop::partsOf(state, PendroColors::dark());
    EXPECT_EQ(namesOf(parts), (QStringList{"shadow", "surface"}));
    const CardBackdrop::Part* surface = partNamed(parts, "surface");
    ASSERT_TRUE(surface);
    // a fifth of red over the dark paper, 20, 27, 36
    EXPECT_EQ(surface->paper.rgba(), qRgba(67, 22, 29, 255));
}

// A piece that fades in or out is drawn once and shown at the fade's opacity.
TEST(CardBackdropTest, FadesWhatComesAndGoes)
{
    const PendroColors& colors = PendroColors::dark();
    CardBackdrop::State state;
    state.size = {300, 120};
    state.running = 0.25;
    state.hovered = 0.75;
    const QList<CardBackdrop::Part> parts = CardBackdrop::partsOf(state, colors);
    for (const auto& [name, opacity] : {std::pair{"glow", 0.25},
                                        {"accent", 0.25},
                                        {"lift", 0.75},
                                        {"tint", 0.75},
                                        {"shadow", 1.0},
                                        {"surface", 1.0}}) {
        const CardBackdrop::Part* part = partNamed(parts, name);
        ASSERT_TRUE(part) << name;
        EXPECT_DOUBLE_EQ(part->opacity, opacity) << name;
    }
    // the accent and the tint in the set's colours
    EXPECT_EQ(partNamed(parts, "accent")->look.from.rgba(), qRgba(201, 168, 76, 56));
    EXPECT_EQ(partNamed(parts, "tint")->look.from.rgba(), qRgba(255, 255, 255, 5));
}

} // namespace
