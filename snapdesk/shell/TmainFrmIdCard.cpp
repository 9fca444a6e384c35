// The main window's identity-card reading: the reader probe, one read of the
// card on the reader, and the poll that searches the roster for each card.
#include "IdCardRecord.h"
#include "TmainFrm.h"

#include "platform/idcardapi/idcardapi.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace snapdesk {

namespace {

// Ports up to this one are serial ports; USB ports come after.
constexpr int LastSerialPort = 1000;

} // namespace

TmainFrm::IdPollPause::IdPollPause(TmainFrm& main)
    : m_main(&main)
{
    if (m_main->m_idPollPauses++ == 0)
        m_main->TmrID->stop();
}

TmainFrm::IdPollPause::IdPollPause(IdPollPause&& other) noexcept
    : m_main(std::exchange(other.m_main, nullptr))
{}

TmainFrm::IdPollPause::~IdPollPause()
{
    if (m_main && --m_main->m_idPollPauses == 0 && m_main->idReaderPort != 0)
        m_main->TmrID->start();
}

bool TmainFrm::probeIdReader()
{
    idReaderPort = Syn_FindReader();
    if (idReaderPort == 0)
        return false;
    if (m_idPollPauses == 0)
        TmrID->start();
    LblShowID->show();
    QApplication::beep();
    if (idReaderPort <= LastSerialPort) {
        uint32_t baud = 0;
        (void)Syn_GetCOMBaud(idReaderPort, &baud);
    }
    return true;
}

void TmainFrm::stopIdReader()
{
    TmrID->stop();
    LblShowID->hide();
    idReaderPort = 0;
}

int TmainFrm::ReadIdCard(std::array<QString, 9>& fields)
{
    Syn_SetSexType(1);
    Syn_SetNationType(1);
    Syn_SetBornType(2);
    Syn_SetUserLifeBType(3);
    Syn_SetUserLifeEType(4, 1);

    int status = 2;
    if (Syn_OpenPort(idReaderPort) != 0) {
        status = 3;
    } else if (Syn_SetMaxRFByte(idReaderPort, 80, 0) == 0) {
        uint8_t manageInfo[4] = {};
        uint8_t serial[8] = {};
        (void)Syn_StartFindIDCard(idReaderPort, manageInfo, 0);
        (void)Syn_SelectIDCard(idReaderPort, serial, 0);
        SynCardRecord record{};
        if (Syn_ReadMsg(idReaderPort, 0, &record) == 0) {
            fields = cardFields(record);
            status = 0;
        }
    }
    // Also after a failed open: the port is opened and closed for every read.
    Syn_ClosePort(idReaderPort);
    return status;
}

void TmainFrm::TmrIDTimer()
{
    if (idReaderPort == 0 || m_idPollPauses > 0)
        return;
    // The search may show a message box or save the roster; no tick may run
    // inside it.
    const IdPollPause pause = pauseIdPoll();

    for (QString& field : idCardFields)
        field.clear();
    ReadIdCard(idCardFields);
    const QString number = idCardFields[1];
    if (number.isEmpty())
        return;
    // A number the card cannot hold is a misread: it must not become a roster
    // key or a photo name.
    if (!cardNumberValid(number)) {
        qWarning("snapdesk: the identity card read gives the number \"%s\", which fails the check; ignored",
                 qUtf8Printable(number));
        for (QString& field : idCardFields)
            field.clear();
        return;
    }
    suiEdit1->setText(number);
    suiButton7->click();
}

} // namespace snapdesk
