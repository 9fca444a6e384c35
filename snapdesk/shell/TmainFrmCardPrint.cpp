// The main window's part in card printing: its button opens the card-print
// dialog, which reads the roster through the main window.

#include "TmainFrm.h"
#include "snapdesk/settings/TPrintSetFrm.h"

#include "platform/ui/DialogRunner.h"

#include <QComboBox>

namespace snapdesk {

void TmainFrm::suiButton6Click()
{
    if (m_forms.PrintSetFrm)
        m_services.dialogs.showModal(*m_forms.PrintSetFrm);
}

QString TmainFrm::cardPrintTable() const
{
    return rosterFromExcel != 0 ? roster.rosterTable() : cbTableName->currentText().trimmed();
}

} // namespace snapdesk
