/*
 * Builds a two-button statistics dialog in code and turns a click into a call of the main window's
 * BuildPrintData. The flag passed there tells the two uses apart: true for the preview, false
 * together with a file path for saving. The main window is looked up through m_forms at the click,
 * so it has to exist by then.
 */
#include "TfrmDataSum.h"

#include "snapdesk/shell/TmainFrm.h"

#include "platform/paths/Paths.h"
#include "platform/ui/FilePrompts.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace snapdesk {

TfrmDataSum::TfrmDataSum(Services& services, Forms& forms)
    : TForm(services, forms, u"frmDataSum"_qs, u"数据统计"_qs)
{
    auto* layout = new QHBoxLayout(this);
    btnSave = new QPushButton(u"保存"_qs, this);
    btnSave->setObjectName(u"btnSave"_qs);
    btnPrint = new QPushButton(u"打印"_qs, this);
    btnPrint->setObjectName(u"btnPrint"_qs);
    layout->addWidget(btnPrint);
    layout->addWidget(btnSave);
    // Only the title bar closes the dialog: no button is the default one.
    btnSave->setAutoDefault(false);
    btnPrint->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDataSum::suitempbtnSaveClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmDataSum::suitempbtnPrintClick);
}

void TfrmDataSum::suitempbtnSaveClick()
{
    platform::ui::FilePrompt prompt;
    prompt.kind = platform::ui::FilePrompt::Kind::SaveFile;
    prompt.start = platform::paths::exeDir() + u"DataStatistic"_qs;
    prompt.filter = u"文本文件(*.txt)"_qs;
    prompt.defaultSuffix = u"txt"_qs;
    // An empty answer ends the handler before BuildPrintData is called, so no data is built
    // without a file to write to.
    const QString path = m_services.files.ask(prompt, this);
    if (path.isEmpty())
        return;
    m_forms.mainFrm->BuildPrintData(false, path);
}

void TfrmDataSum::suitempbtnPrintClick()
{
    m_forms.mainFrm->BuildPrintData(true, QString());
}

} // namespace snapdesk
