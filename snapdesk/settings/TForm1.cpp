/*
 * Lets the user pick a folder through a folder list and a combo box of places that are kept in
 * step. Picking a place moves the list, and the list's directoryChanged signal in turn selects the
 * place that holds the new folder. On showing, the places are gathered again and the list
 * refreshed before the two are matched. Confirming tests the folder, writes it into the edit box
 * of another dialog and accepts, while a failed test leaves this dialog open.
 */
#include "TForm1.h"

#include "DirectoryListBox.h"
#include "TaboutFrm.h"

#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace snapdesk {

namespace {

using platform::ui::named;
using platform::ui::namedText;

// The added slash keeps /media/usb2 from counting as inside /media/usb. The root is a case of its
// own, because "/" with another slash would match no clean path.
bool isWithin(const QString& folder, const QString& place)
{
    return place == u"/" || folder == place || folder.startsWith(place + QLatin1Char('/'));
}

} // namespace

TForm1::TForm1(Services& services, Forms& forms)
    : TForm(services, forms, u"Form1"_qs, u"选择路径"_qs)
{
    setFixedSize(360, 400);
    suiDriveComboBox1 = named<QComboBox>(this, "suiDriveComboBox1", {10, 10, 340, 26});
    DirectoryListBox1 = named<DirectoryListBox>(this, "DirectoryListBox1", {10, 44, 340, 300});
    suiButton1 = namedText<QPushButton>(this, "suiButton1", u"确定"_qs, {160, 356, 90, 30});
    suiButton2 = namedText<QPushButton>(this, "suiButton2", u"取消"_qs, {260, 356, 90, 30});

    connect(suiDriveComboBox1, &QComboBox::activated, this, &TForm1::suiDriveComboBox1Change);
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, &TForm1::showPlaceOf);
    connect(suiButton1, &QPushButton::clicked, this, &TForm1::suiButton1Click);
    connect(suiButton2, &QPushButton::clicked, this, &TForm1::suiButton2Click);

    fillPlaces();
    // The list starts in the program folder, where the photo folder is made
    // by default.
    DirectoryListBox1->setDirectory(platform::paths::programDir());
    // directoryChanged comes only when the folder really changes, so the place is matched here by
    // hand as well.
    showPlaceOf(DirectoryListBox1->directory());
}

TForm1::~TForm1() = default;

std::vector<TForm1::Place> TForm1::folderPlaces()
{
    std::vector<Place> places;
    // Drops empty paths, paths that are no folder and paths already listed. The first caption
    // wins, so the mounted root volume does not repeat the "/" added ahead of it.
    auto add = [&places](const QString& caption, const QString& path) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString clean = QDir::cleanPath(path);
        if (std::none_of(places.begin(), places.end(), [&clean](const Place& p) { return p.path == clean; }))
            places.push_back(Place{caption, clean});
    };

    add(u"/"_qs, u"/"_qs);
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    // Sorting by path gives a steady order in which a mount point comes before those below it.
    std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        return a.rootPath() < b.rootPath();
    });
    for (const QStorageInfo& volume : volumes) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        add(volume.name().isEmpty() ? root : u"%1 [%2]"_qs.arg(root, volume.name()), root);
    }
    const QString home = QDir::homePath();
    add(u"主目录 %1"_qs.arg(home), home);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    add(u"图片 %1"_qs.arg(pictures), pictures);
    return places;
}

void TForm1::fillPlaces()
{
    const QSignalBlocker blocker(suiDriveComboBox1);
    suiDriveComboBox1->clear();
    for (const Place& place : folderPlaces())
        suiDriveComboBox1->addItem(place.caption, place.path);
}

void TForm1::showPlaceOf(const QString& folder)
{
    // The place that holds the folder most closely.
    int best = -1;
    // Longest match wins: with "/" and /home/ann listed, /home/ann/pics selects /home/ann. If no
    // place matches, best stays -1 and the box shows no selection.
    qsizetype bestLength = -1;
    for (int i = 0; i < suiDriveComboBox1->count(); ++i) {
        const QString place = suiDriveComboBox1->itemData(i).toString();
        if (isWithin(folder, place) && place.size() > bestLength) {
            best = i;
            bestLength = place.size();
        }
    }
    const QSignalBlocker blocker(suiDriveComboBox1);
    suiDriveComboBox1->setCurrentIndex(best);
}

void TForm1::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TForm1::FormShow()
{
    // Drives may have come or gone, and the folder left last time with them.
    fillPlaces();
    DirectoryListBox1->refresh();
    showPlaceOf(DirectoryListBox1->directory());
}

void TForm1::suiDriveComboBox1Change()
{
    // activated is also sent when the place already shown is picked again, which takes the list
    // back to the top of that place.
    DirectoryListBox1->setDirectory(suiDriveComboBox1->currentData().toString());
}

void TForm1::refuse(const QString& text, const QString& folder)
{
    m_services.messages.inform(
        mainMessageCaption(), text + QLatin1Char('\n') + folder, platform::ui::MessageIcon::Warning, this);
}

void TForm1::suiButton1Click()
{
    QString folder = DirectoryListBox1->directory();
    // The photo folder must exist, be writable and fit the GBK settings file;
    // otherwise every later photo would fail to save.
    if (!QFileInfo(folder).isDir()) {
        refuse(u"所选路径不存在,请重新选择!"_qs, folder);
        // The folder vanished while it was listed. Refreshing moves the list to the nearest parent
        // that exists, and the user has to confirm again.
        DirectoryListBox1->refresh();
        return;
    }
    if (!platform::gbk::canEncode(folder)) {
        refuse(u"所选路径含有无法保存的字符,请重新选择!"_qs, folder);
        return;
    }
    if (!platform::paths::canCreateFilesIn(folder)) {
        refuse(u"所选路径不能写入,请重新选择!"_qs, folder);
        return;
    }
    // The root already ends in a slash, other folders get one: /data becomes /data/. TPrintSetFrm
    // puts a photo name straight behind this text, so the slash is needed.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (m_forms.aboutFrm)
        m_forms.aboutFrm->Edit1->setText(folder);
    accept();
}

void TForm1::suiButton2Click()
{
    reject();
}

} // namespace snapdesk
