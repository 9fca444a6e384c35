#pragma once

#include "RosterSource.h"
#include "TransferClient.h"
#include "snapdesk/capture/CStillCap.h"
#include "snapdesk/capture/LenscapApi.h"
#include "snapdesk/capture/PowerShotTexts.h"
#include "snapdesk/capture/ShutterLinkApi.h"
#include "snapdesk/core/CFileEnum.h"
#include "snapdesk/core/Forms.h"
#include "snapdesk/core/Services.h"
#include "snapdesk/imaging/C24BitMap.h"
#include "snapdesk/imaging/CHeadRegion.h"
#include "snapdesk/imaging/JpgVSbmpBinding.h"

#include "common/settings/HeadCropSettings.h"
#include "common/settings/PhotoOptimizeFile.h"
#include "platform/cdsdk/cdsdk.h"
#include "platform/winmsg/wintypes.h"

#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;
class QToolButton;

namespace platform::db {
class Query;
class QueryModel;
} // namespace platform::db
namespace platform::sync {
class Event;
}
namespace platform::ui {
class AppShortcuts;
}
namespace platform::winmsg {
class QtMessageTarget;
class SurfaceWidget;
} // namespace platform::winmsg

namespace snapdesk {

// Window messages the main window handles.
inline constexpr UINT WM_HOTKEY = 786;
inline constexpr UINT WM_CAMERA_PROPERTY = 0x8003;
inline constexpr UINT WM_CAMERA_LIVEVIEW = 0x80E0;

// The fixed-name temporaries of a shot in the program folder: the uncropped
// picture, and the head-crop library's output.
inline constexpr auto ShotOriginalTemp = u"_temp_shotoriginal_pic.jpg";
inline constexpr auto HeadExtractTemp = u"_temp_headextract_pic.jpg";

// Hot-key identifiers: F1 help, F11 minimise or restore.
inline constexpr int HotKeyHelp = 4097;
inline constexpr int HotKeyMinimise = 4098;

// The live view's frame and its turned copy, used by one camera's frame
// thread at a time; and whether the PowerShot camera offers a viewfinder.
extern snapdesk::imaging::C24BitMap viewfinderFrame;
extern snapdesk::imaging::C24BitMap viewfinderImage;
extern int viewfinderSupported;
// The viewfinder's digital-zoom factor: below 1 (0 at start, -1 after an
// optical zoom) the frames are not cropped. Guarded by previewLock.
extern double zoomRatio;

struct EnumeratedSetting;

// The main window of snapdesk: the tool bar, the live view and photo panels,
// the roster controls, and the state every command of the program shares.
// Created first of the forms; lives until the message loop ends. Its members
// are read and written by the other forms, as the program's shared state.
// User-interface thread only.
class TmainFrm : public QWidget
{
    Q_OBJECT

public:
    // stillCapture: the still-capture binding to use; null binds the library
    // of the program folder.
    TmainFrm(Services& services, Forms& forms, std::unique_ptr<CStillCap> stillCapture = nullptr);
    ~TmainFrm() override;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void WMHotKey(int id);
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton7Click();
    void ShowConfirmDialog(const QString& caption, const QString& text);
    void UpdatePhotoNavButtons();
    void ShowPhoto(const QString& path);

    // Finishing a cropped photo (TmainFrmPhotoFinish.cpp). FitJpegSize
    // re-encodes `shotFilePath` until its size lies in the window; false,
    // with the photo untouched, when it cannot. MakeTransparentCopy replaces
    // the background of a saved photo when the tools dialog asks for it,
    // keeping the photo as it was in "原始照片" and a PNG in "透明背景照片";
    // a failed step leaves the photo untouched and is returned (and logged).
    bool FitJpegSize(int fromKB, int toKB);
    platform::Status MakeTransparentCopy(const QString& photoPath);

