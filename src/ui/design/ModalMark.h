#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

// Put inside a modal dialog's content: while the dialog is shown, its window counts
// as having a modal dialog up, and the window's keys belong to the dialog (the main
// window's shortcuts wait). The count lives with the window itself.
class ModalMark : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ModalMark(QQuickItem* parent = nullptr);
    ~ModalMark() override;

    // A modal dialog with a mark is shown in `window`.
    static bool shownIn(const QWindow* window);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void follow(QQuickWindow* window);

    // The window this mark is counted in while it is shown.
    QPointer<QQuickWindow> m_countedIn;
};
