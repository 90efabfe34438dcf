#pragma once

#include <QColor>
#include <QObject>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

// One of the two fixed colour sets every view draws with.
struct PendroColors
{
    Q_GADGET
    QML_VALUE_TYPE(pendroColors)
    Q_PROPERTY(QColor canvas MEMBER canvas CONSTANT)
    Q_PROPERTY(QColor paper MEMBER paper CONSTANT)
    Q_PROPERTY(QColor chipBg MEMBER chipBg CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    Q_PROPERTY(QColor inkSoft MEMBER inkSoft CONSTANT)
    Q_PROPERTY(QColor inkDim MEMBER inkDim CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor sidebarInk MEMBER sidebarInk CONSTANT)
    Q_PROPERTY(QColor sidebarInkDim MEMBER sidebarInkDim CONSTANT)
    Q_PROPERTY(QColor sidebarSelection MEMBER sidebarSelection CONSTANT)
    Q_PROPERTY(QColor sidebarHover MEMBER sidebarHover CONSTANT)
    Q_PROPERTY(QColor sidebarCard MEMBER sidebarCard CONSTANT)
    Q_PROPERTY(QColor sidebarCardHover MEMBER sidebarCardHover CONSTANT)
    Q_PROPERTY(QColor sidebarCardBorder MEMBER sidebarCardBorder CONSTANT)
    Q_PROPERTY(QColor sidebarCardBorderHover MEMBER sidebarCardBorderHover CONSTANT)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
public:
    QColor canvas;
    QColor paper;
    QColor chipBg;
    QColor ink;
    QColor inkSoft;
    QColor inkDim;
    QColor hairline;
    QColor divider;
    QColor inputBorder;
    QColor accent;
    QColor danger;
    QColor success;
    // The sidebar lies on its own texture, not on the canvas: its ink, its fills
    // (the chosen page, a page under the pointer, the account card at rest and
    // under the pointer) and the account card's outline are its own.
    QColor sidebarInk;
    QColor sidebarInkDim;
    QColor sidebarSelection;
    QColor sidebarHover;
    QColor sidebarCard;
    QColor sidebarCardHover;
    QColor sidebarCardBorder;
    QColor sidebarCardBorderHover;
    bool isDark = false;

    // The dark set for exactly "dark", the light set for any other text.
    static PendroColors make(QStringView resolvedMode);
    static const PendroColors& light();
    static const PendroColors& dark();

    friend bool operator==(const PendroColors&, const PendroColors&) = default;
};