    // Roster data source, field settings, browsing and search
    // (TmainFrmRoster.cpp).
    void ToolButton1Click();
    void ToolButton2Click();
    void Timer1Timer();
    void Timer2Timer();
    bool IsDataLinkFileWritten() const;
    void cbTableNameChange();
    void btnRefreshClick();
    platform::Status ConvertExcelToDbf(const QString& spreadsheetPath, const QString& dbfPath);
    void suiButton1Click();
    void ToolButton6Click();
    void ComboBox5Exit();
    void cbCanModyClick();
    void btnSaveClick();
    void cbImageStoreFieldChange();
    void DBEdit1Change();
    void ADOQuery1AfterScroll();
    void btnFirstClick();
    void btnPrevRecClick();
    void btnNextRecClick();
    void btnLastClick();
    void btnPrevClick();
    void btnNextClick();
    void suiEdit1KeyDown(int key);
    void suiButton7Click();
    void SearchRecords();
    common::transfer::TransferStatus SendTransferCommand(
        const QString& photoPath, const QString& cardType, const QString& key, const QString& command, QString& name);
    // The certificate type every transfer sends: the manual naming dialog's last one.
    QString cardTypeText() const;

    // Launchers of the sheet printer and the data-entry program, which take
    // the current record through the hand-over file (TmainFrmLaunchers.cpp).
    void btn1Click();
    void btn2Click();

    // Print data and photo statistics (TmainFrmDataSum.cpp). ToolButton3Click
    // shows the statistics dialog. BuildPrintData rebuilds XWCode of the
    // print workspace temp.mdb from the roster, flags the people without a
    // photo in the target folder, then previews the statistics report
    // (preview) or writes them to the text file at `path`; it tells the
    // operator by message boxes.
    void ToolButton3Click();
    void BuildPrintData(bool preview, const QString& path);
    // The print connection: the working copy temp.mdb of the program folder.
    // Start-up points it there (PointPrintWorkspace) without opening it;
    // RenewPrintWorkspace replaces the working copy by the template of
    // dispPic and opens it (each rebuild, each data link chosen);
    // OpenPrintCodeTable opens ADOTable4, the table XWCode, connecting first
    // when needed (a data link chosen, each table choice).
    void PointPrintWorkspace();
    platform::Status RenewPrintWorkspace();
    platform::Status OpenPrintCodeTable();
    platform::db::Connection ADOConnection2;
    QString printWorkspaceConnection;
    std::unique_ptr<platform::db::Query> ADOTable4;

    // Card printing (TmainFrmCardPrint.cpp): suiButton6Click shows the
    // card-print dialog; cardPrintTable is the roster table the card print
    // reads (for a converted spreadsheet the table the roster shows).
    void suiButton6Click();
    QString cardPrintTable() const;

    // The shot command (snapdesk/capture/TmainFrmShot.cpp): fetches and
    // crops a picture through the capture progress form, shows it, fits its
    // size and hands it to the naming road. KeepOriginal copies the uncropped
    // shot into `folder` (made when missing) as `name`.
    void btnShotClick();
    platform::Status KeepOriginal(const QString& folder, const QString& name);

    // The fingerprint and scanner buttons open forms this program does not
    // have; the hidden button suiButton5 does nothing.
    void btnFingerClick() {}
    void btnScanClick() {}
    void suiButton5Click() {}

