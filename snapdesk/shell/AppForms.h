#pragma once

#include "snapdesk/core/Forms.h"
#include "snapdesk/core/Services.h"

#include <memory>

namespace snapdesk {

class CStillCap;

// Creates the program's forms in their fixed order (main window first, the
// login dialog last, so the main window's first showing finds them all) and
// destroys them in the reverse order. User-interface thread only.
class AppForms
{
public:
    // stillCapture: see TmainFrm.
    explicit AppForms(Services& services, std::unique_ptr<CStillCap> stillCapture = nullptr);
    ~AppForms();
    AppForms(const AppForms&) = delete;
    AppForms& operator=(const AppForms&) = delete;

    Forms& forms() { return m_forms; }

private:
    Forms m_forms;
    std::unique_ptr<TmainFrm> m_mainFrm;
    std::unique_ptr<TaboutFrm> m_aboutFrm;
    std::unique_ptr<TForm1> m_Form1;
    std::unique_ptr<TForm4> m_Form4;
    std::unique_ptr<TForm5> m_Form5;
    std::unique_ptr<TfrmProgress> m_frmProgress;
    std::unique_ptr<TfrmModifyPic> m_frmModifyPic;
    std::unique_ptr<TPrintSetFrm> m_PrintSetFrm;
    std::unique_ptr<TfrmModiPicName> m_frmModiPicName;
    std::unique_ptr<TfrmDataSum> m_frmDataSum;
    std::unique_ptr<TloginFrm> m_loginFrm;
};

// The program: the application object, the services and the forms; shows the
// main window and runs the message loop. Returns 0.
int WinMain(int argc, char** argv);

} // namespace snapdesk
