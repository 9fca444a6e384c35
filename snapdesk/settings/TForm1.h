#pragma once

#include "snapdesk/core/TForm.h"

#include <QString>

#include <vector>

class QComboBox;
class QPushButton;
class QShowEvent;

namespace snapdesk {

class DirectoryListBox;

// The folder chooser "选择路径" of the tools dialog: a folder list and the
// box of places that drives it. Its confirmation writes the chosen folder
// into the tools dialog's target folder box. Created once at start-up; the
// list stays on the folder the operator left it at. User-interface thread
// only.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    // A place the place box offers: a file-system root or one of the user's
    // folders.
    struct Place
    {
        QString caption;
        QString path;
    };

    TForm1(Services& services, Forms& forms);
    ~TForm1() override;

    // Handlers.
    void FormShow();
    void suiDriveComboBox1Change();
    void suiButton1Click();
    void suiButton2Click();

    // Linux has no drive letters: the place box offers the root "/", the
    // other mounted file systems, and the user's home and pictures folders.
    static std::vector<Place> folderPlaces();

    DirectoryListBox* DirectoryListBox1;
    QComboBox* suiDriveComboBox1;
    QPushButton* suiButton1;
    QPushButton* suiButton2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillPlaces();
    void showPlaceOf(const QString& folder);
    void refuse(const QString& text, const QString& folder);
};

} // namespace snapdesk
