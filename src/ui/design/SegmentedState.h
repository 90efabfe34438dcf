#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Which segment of a segmented control is selected and which hovered. The caller
// owns the selection; the control only proposes values (`chosen`).
class SegmentedState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The values of the segments, left to right.
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY changed)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY changed)
    // -1 when no segment matches the selection: then no segment is drawn selected.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // -1 when the pointer is over none.
    Q_PROPERTY(int hoveredSegment READ hoveredSegment NOTIFY changed)
    // The segment drawn hovered: the one under the pointer unless it is selected; -1 for none.
    Q_PROPERTY(int highlightedSegment READ highlightedSegment NOTIFY changed)
public:
    using QObject::QObject;

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList& values);
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant& selection);
    int selectedIndex() const;
    int hoveredSegment() const { return m_hovered; }

    int highlightedSegment() const;

    Q_INVOKABLE void enter(int index);
    // Leaving clears the hover only when it is still this segment's: the next
    // segment's entry may be reported first.
    Q_INVOKABLE void leave(int index);
    // Chooses the segment's value, also when it is already selected.
    Q_INVOKABLE void choose(int index);
    // An arrow key from the segment `from` (the selected one, or the one with the
    // focus): its neighbour is chosen (`TabNavigation::neighbourByKey`) unless it
    // is selected already. False for a key that is no arrow.
    Q_INVOKABLE bool stepByKey(int from, int key);

Q_SIGNALS:
    void changed();
    void chosen(const QVariant& value);

private:
    QVariantList m_values;
    QVariant m_selection;
    int m_hovered = -1;
};
