#pragma once

#include "ui/design/PendroColors.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The recurring kinds of text, named once so that every page sets them alike.
namespace TypoStyles {
Q_NAMESPACE
QML_NAMED_ELEMENT(Typo)

enum class Typo { PageTitle, SectionLabel, CardLabel, Body, Caption, Subtitle };
Q_ENUM_NS(Typo)
} // namespace TypoStyles

using TypoStyles::Typo;

struct TypoStyle
{
    enum class Ink { Ink, InkSoft, InkDim };

    int size = 0; // in device-independent pixels
    QFont::Weight weight = QFont::Normal;
    qreal tracking = 0; // added between letters; negative draws them closer
    bool upperCase = false;
    Ink ink = Ink::Ink;
    qreal lineSpacing = 0; // added between lines

    static const TypoStyle& of(Typo typo);
    // The font of the style in the UI font.
    QFont font() const;
    QColor color(const PendroColors& colors) const;
};

// The styles for QML: a text sets `font`, `color` and `lineHeight` from these.
class Typography : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
public:
    using QObject::QObject;

    static QString uiFamily();
    static QString monoFamily();
    Q_INVOKABLE QFont font(Typo typo) const { return TypoStyle::of(typo).font(); }
    Q_INVOKABLE QColor color(Typo typo, const PendroColors& colors) const { return TypoStyle::of(typo).color(colors); }
    Q_INVOKABLE qreal lineSpacing(Typo typo) const { return TypoStyle::of(typo).lineSpacing; }
};
