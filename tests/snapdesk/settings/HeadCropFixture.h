#pragma once

#include "DialogServices.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/AppForms.h"
#include "snapdesk/shell/TmainFrm.h"
#include "tests/support/ProgramFolder.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/cdsdk/cdsdk_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

enum class Unit
{
    Inches,
    Centimetres,
    Pixels
};

// The program's forms over a fresh program folder, the tools dialog opened
// from the main window as the operator opens it.
class HeadCropPage : public ::testing::Test
{
protected:
    HeadCropPage() { CdSdkSim_Reset(); }

    ~HeadCropPage() override
    {
        m_app.reset();
        CdSdk_FinishSdk();
        CdSdkSim_Reset();
    }

    void start()
    {
        m_app = std::make_unique<snapdesk::AppForms>(m_s.services);
        main().show();
    }

    snapdesk::TmainFrm& main() { return *m_app->forms().mainFrm; }

    // Opens the tools dialog with the main window's button; `operate` works
    // it. Returns the dialog's result.
    int inToolsDialog(std::function<void(snapdesk::TaboutFrm&)> operate)
    {
        m_s.dialogs.next([operate](QDialog& dialog) {
            operate(static_cast<snapdesk::TaboutFrm&>(dialog));
            return testsupport::resultOf(dialog);
        });
        main().ToolButton4->click();
        return m_app->forms().aboutFrm->result();
    }

    // A plain white model portrait, so that the frame drawn on it is all
    // that is red.
    void writeWhitePortrait()
    {
        QImage white(202, 272, QImage::Format_RGB32);
        white.fill(Qt::white);
        m_folder.makeFolder(u"dispPic");
        ASSERT_TRUE(white.save(m_folder.filePath(u"dispPic/eye.bmp"), "BMP"));
    }

    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
    DialogServices m_s;
    std::unique_ptr<snapdesk::AppForms> m_app;
};

// What the operator does on the page.
inline void pickPreset(snapdesk::TaboutFrm& d, const QString& preset)
{
    const int index = d.cbSize->findText(preset);
    ASSERT_GE(index, 0);
    d.cbSize->setCurrentIndex(index);
    emit d.cbSize->activated(index);
}

inline void typeOver(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

inline void typeDpi(snapdesk::TaboutFrm& d, const QString& text)
{
    typeOver(d.cmbDPI->lineEdit(), text);
}

inline void leave(QWidget* box)
{
    QFocusEvent exit(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &exit);
}

inline void checkUnit(snapdesk::TaboutFrm& d, Unit unit)
{
    QRadioButton* button = unit == Unit::Inches ? d.btnInc : unit == Unit::Centimetres ? d.btnCM : d.btnPix;
    button->click();
    ASSERT_TRUE(button->isChecked());
}

} // namespace testsupport
