// The settings window.
#include "windows/MainOptionF.h"

#include "base/Helpers.h"
#include "services/Services.h"
#include "windows/Controls.h"
#include "windows/ElidedLabel.h"
#include "windows/ExtraOptionF.h"
#include "windows/Placement.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <limits>

namespace tl {

namespace {

QString SelectItemText() {
    return QCoreApplication::translate("MainOptionF", "項目を選択してください");
}
QString OnlyOneText() {
    return QCoreApplication::translate("MainOptionF",
                                       "設定が一つしか無いため削除することはできません");
}
QString ConfirmDeleteText() {
    return QCoreApplication::translate("MainOptionF", "選択した設定を削除してもよろしいですか？");
}
QString CloseDeviceFirstText() {
    return QCoreApplication::translate("MainOptionF",
                                       "デバイスの設定を閉じてから、もう一度操作してください。");
}
QString TooManyText() {
    return QCoreApplication::translate("MainOptionF",
                                       "これ以上デバイスの設定を追加することはできません。");
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect twips) {
    auto* button = AddControl<QPushButton>(parent, name, twips);
    button->setText(text);
    return button;
}

} // namespace

MainOptionF::MainOptionF(WindowFlow& flow) : m_flow(flow) {
    setObjectName(QStringLiteral("MainOptionF"));
    // An accepted close deletes the window, but Qt defers this until control is back in the event
    // loop. The handlers below rely on it: they call close() and then still use m_flow.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("MainOptionF", "Tumbleloadの設定"));
    setWindowIcon(ProgramIcon());
    MakeFixedDialog(this, TwipsSize(6210, 6210));
    UseDialogFont(this);
    // A fixed place on the screen for the client area.
    setGeometry(QRect(QPoint(Px(2760), Px(3750)), TwipsSize(6210, 6210)));

    AddLabel(this, "Label5",
             QCoreApplication::translate("MainOptionF", "ライブラリの場所（転送元）"),
             QRect(120, 240, 2055, 255));
    m_fromFL = AddControl<ElidedLabel>(this, "FromFL", QRect(240, 600, 4455, 255));
    // A placeholder, as are the texts of the detail labels below; load() replaces them before the
    // constructor returns.
    m_fromFL->setText(QStringLiteral("Label9"));
    auto* change = AddButton(this, "Command5", QCoreApplication::translate("MainOptionF", "変更"),
                             QRect(4920, 480, 1215, 375));
    AddLabel(this, "Label1",
             QCoreApplication::translate("MainOptionF", "現在登録されているデバイス"),
             QRect(120, 1080, 3630, 195));
    m_settingsL = AddControl<QListWidget>(this, "SettingsL", QRect(165, 1350, 4290, 1860));
    m_settingsL->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* edit =
        AddButton(this, "Command1", QCoreApplication::translate("MainOptionF", "設定を変更する"),
                  QRect(4560, 1335, 1515, 435));
    auto* add =
        AddButton(this, "Command3", QCoreApplication::translate("MainOptionF", "設定を追加する"),
                  QRect(4560, 1920, 1515, 435));
    auto* remove =
        AddButton(this, "Command2", QCoreApplication::translate("MainOptionF", "削除する"),
                  QRect(4560, 2760, 1515, 435));

    // The indexed group DeviceL(0) to DeviceL(5) is named DeviceL0 to DeviceL5.
    struct Line {
        // Holds the untranslated literal: QT_TRANSLATE_NOOP only marks it for the translation
        // tools, and the loop below translates it. Both must name the same context, or the lookup
        // misses and the source text is shown.
        const char* caption;
        const char* captionName;
        QRect captionBox;
        QRect detailBox;
    };
    // The order of the rows is a contract with showDetails, which writes the labels by index: 0
    // name, 1 kind, 2 destination, 3 extensions, 4 capacity, 5 path search. Row 3 has the long
    // caption, so its detail box sits on a line of its own, at 4680 under the caption's 4440; the
    // others share their caption's line.
    const Line lines[6] = {
        {QT_TRANSLATE_NOOP("MainOptionF", "デバイス名"),
         "Label2",
         {240, 3360, 1215, 255},
         {1680, 3360, 2880, 255}},
        {QT_TRANSLATE_NOOP("MainOptionF", "種類"),
         "Label4",
         {240, 3720, 1215, 255},
         {1680, 3720, 2775, 255}},
        {QT_TRANSLATE_NOOP("MainOptionF", "転送先"),
         "Label6",
         {240, 4080, 1215, 255},
         {1680, 4080, 2775, 255}},
        {QT_TRANSLATE_NOOP("MainOptionF", "転送を許可する拡張子"),
         "Label7",
         {240, 4440, 1935, 255},
         {1680, 4680, 2850, 255}},
        {QT_TRANSLATE_NOOP("MainOptionF", "転送する容量"),
         "Label8",
         {240, 5040, 1215, 255},
         {1680, 5040, 2775, 255}},
        {QT_TRANSLATE_NOOP("MainOptionF", "パスの再検索"),
         "Label3",
         {240, 5400, 1215, 255},
         {1680, 5400, 2775, 255}},
    };
    for (int i = 0; i < 6; ++i) {
        AddLabel(this, lines[i].captionName,
                 QCoreApplication::translate("MainOptionF", lines[i].caption), lines[i].captionBox);
        // Kept in a variable so that the buffer behind constData() lives through the call below.
        const QByteArray name = "DeviceL" + QByteArray::number(i);
        m_deviceL[i] = AddControl<ElidedLabel>(this, name.constData(), lines[i].detailBox);
        m_deviceL[i]->setText(QStringLiteral("Label3"));
    }
    auto* back = AddButton(this, "Command4", QCoreApplication::translate("MainOptionF", "戻る"),
                           QRect(4680, 5400, 1335, 495));
    FitCaptions(this);

    // The options beside the settings file, from a right-click menu: the window keeps its
    // designed controls.
    auto* extra = new QAction(QCoreApplication::translate("MainOptionF", "追加の設定..."), this);
    extra->setObjectName(QStringLiteral("ExtraAction"));
    addAction(extra);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(extra, &QAction::triggered, this, &MainOptionF::onExtra);

    connect(m_settingsL, &QListWidget::itemSelectionChanged, this, &MainOptionF::onListSelection);
    connect(edit, &QPushButton::clicked, this, &MainOptionF::onChange);
    connect(remove, &QPushButton::clicked, this, &MainOptionF::onDelete);
    connect(add, &QPushButton::clicked, this, &MainOptionF::onAdd);
    connect(back, &QPushButton::clicked, this, &QWidget::close);
    connect(change, &QPushButton::clicked, this, &MainOptionF::onLibrary);
    // Comes last because it writes to labels and a list that must exist by then.
    load();
}

// Shows profile 1 without selecting its row, so the change and delete buttons still ask for a
// selection at first. At least one profile must exist; onDelete keeps to that by refusing to
// remove the last one.
void MainOptionF::load() {
    m_fromFL->setText(Q(m_flow.State().Header.LibraryPath));
    fillList();
    showDetails(1);
}

// Profiles count from 1 and rows from 0, so profile p lands in row p - 1, and the handlers add 1
// to get back. Rebuilding the list also drops the selection.
void MainOptionF::fillList() {
    const SetParState& state = m_flow.State();
    m_settingsL->clear();
    for (int p = 1; p <= state.Header.DeviceCount; ++p)
        m_settingsL->addItem(Q(state.Devices(p).Name));
}

// Reads the profile from the shared state at each call, so p must lie between 1 and DeviceCount at
// that moment.
void MainOptionF::showDetails(int p, bool kindAsCode) {
    const DeviceProfile& profile = m_flow.State().Devices(p);
    m_deviceL[0]->setText(Q(profile.Name));
    m_deviceL[1]->setText(kindAsCode ? QString::number(profile.DriveKind)
                                     : DriveKindName(profile.DriveKind));
    m_deviceL[2]->setText(Q(profile.DestPath));
    m_deviceL[3]->setText(Q(profile.Extensions));
    m_deviceL[4]->setText(Q(NumText(profile.CapacityMB)));
    m_deviceL[5]->setText(profile.ReSearch != 0
                              ? QCoreApplication::translate("MainOptionF", "有効")
                              : QCoreApplication::translate("MainOptionF", "無効"));
}

// Returns the row counted from 0, or -1 when nothing is selected. It asks for the selected items
// and not the current row, as a list can have a current row that isn't selected.
int MainOptionF::selectedRow() const {
    const QList<QListWidgetItem*> selected = m_settingsL->selectedItems();
    return selected.isEmpty() ? -1 : m_settingsL->row(selected.first());
}

// A check with an effect: when the dialog is open it tells the user, shows that dialog and returns
// true, and the caller must then return without touching the state.
bool MainOptionF::deviceDialogOpen() {
    if (!m_flow.IsOpen(WindowKind::Device))
        return false;
    m_flow.Tell(this, CloseDeviceFirstText());
    m_flow.Show(WindowKind::Device);
    return true;
}

// An emptied selection also raises this signal; the details then stay as they are.
void MainOptionF::onListSelection() {
    const int row = selectedRow();
    if (row >= 0)
        showDetails(row + 1);
}

void MainOptionF::onChange() {
    const int row = selectedRow();
    if (row < 0) {
        m_flow.Tell(this, SelectItemText());
        return;
    }
    if (deviceDialogOpen())
        return;
    // Must be set before the device window is shown, since OptionF loads the profile at
    // SelectedIndex while it is constructed. The cast fits, as row + 1 is at most DeviceCount,
    // itself an int16_t.
    m_flow.State().SelectedIndex = static_cast<int16_t>(row + 1);
    close();
    m_flow.Show(WindowKind::Device);
}

void MainOptionF::onDelete() {
    SetParState& state = m_flow.State();
    const int row = selectedRow();
    if (row < 0) {
        m_flow.Tell(this, SelectItemText());
        return;
    }
    // load() and the refresh below read profile 1, so the list may not become empty.
    if (state.Header.DeviceCount == 1) {
        m_flow.Tell(this, OnlyOneText());
        return;
    }
    if (deviceDialogOpen())
        return;
    if (!m_flow.Confirm(this, ConfirmDeleteText()))
        return;
    // The profiles after the deleted one move up by one and keep their order, each with its
    // options; those are read first, while the list is still the one that the options file
    // follows.
    m_flow.Options();
    state.Devices.erase(row + 1);
    // Has to follow the erase and precede fillList, which loops up to DeviceCount. With three
    // profiles and row 1 selected, profile 2 is erased, the count becomes 2 and the old profile 3
    // is now profile 2 in row 1.
    state.Header.DeviceCount = static_cast<int16_t>(state.Devices.size());
    fillList();
    showDetails(1, true);
}

void MainOptionF::onAdd() {
    SetParState& state = m_flow.State();
    if (deviceDialogOpen())
        return;
    // At 32767 the count has no room in its int16_t for one more.
    if (state.Header.DeviceCount == std::numeric_limits<int16_t>::max()) {
        m_flow.Tell(this, TooManyText());
        return;
    }
    int16_t count = state.Header.DeviceCount;
    Increment(count);
    // The options are read while the list is still the one that the options file follows; the
    // new profile has the default options.
    m_flow.Options();
    state.SetDeviceCount(count);
    state.Devices(count) = DefaultProfile(m_flow.Platform().AppFolder());
    // The profile is already in the list when the dialog opens; this mode makes OptionF take it
    // off again on Cancel. From three profiles the count goes to 4, SelectedIndex is 4, and a
    // cancel brings the count back to 3.
    state.EditMode = EditAdding;
    state.SelectedIndex = count;
    close();
    m_flow.Show(WindowKind::Device);
}

void MainOptionF::onExtra() {
    if (deviceDialogOpen())
        return;
    const int row = selectedRow();
    // Without a selection the options of profile 1 are edited.
    auto* dialog = new ExtraOptionF(m_flow, row < 0 ? 1 : row + 1, this);
    // Returns at once, with the dialog shown and modal to this window, so the placement below
    // works on a visible dialog.
    dialog->open();
    KeepInsideScreen(dialog);
}

void MainOptionF::onLibrary() {
    close();
    m_flow.Show(WindowKind::Library);
}

// close() delivers this event before it returns. In onChange, onAdd and onLibrary the main window
// is therefore shown first, and the window they ask for comes after it.
void MainOptionF::closeEvent(QCloseEvent* event) {
    event->accept();
    // Every way out of the settings window passes the main window.
    m_flow.Show(WindowKind::Main);
    m_flow.WindowClosed();
}

} // namespace tl
