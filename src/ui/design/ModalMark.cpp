#include "ModalMark.h"

#include <QQuickWindow>

namespace {

// How many marks are shown in a window: a child of the window, so it goes with it.
class ShownMarks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    int count = 0;
};

ShownMarks* shownMarksOf(const QWindow* window)
{
    return window ? window->findChild<ShownMarks*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

ModalMark::ModalMark(QQuickItem* parent) : QQuickItem(parent) {}

ModalMark::~ModalMark()
{
    if (ShownMarks* marks = shownMarksOf(m_countedIn))
        --marks->count;
}

bool ModalMark::shownIn(const QWindow* window)
{
    const ShownMarks* marks = shownMarksOf(window);
    return marks && marks->count > 0;
}

void ModalMark::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // A dialog shows and hides its content as a whole: the mark's own visibility
    // follows it.
    if (change == ItemVisibleHasChanged)
        follow(window());
    else if (change == ItemSceneChange)
        follow(value.window);
}

void ModalMark::follow(QQuickWindow* window)
{
    QQuickWindow* shownIn = isVisible() ? window : nullptr;
    if (shownIn == m_countedIn)
        return;
    if (ShownMarks* marks = shownMarksOf(m_countedIn))
        --marks->count;
    m_countedIn = shownIn;
    if (!shownIn)
        return;
    ShownMarks* marks = shownMarksOf(shownIn);
    if (!marks)
        marks = new ShownMarks(shownIn);
    ++marks->count;
}

#include "ModalMark.moc"
