#include "Placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace platform::ui {

QWidget* ownerOf(const QWidget& dialog)
{
    if (QWidget* parent = dialog.parentWidget())
        return parent->window();
    QWidget* active = QApplication::activeWindow();
    if (active && active != &dialog)
        return active;
    // Without a window manager no window is active: the program's main
    // window is then the one shown that is no dialog.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &dialog && window->isVisible() && window->windowType() == Qt::Window)
            return window;
    }
    return nullptr;
}

void placeOverOwner(QWidget& dialog, const QWidget* owner)
{
    if (!owner || owner == &dialog)
        return;
    // A form never shown yet has only the size its layout asks for, and no
    // frame yet: its frame's width is known from its first showing on.
    const QSize size = dialog.isVisible() || dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
    const QSize frame = dialog.frameGeometry().size() - dialog.geometry().size();
    QRect place(QPoint(0, 0), size + frame);
    place.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        if (place.right() > area.right())
            place.moveRight(area.right());
        if (place.bottom() > area.bottom())
            place.moveBottom(area.bottom());
        if (place.left() < area.left())
            place.moveLeft(area.left());
        if (place.top() < area.top())
            place.moveTop(area.top());
    }
    dialog.move(place.topLeft());
}

} // namespace platform::ui
