/*
 * Checks the selection, hover and choosing rules behind a row of segments, mostly over three
 * string values at indexes 0 to 2. Each case builds a fresh state, gives it its values before its
 * selection, drives it with pointer, key or choose calls, and reads the outcome back. Selection
 * and hover are read from getters that give -1 for none, while a choice is seen through the chosen
 * signal, caught by a spy.
 */
#include "ui/design/SegmentedState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QVariantList appearanceValues()
{
    return {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
}

TEST(SegmentedStateTest, TheSegmentWhoseValueEqualsTheSelectionIsSelected)
{
    SegmentedState state;
    state.setValues(appearanceValues());
    state.setSelection(QStringLiteral("light"));
    EXPECT_EQ(state.selectedIndex(), 1);
    state.setSelection(QStringLiteral("sepia"));
    EXPECT_EQ(state.selectedIndex(), -1) << "no pill for a value no option has";
    // The list holds ints and the selection is a double, so 2.0 has to match the int 2 at index 1
    // although the variants differ in type.
    state.setValues({1, 2, 3});
    state.setSelection(2.0);
    EXPECT_EQ(state.selectedIndex(), 1) << "numbers from QML compare by value";
}

TEST(SegmentedStateTest, HoverIsKeptByTheSegmentEnteredLast)
{
    SegmentedState state;
    state.setValues(appearanceValues());
    state.setSelection(QStringLiteral("system"));

    state.enter(0);
    EXPECT_EQ(state.hoveredSegment(), 0);
    EXPECT_EQ(state.highlightedSegment(), -1) << "the selected segment draws no hover";

    state.enter(1);
    state.enter(2); // the next entry reported before the previous exit
    // Segment 2 already has the hover when the exit of 1 arrives, so leave may clear the hover
    // only for the index that holds it.
    state.leave(1);
    EXPECT_EQ(state.hoveredSegment(), 2);
    EXPECT_EQ(state.highlightedSegment(), 2);
    state.leave(2);
    EXPECT_EQ(state.hoveredSegment(), -1);
    state.leave(0);
    EXPECT_EQ(state.hoveredSegment(), -1);
}

TEST(SegmentedStateTest, ChoosingProposesTheValueAndTheArrowsStopAtTheEnds)
{
    struct Case
    {
        QVariant selection;
        int from; // -2: from the selected segment
        Qt::Key key;
        QVariant chosen; // invalid: nothing proposed
    };
    // "sepia" matches no value, so stepping starts at -1: Right gives index 0, "system", and Left
    // gives the last, "dark". From "dark" at index 2, Right would reach 3, so nothing is proposed.
    const Case cases[] = {
        {QStringLiteral("system"), -2, Qt::Key_Right, QStringLiteral("light")},
        {QStringLiteral("system"), -2, Qt::Key_Down, QStringLiteral("light")},
        {QStringLiteral("light"), -2, Qt::Key_Left, QStringLiteral("system")},
        {QStringLiteral("light"), -2, Qt::Key_Up, QStringLiteral("system")},
        {QStringLiteral("dark"), -2, Qt::Key_Right, QVariant()},
        {QStringLiteral("system"), -2, Qt::Key_Left, QVariant()},
        {QStringLiteral("sepia"), -2, Qt::Key_Right, QStringLiteral("system")},
        {QStringLiteral("sepia"), -2, Qt::Key_Left, QStringLiteral("dark")},
        {QStringLiteral("sepia"), 0, Qt::Key_Right, QStringLiteral("light")}, // from the segment with the focus
        {QStringLiteral("system"), 2, Qt::Key_Right, QStringLiteral("dark")},
        {QStringLiteral("system"), -2, Qt::Key_Space, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (c.selection.toString() + ' ' + QString::number(c.from) + ' ' + QString::number(c.key)).toStdString());
        SegmentedState state;
        state.setValues(appearanceValues());
        state.setSelection(c.selection);
        QSignalSpy spy(&state, &SegmentedState::chosen);
        // The result tells whether the key was an arrow, not whether anything was proposed: Right
        // from "dark" returns true without a signal.
        const bool arrow = state.stepByKey(c.from == -2 ? state.selectedIndex() : c.from, c.key);
        EXPECT_EQ(arrow, c.key != Qt::Key_Space);
        EXPECT_EQ(spy.isEmpty() ? QVariant() : spy.first().at(0), c.chosen);
    }

    SegmentedState state;
    state.setValues(appearanceValues());
    state.setSelection(QStringLiteral("dark"));
    QSignalSpy spy(&state, &SegmentedState::chosen);
    state.choose(2);
    ASSERT_EQ(spy.size(), 1) << "the selected segment sets its value again";
    EXPECT_EQ(spy.first().at(0), QStringLiteral("dark"));
    // Index 3 is one past the last value, so the count stays at 1.
    state.choose(3);
    EXPECT_EQ(spy.size(), 1);
}

} // namespace
