/*
 * Starts and ends the program: WinMain sets up the application object and the services, AppForms
 * builds the forms on top of them, and then the message loop runs. The forms share one Forms
 * table, filled pointer by pointer during construction, so a form's constructor can rely only on
 * entries of forms built before it. The unique_ptr members own the forms; the table merely points
 * at them.
 */
#include "AppForms.h"

#include "TloginFrm.h"
#include "TmainFrm.h"
#include "snapdesk/capture/TForm5.h"
#include "snapdesk/capture/TfrmProgress.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TForm1.h"
#include "snapdesk/settings/TForm4.h"
#include "snapdesk/settings/TPrintSetFrm.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/settings/TfrmDataSum.h"
#include "snapdesk/settings/TfrmModiPicName.h"

#include "platform/base/PictureMemory.h"
#include "platform/clock/Clock.h"
#include "platform/process/SystemLauncher.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/FilePrompts.h"
#include "platform/ui/QtMessageService.h"

namespace snapdesk {

namespace {

// Form is deduced from the table's pointer, so a call names no type. The pointer is set after the
// constructor returns: a form does not find itself in the table while it is being built.
template <typename Form> std::unique_ptr<Form> create(Form*& global, Services& services, Forms& forms)
{
    auto form = std::make_unique<Form>(services, forms);
    global = form.get();
    return form;
}

} // namespace

AppForms::AppForms(Services& services, std::unique_ptr<CStillCap> stillCapture)
{
    // Does not go through create(), because this constructor takes a third argument, the capture
    // object, whose ownership moves along.
    m_mainFrm = std::make_unique<TmainFrm>(services, m_forms, std::move(stillCapture));
    m_forms.mainFrm = m_mainFrm.get();
    m_aboutFrm = create(m_forms.aboutFrm, services, m_forms);
    m_Form1 = create(m_forms.Form1, services, m_forms);
    m_Form4 = create(m_forms.Form4, services, m_forms);
    m_Form5 = create(m_forms.Form5, services, m_forms);
    m_frmProgress = create(m_forms.frmProgress, services, m_forms);
    m_frmModifyPic = create(m_forms.frmModifyPic, services, m_forms);
    m_PrintSetFrm = create(m_forms.PrintSetFrm, services, m_forms);
    m_frmModiPicName = create(m_forms.frmModiPicName, services, m_forms);
    m_frmDataSum = create(m_forms.frmDataSum, services, m_forms);
    m_loginFrm = create(m_forms.loginFrm, services, m_forms);
}

AppForms::~AppForms()
{
    // The other forms go first: the main window's close handling may still
    // reach them until the message loop has ended.
    m_loginFrm.reset();
    m_frmDataSum.reset();
    m_frmModiPicName.reset();
    m_PrintSetFrm.reset();
    m_frmModifyPic.reset();
    m_frmProgress.reset();
    m_Form5.reset();
    m_Form4.reset();
    m_Form1.reset();
    m_aboutFrm.reset();
    m_mainFrm.reset();
    // The resets free the forms but leave their old addresses in the table; a fresh table replaces
    // them.
    m_forms = Forms{};
}

int WinMain(int argc, char** argv)
{
    platform::keepPictureSizedBlocks();
    platform::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("snapdesk"));
    platform::ui::QtMessageService messages;
    app.setMessageService(&messages);
    platform::ui::QtDialogRunner dialogs;
    platform::ui::QtFilePrompts files;
    platform::process::SystemLauncher launcher;
    platform::clock::SystemClock clock;
    Services services{messages, dialogs, files, launcher, clock};

    // Declared last and so destroyed first: on both returns the forms go while the services they
    // refer to and the application object still exist.
    AppForms forms(services);
    forms.forms().mainFrm->show();
    // A login refused while the main window was first shown ends the program
    // before its message loop runs.
    if (forms.forms().loginFrm->endRequested()) {
        forms.forms().mainFrm->close();
        return 0;
    }
    app.exec();
    return 0;
}

} // namespace snapdesk
