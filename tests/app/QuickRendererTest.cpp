/*
 * Checks when the choice of renderer falls to software and how a render node is recognised. The
 * first test hands choose() a Machine built from plain values and a callback that supplies the
 * OpenGL renderer's name, so each row describes a computer without needing one. The second points
 * hasRenderNode() at a temporary directory that it fills step by step.
 */
#include "app/QuickRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using QuickRenderer::Choice;

TEST(QuickRenderer, SoftwareOnlyWhenOpenGlWouldRasteriseOnTheCpu)
{
    const struct
    {
        const char* name;
        QByteArray quickBackend;
        QByteArray rhiBackend;
        bool renderNode;
        // Empty stands for a machine where no OpenGL context could be made.
        QByteArray glRenderer;
        Choice choice;
        // Whether choose() may run the callback: a missing render node or either backend setting
        // has to decide the answer before the name is needed.
        bool glAsked;
    } cases[] = {
        {"no render node", {}, {}, false, "AMD Radeon RX 6600", Choice::Software, false},
        {"llvmpipe", {}, {}, true, "llvmpipe (LLVM 15.0.6, 256 bits)", Choice::Software, true},
        {"softpipe", {}, {}, true, "softpipe", Choice::Software, true},
        {"swrast", {}, {}, true, "Mesa swrast", Choice::Software, true},
        {"classic rasteriser", {}, {}, true, "Software Rasterizer", Choice::Software, true},
        {"no OpenGL context", {}, {}, true, {}, Choice::Software, true},
        {"a GPU", {}, {}, true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", Choice::Default, true},
        {"another GPU", {}, {}, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Choice::Default, true},
        {"QT_QUICK_BACKEND set", "software", {}, false, {}, Choice::Default, false},
        {"QT_QUICK_BACKEND asks for OpenGL", "rhi", {}, false, {}, Choice::Default, false},
        {"QSG_RHI_BACKEND set", {}, "opengl", true, "llvmpipe (LLVM 15.0.6, 256 bits)", Choice::Default, false},
    };
    for (const auto& c : cases) {
        // Reset for each row, since the callback sets it by reference and a leftover true would
        // hide a row that never asked.
        bool asked = false;
        const QuickRenderer::Machine machine{c.quickBackend, c.rhiBackend, c.renderNode, [&] {
                                                 asked = true;
                                                 return c.glRenderer;
                                             }};
        EXPECT_EQ(QuickRenderer::choose(machine), c.choice) << c.name;
        EXPECT_EQ(asked, c.glAsked) << c.name;
    }
}

TEST(QuickRenderer, RenderNodeIsFoundByName)
{
    QTemporaryDir dri;
    ASSERT_TRUE(dri.isValid());
    EXPECT_FALSE(QuickRenderer::hasRenderNode(dri.path()));
    QFile card(dri.filePath(QStringLiteral("card0")));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    EXPECT_FALSE(QuickRenderer::hasRenderNode(dri.path())); // a display node alone renders nothing off screen
    // Opening for writing creates an empty regular file, so the name alone has to be enough.
    QFile render(dri.filePath(QStringLiteral("renderD128")));
    ASSERT_TRUE(render.open(QIODevice::WriteOnly));
    EXPECT_TRUE(QuickRenderer::hasRenderNode(dri.path()));
    EXPECT_FALSE(QuickRenderer::hasRenderNode(dri.filePath(QStringLiteral("missing"))));
}

} // namespace
