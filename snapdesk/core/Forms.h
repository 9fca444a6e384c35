#pragma once

namespace snapdesk {

class TmainFrm;
class TaboutFrm;
class TForm1;
class TForm4;
class TForm5;
class TfrmProgress;
class TfrmModifyPic;
class TPrintSetFrm;
class TfrmModiPicName;
class TfrmDataSum;
class TloginFrm;

// The program's forms, one of each, as the forms find one another. Each
// pointer is set when its form is created and stays valid until the forms
// are destroyed at exit. User-interface thread only.
struct Forms
{
    TmainFrm* mainFrm = nullptr;
    TaboutFrm* aboutFrm = nullptr;
    TForm1* Form1 = nullptr;
    TForm4* Form4 = nullptr;
    TForm5* Form5 = nullptr;
    TfrmProgress* frmProgress = nullptr;
    TfrmModifyPic* frmModifyPic = nullptr;
    TPrintSetFrm* PrintSetFrm = nullptr;
    TfrmModiPicName* frmModiPicName = nullptr;
    TfrmDataSum* frmDataSum = nullptr;
    TloginFrm* loginFrm = nullptr;
};

} // namespace snapdesk