    // Naming and saving a shot's photo, modifying and deleting the shown
    // photo, and the transfer re-sends (TmainFrmNaming.cpp). The roads take
    // the fitted photo at `shotFilePath`: suiButton3Click names it after the
    // current record's naming column, suiButton4Click automatically.
    // ManualNamingRoad asks for the name in the manual naming dialog; false
    // when it ends the shot (the dialog cancelled, the login refused, the
    // photo not saved), so the closing steps do not run. ShotClosingSteps
    // follows every road that did not end the shot. A name that is not a
    // plain file name GBK can hold, or a photo that cannot be written, is
    // reported and keeps the shot (but for a camera's own file in the photo
    // folder, which goes); the closing steps then do nothing. After a
    // declined save they write no record and start no move.
    void suiButton3Click();
    void suiButton4Click();
    bool ManualNamingRoad();
    void ShotClosingSteps();
    void btnModiPicClick();
    void btnDeletePicClick();
    void sbtnReCssClick();
    void sbtnReCssDelClick();
    void sbtnReCssModClick();
    // Appends a take-log row for a saved photo; nothing when either text is
    // empty. A failure is logged, never shown.
    void WriteTakeLog(const QString& photoName, const QString& loginName);
    // Moves to the next person once the delay after a saved photo has passed
    // (by field naming with the automatic move on); the card poll is held
    // until then.
    QTimer* autoMoveTimer;
    void autoMoveTimerTimer();
    // Drops a pending move: a shot started meanwhile belongs to the person
    // shown when it was started (its own closing steps move on again).
    void cancelPendingMove();
    void Timer3Timer() {}

    // Camera connection, camera chooser, EOS camera events and the webcam
    // preview (TmainFrmCamera.cpp).
    void btnStartClick();
    void OnShutterLinkPropertyEvent(WPARAM wParam, LPARAM lParam);
    void OnShutterLinkEvfEvent(WPARAM wParam, LPARAM lParam);
    bool InitWebcam();
    // The still-capture library's callbacks (any thread): a still picture
    // was written; one live frame (a whole BMP file in memory) to draw.
    static void OnWebcamSnapshot(int unused);
    static void OnWebcamFrame(const uint8_t* image, int unused);
    // Stores the rotation setting where the webcam's frames read it; called
    // whenever rotationText changes.
    void rotationTextChanged();
    // Blanks the live-view panel, so that the next frame (of a new size or
    // place after a turn) is drawn on an empty panel. Any thread.
    void invalidatePreview();
    LenscapApi lenscapApi;
    uint32_t cdsdkDeviceFlags = 0;

    // The PowerShot viewfinder, zoom, orientation and property lists
    // (TmainFrmPowerShot.cpp). suiButton2Click switches the viewfinder;
    // EndViewfinderThread ends the drawing thread and waits for it. The frame
    // and event callbacks run on the camera library's threads, with the main
    // window as context. SetZoom is called with previewLock held.
    void suiButton2Click();
    void EndViewfinderThread();
    static uint32_t OnViewfinderFrame(const void* frame, uint32_t size, uint32_t kind, uintptr_t context);
    static uint32_t OnCameraEvent(uint32_t event, const void* data, uint32_t dataSize, uintptr_t context);
    void tbZoomMouseUp();
    void LoadZoomRange();
    CdSdkStatus SetZoom(uint32_t position, double& ratio);
    void RefreshCameraProperties();
    void FillExposureCompList();
    void FillFlashModeList();
    void FillIsoList();
    void FillPhotoEffectList();
    void FillWhiteBalanceList();
    void FillMacroList();
    void FillExposureModeList();
    void FillApertureList();
    void FillShutterSpeedList();
    // Sends entry `index` of a setting's code list to the camera.
    void ApplyPropertySelection(capture::PowerShotSetting setting, int index);
    // Signalled by each new viewfinder picture and when the viewfinder stops;
    // made by its first start.
    std::unique_ptr<platform::sync::Event> frameReady;

    // Identity-card reading (TmainFrmIdCard.cpp).
    //
    // ReadIdCard reads the card on the reader into the nine texts: 0 read,
    // 2 no card read, 3 the port did not open. TmrIDTimer, each second while
    // a reader is present, searches the roster for the card's identity number.
    // probeIdReader asks the reader API for a reader and, with one found,
    // starts the poll, shows the hint and beeps; true when a reader answered.
    // stopIdReader ends the poll when card reading is switched off.
    int ReadIdCard(std::array<QString, 9>& fields);
    void TmrIDTimer();
    bool probeIdReader();
    void stopIdReader();

