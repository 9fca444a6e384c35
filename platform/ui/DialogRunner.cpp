/*
 * Centres a dialog over its owner before each modal run.
 */
#include "DialogRunner.h"

#include "Placement.h"

#include <QDialog>

namespace platform::ui {

int QtDialogRunner::showModal(QDialog& dialog)
{
    placeOverOwner(dialog, ownerOf(dialog));
    return dialog.exec();
}

} // namespace platform::ui
