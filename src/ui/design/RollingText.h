#pragma once

#include "ui/design/Pacer.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class Theme;

// A text whose changes roll in character by character, like a counter: a new
// character rises from below as the old one leaves upwards. The same text again
// does not move, a character that appears with the text does not roll, and with
// reduced motion changes jump. Each character is as wide as it is drawn; while it
// rolls, as wide as the wider of the two.
//
// Its node draws the characters and works out a roll's place and fade itself as
// it draws, so a rolling frame touches no item and no binding.
class RollingText : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    // The theme's ink unless set.
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
public:
    explicit RollingText(QQuickItem* parent = nullptr);
    ~RollingText() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor color() const;
    void setColor(const QColor& color);
    void resetColor();

    // Whether the character at `index` is rolling in now.
    bool isRolling(int index) const;

    // One character as a Text draws it.
    struct Glyph
    {
        QList<QGlyphRun> runs;
        qreal width = 0;
    };

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorChanged();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    struct Slot;

    const Glyph& glyph(QChar c);
    void roll(Slot& slot, QChar c);
    void relayout();
    void setAccessibleName();

    Theme* m_theme = nullptr; // where it lies, once complete
    QString m_text;
    QFont m_font;
    QFont m_drawnFont; // as a Text draws it
    QColor m_color;
    bool m_colorSet = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QHash<QChar, Glyph> m_glyphs;
};