    // Holds the reader's poll for as long as it lives, so that no card moves
    // the current record while a shot, a naming dialog or a save runs (their
    // dialogs run message loops in which the poll timer would fire). Pauses
    // nest; the poll resumes when the last one ends and a reader is present.
    class IdPollPause
    {
    public:
        explicit IdPollPause(TmainFrm& main);
        IdPollPause(IdPollPause&& other) noexcept;
        IdPollPause(const IdPollPause&) = delete;
        IdPollPause& operator=(const IdPollPause&) = delete;
        IdPollPause& operator=(IdPollPause&&) = delete;
        ~IdPollPause();

    private:
        TmainFrm* m_main;
    };
    [[nodiscard]] IdPollPause pauseIdPoll() { return IdPollPause(*this); }

    // The window handle other threads and libraries send messages to.
    HWND Handle() const;

    // Tool bar.
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton6;
    QToolButton* btn1;
    QToolButton* btn2;
    QToolButton* ToolButton3;
    QToolButton* ToolButton4;
    QToolButton* ToolButton7;
    QToolButton* ToolButton5;

    // Camera and photo.
    QPushButton* btnStart;
    // The connect button's glyphs: connected and not connected.
    QLabel* imgWork = nullptr;
    QLabel* imgUnlink = nullptr;
    QPushButton* btnShot;
    QSlider* tbZoom;
    QPushButton* btnModiPic;
    QPushButton* btnDeletePic;
    QPushButton* suiButton6;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnFinger;
    QPushButton* btnScan;
    platform::winmsg::SurfaceWidget* Panel4;
    QWidget* Panel5;
    QLabel* Image1;
    QLabel* lbPicName;
    QLabel* lbNameStyle;

    // Roster.
    QPushButton* btnFirst;
    QPushButton* btnPrevRec;
    QPushButton* btnNextRec;
    QPushButton* btnLast;
    QPushButton* btnRefresh;
    QCheckBox* cbCanMody;
    QPushButton* btnSave;
    QTableView* DBGrid1;
    // A blank sheet over the roster grid while no roster query is open.
    QPlainTextEdit* memo;
    QLabel* Label11;
    QComboBox* cbTableName;
    QLabel* Label7;
    QComboBox* ComboBox5;
    QLabel* Label8;
    QComboBox* ComboBox6;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QLabel* Label4;
    QComboBox* ComboBox2;
    QLabel* Label5;
    QComboBox* ComboBox3;
    QLabel* Label15;
    QComboBox* ComboBox4;
    QLabel* Label6;
    QComboBox* cbSelect;
    QLabel* Label10;
    QComboBox* cbImageStoreField;
    QPushButton* suiButton1;
    QLabel* Label9;
    QLineEdit* suiEdit1;
    QPushButton* suiButton7;
    QPushButton* sbtnReCss;
    QPushButton* sbtnReCssDel;
    QPushButton* sbtnReCssMod;
    QLabel* lblCode;
    QLabel* lblName;
    QLabel* lblSex;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* LblCSSinfo;
    QLabel* LblShowID;
    std::array<QLabel*, 6> identityLabels; // Label16 to Label21
    QLabel* lblState;

    // Hidden controls.
    QPlainTextEdit* inimemo;
    QLineEdit* DBEdit1;
    QComboBox* cbExposure2;
    QComboBox* cbFlash2;
    QComboBox* cbISO2;
    QComboBox* cbPhoto2;
    QComboBox* cbAv2;
    QComboBox* cbTv2;
    QComboBox* cbWb2;
    QComboBox* cbWj2;
    QComboBox* cbExmode2;
    QPushButton* suiButton2;
    QPushButton* suiButton3;
    QPushButton* suiButton4;
    QPushButton* suiButton5;

    // Timers: reader poll, data-link follow-ups, auto move.
    QTimer* TmrID;
    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* Timer3;

    // Shared state, in construction order.
    QString exeDir;
    CFileEnum photoList;
    QString dataFilePath;
    std::unique_ptr<CStillCap> stillCap;
    QString exeDirNoSlash;
    QString cropPresetName;
    std::array<std::map<int, uint32_t>, 9> propertyMaps;
    QString lastTransferPhoto;
    std::array<QString, 9> idCardFields;
    QString manualNameDefault;

