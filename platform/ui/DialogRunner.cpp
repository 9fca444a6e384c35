#include "DialogRunner.h"

#include <QDialog>

namespace platform::ui {

int QtDialogRunner::showModal(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace platform::ui