    common::settings::HeadCropSettings HeadCropSettings{};
    common::settings::PhotoOptimizeRecord PhotoOptimizeSettings{};
    int rosterFromDataLink = 0;
    int loadAllData = 1;
    int simpleMode = 0;
    int cameraKind = 0;
    int powerShotChosen = 0;
    int rosterFromExcel = 0;
    std::unique_ptr<platform::sync::Event> captureEvent;
    CdSdkHandle cdsdkCamera = 0;
    std::atomic<int> viewfinderOn{0};
    uint32_t zoomMax = 0;
    int idReaderPort = 0;
    int foundOnServer = 0;
    HWND previewDC = nullptr;
    int loggedIn = 0;
    int limitPhotoSize = 0;
    int fromSizeKB = 0;
    int toSizeKB = 0;
    ShutterLinkApi shutterLinkApi;

    // The roster: its connections and datasets, the grid's model, the file
    // type of a data-file roster ("dbf", "mdb", "accdb", "gdb", "xls"; empty
    // for a data link), the transfer client, and the roster labels.
    RosterSource roster;
    platform::db::QueryModel* rosterModel = nullptr;
    QString rosterFileType;
    TransferClient transferClient;
    QLabel* lblCount = nullptr;
    QLabel* lbRead = nullptr;
    QLabel* lblCon = nullptr;
    QLabel* lbRecIndex = nullptr;

    // The rotation setting and its angle, shared by the live view and shots.
    QString rotationText;
    std::atomic<int> viewAngle{0};

    // Guards the PowerShot viewfinder's frame images; made by FormCreate and
    // ended by FormClose when no camera is connected.
    std::optional<std::mutex> previewLock;

    // Head-region lists, kept for the window's life; nothing fills them yet.
    snapdesk::imaging::CHeadRegion headRegion;

    // The picture of the current shot, rewritten in place by FitJpegSize;
    // and the presses of the shot button in this run.
    QString shotFilePath;
    int shotCount = 0;

    // The image conversion library as the photo editor binds it for the main
    // window when it is created; FitJpegSize binds it itself when nothing has.
    snapdesk::imaging::JpgVSbmpBinding jpgVSbmp;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // False when the login it asks for was refused.
    bool readFeatureSwitches();
    void enterSimpleMode();
    void readPhotoOptimizeSettings();
    void connectHandlers();
    void startCdSdk();
    void deleteTemporaries();
    void applyNamingMode();

    // Hands the current record over and starts a program of the folder.
    void launchWithCurrentRecord(QStringView program);

    // Roster helpers (TmainFrmRoster.cpp).
    void buildRosterControls();
    void connectRosterHandlers();
    void showRosterMessage(const QString& text);
    void reportRosterError(const platform::Error& error);
    QList<QComboBox*> columnBoxes() const;
    void clearColumnBoxes(const QList<QComboBox*>& boxes, bool clearTexts);
    void enableColumnBoxes(bool withAuxiliary3AndSearch);
    void fillColumnBoxes(const QList<QComboBox*>& boxes, const QStringList& names);
    void setGridEditing(bool on);
    void openRosterQuery(const QString& table);
    void rosterMoved();
    void bindDBEdit1(const QString& field);
    void displayPhotoAtListWidth(const QString& path);
    void displayPhotoAt336(const QString& path);
    void stepPhoto(std::optional<QString> path);
    void deleteShotOriginal();
    void showImageColumnForDataLink();
    void dropRejectedHeaders(bool auxiliary3Too);
    void clearRosterLabels();
    bool listRosterFields(const QString& table, bool auxiliary3Too, const QString& openFailure);
    QString rosterTable() const;
    QString targetFolder() const;
    platform::Status copyPrivately(const QString& from, const QString& to);

    // The tools dialog's JPEG quality: its text (untrimmed) as a whole
    // number, 100 when it is none (TmainFrmPhotoFinish.cpp).
    int jpegQualitySetting() const;

    // Shot helpers (TmainFrmShot.cpp).
    bool shotPreconditionsHold();
    bool displayShot();

    // Camera helpers (TmainFrmCamera.cpp).
    void connectCamera();
    void disconnectCamera();
    void connectPowerShot(const CdSdkSourceRecord& source);
    void cameraSdkFailed(CdSdkStatus status);
    // Ends the PowerShot viewfinder and closes the source, every step run
    // whatever an earlier one returned; the first failure's status, else 0.
    CdSdkStatus closePowerShot();
    // The program's end: every camera closed, the button back to connecting.
    void closeCameras();
    void settleEosCamera();
    void startLiveView(bool usbCamera);
    void readRotationSetting();
    void applyCameraSettingsFile(bool eos);
    void selectAngle();
    void buildCameraGlyphs();
    // True when the photo folder takes the shot's files (for a PowerShot
    // camera also within the length its transfer holds); else the operator
    // is told why and nothing is shot.
    bool photoFolderReady();
    // Ends every zoom gesture of the operator (drag, click, wheel, keys) in
    // one tbZoomMouseUp.
    void wireZoomSlider();
    void showConnected(bool withZoom);
    void showDisconnected();

    // PowerShot helpers (TmainFrmPowerShot.cpp).
    bool StartViewfinder();
    bool StopViewfinder();
    void ViewfinderThread();
    void fillEnumerated(const EnumeratedSetting& calls, QComboBox* dialog, QComboBox* codes, QLabel* label);
    void fillFromProperty(capture::PowerShotSetting setting, uint32_t property, QComboBox* dialog, QComboBox* codes);
    QComboBox* codeList(capture::PowerShotSetting setting) const;
    // The EOS camera's value texts as last reported, for the lists that come
    // after their values.
    std::array<std::optional<QString>, 9> m_eosValueTexts;
    std::thread m_viewfinderThread;
    // The angle the rotation setting fixes, or -1 when it follows the camera;
    // read by the camera's event callback.
    std::atomic<int> m_fixedViewAngle{-1};

    // Naming helpers (TmainFrmNaming.cpp).
    enum class NamingOutcome
    {
        Saved,     // the photo is in the target folder
        Cancelled, // the operator declined; the photo shown before is back
        Refused,   // a refused name or a failed step was reported; the shot stays
    };
    void byFieldRoad();
    void byFieldManyRoad();
    std::optional<QByteArray> loadShot();
    bool overwriteDeclined(const QString& path);
    bool loginDeclined();
    void cancelShot();
    QString rosterKey() const;
    bool saveNamedShot(const QByteArray& bytes, const QString& name, bool askOverwrite);
    bool storeShot(const QByteArray& bytes, const QString& name);
    void finishStoredShot(const QString& name);
    void refuseShot(const QString& text);
    void uploadPhoto(const QString& path);
    void showTransferOutcome(QStringView action, common::transfer::TransferStatus status, const QString& name);
    void resend(QPushButton* button, const QString& command, QStringView action);
    platform::db::Query* recordNamedBy(const QString& key);
    bool storeImageColumn(const QStringList& keys, const QString& photoPath, const QString& failure);
    void writeLastPhotoRecord();

    NamingOutcome m_namingOutcome = NamingOutcome::Saved;
    // The naming-column value that named the last saved photo, by field.
    std::optional<QString> m_namedKey;
    std::optional<IdPollPause> m_autoMovePause;

    QString m_dbEdit1Field;
    bool m_dataLinkDialogOpen = false;

    // Identity-card reading: pauses of the poll now in force.
    int m_idPollPauses = 0;

    Services& m_services;
    Forms& m_forms;
    platform::winmsg::QtMessageTarget* m_messageTarget = nullptr;
    platform::ui::AppShortcuts* m_hotKeys = nullptr;
    bool m_shown = false;
};

} // namespace snapdesk
