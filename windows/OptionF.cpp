// The device settings dialog.
#include "windows/OptionF.h"

#include "base/Cp932.h"
#include "base/Helpers.h"
#include "engine/CapacityBytes.h"
#include "services/PathHelpers.h"
#include "services/Services.h"
#include "settings/Options.h"
#include "windows/Capacity.h"
#include "windows/Controls.h"
#include "windows/FolderDrop.h"
#include "windows/PathBox.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <optional>

namespace tl {

namespace {

QString EnterNameText() {
    return QCoreApplication::translate("OptionF", "設定の名前を入力してください。");
}
QString ConnectDeviceText() {
    return QCoreApplication::translate("OptionF", "デバイスを接続してください。");
}
QString InsertMediaText() {
    return QCoreApplication::translate("OptionF",
                                       "ディスク、もしくはメモリーカードを挿入してください。");
}
QString CreateFolderText() {
    return QCoreApplication::translate("OptionF", "フォルダがありません。作成してよろしいですか？");
}
QString CloseWithOkText() {
    return QCoreApplication::translate("OptionF", "OKから閉じてください");
}
QString BadCapacityText() {
    return QCoreApplication::translate(
        "OptionF", "転送する容量には 0 から 2147483647 までの数値を入力してください。");
}

// The size of the whole volume that holds `dest`, when the system tells it.
std::optional<int64_t> DeviceTotalBytes(Services& services, const std::u16string& dest) {
    const std::optional<std::u16string> native = services.NativePathText(dest);
    if (!native)
        return std::nullopt;
    const QStorageInfo volume(Q(*native));
    if (!volume.isValid() || volume.bytesTotal() <= 0)
        return std::nullopt;
    return volume.bytesTotal();
}

QLineEdit* AddBox(QWidget* parent, const char* name, const QString& text, QRect twips) {
    auto* box = AddControl<QLineEdit>(parent, name, twips);
    box->setText(text);
    return box;
}

} // namespace

OptionF::OptionF(WindowFlow& flow) : m_flow(flow) {
    setObjectName(QStringLiteral("OptionF"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("OptionF", "デバイスの設定"));
    setWindowIcon(ProgramIcon());
    MakeFixedDialog(this, TwipsSize(6270, 3825));
    UseDialogFont(this);

    AddLabel(this, "Label1", QCoreApplication::translate("OptionF", "設定の名前"),
             QRect(120, 240, 5535, 255));
    m_nameT = AddBox(this, "NameT", QStringLiteral("Text1"), QRect(840, 480, 4815, 270));
    auto* dropLabel = AddLabel(
        this, "Label2",
        QCoreApplication::translate(
            "OptionF", "転送先（下のボックスに直接入力、もしくは「ここ」にフォルダをドロップ）"),
        QRect(120, 1080, 5535, 255));
    m_toT = AddBox(this, "ToT", QStringLiteral("Text1"), QRect(840, 1320, 4815, 270));
    auto* shell = AddControl<QPushButton>(this, "Command1", QRect(4440, 1560, 1215, 375));
    shell->setText(QCoreApplication::translate("OptionF", "シェルの起動"));
    m_eSeekC = AddControl<QCheckBox>(this, "ESeekC", QRect(840, 1680, 2655, 255));
    m_eSeekC->setText(QCoreApplication::translate("OptionF", "パスの再検索を有効にする"));
    AddLabel(this, "Label3",
             QCoreApplication::translate("OptionF",
                                         "転送を許可する拡張子（例：.mp3;.wmp 最大10種類まで）"),
             QRect(120, 2160, 5535, 255));
    m_eFilterT = AddBox(this, "EFilterT", QStringLiteral("Text3"), QRect(840, 2400, 4815, 270));
    // The profile's option from the options file, in the free room beside the capacity's caption.
    m_extCaseC = AddControl<QCheckBox>(this, "ExtCaseC", QRect(2280, 2880, 3375, 255));
    m_extCaseC->setText(
        QCoreApplication::translate("OptionF", "拡張子の大文字と小文字を区別しない"));
    AddLabel(this, "Label4", QCoreApplication::translate("OptionF", "転送する容量"),
             QRect(120, 2880, 2055, 255));
    m_maxVT = AddBox(this, "MaxVT", QStringLiteral("Text4"), QRect(840, 3120, 1095, 270));
    AddLabel(this, "Label5", QStringLiteral("MB"), QRect(2040, 3240, 495, 255));
    m_cancel = AddControl<QPushButton>(this, "Command4", QRect(3240, 3240, 1335, 375));
    m_cancel->setText(QCoreApplication::translate("OptionF", "キャンセル"));
    auto* ok = AddControl<QPushButton>(this, "Command3", QRect(4800, 3240, 1215, 375));
    ok->setText(QStringLiteral("OK"));
    FitCaptions(this);

    // A folder dropped on the box itself counts like one dropped on the label above it.
    auto* drop = new FolderDrop(m_flow.Platform(), m_toT);
    drop->Watch(dropLabel);
    drop->Watch(m_toT);
    KeepLetterForm(m_flow.Platform(), m_toT);
    // The folder dialog and the drives beside the shell button, without moving a control.
    AddPathMenu(m_flow, this, m_toT, true);

    connect(ok, &QPushButton::clicked, this, &OptionF::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &OptionF::onCancel);
    connect(shell, &QPushButton::clicked, this, [this] {
        if (const Status s = m_flow.Platform().OpenExplorer(); !s)
            m_flow.Tell(this, ExplorerFailureText(s.error()));
    });
    load();
}

void OptionF::load() {
    const SetParState& state = m_flow.State();
    m_openFlag = 1;
    m_cancel->setEnabled(state.EditMode != EditFirstRun);
    const DeviceProfile& p = state.Devices(state.SelectedIndex);
    m_nameT->setText(Q(p.Name));
    m_toT->setText(Q(p.DestPath));
    m_eFilterT->setText(Q(p.Extensions));
    m_maxVT->setText(Q(NumText(p.CapacityMB)));
    m_eSeekC->setChecked(p.ReSearch != 0);
    m_extCaseC->setChecked(m_flow.OptionsOf(state.SelectedIndex).extensionsAnyCase);
}

void OptionF::onOk() {
    SetParState& state = m_flow.State();
    Services& services = m_flow.Platform();
    // A native path that was typed and not yet left counts in its letter form.
    m_toT->setText(LetterForm(services, m_toT->text()));
    const std::u16string name = U(m_nameT->text());
    const std::u16string dest = U(m_toT->text());
    const std::u16string extensions = U(m_eFilterT->text());

    if (name.empty()) {
        m_flow.Tell(this, EnterNameText());
        return;
    }
    // Everything the files could not hold is refused before a drive is asked or a folder is
    // made. The destination's exact text is kept in the options file where the settings file
    // holds it only as code page 932 can.
    const struct {
        const std::u16string& text;
        const char* field;
        std::u16string refused;
    } stored[] = {{name, QT_TRANSLATE_NOOP("OptionF", "設定の名前"), FirstUnrepresentable(name)},
                  {dest, QT_TRANSLATE_NOOP("OptionF", "転送先"), UnkeepablePathCharacter(dest)},
                  {extensions, QT_TRANSLATE_NOOP("OptionF", "転送を許可する拡張子"),
                   FirstUnrepresentable(extensions)}};
    for (const auto& s : stored) {
        if (!s.refused.empty()) {
            m_flow.Tell(this,
                        UnstorableText(QCoreApplication::translate("OptionF", s.field), s.refused));
            return;
        }
    }
    const std::optional<int32_t> capacity = ReadCapacity(m_maxVT->text());
    if (!capacity) {
        m_flow.Tell(this, BadCapacityText());
        return;
    }

    const char16_t letter = dest.empty() ? u'\0' : dest.front();
    if (dest.empty() || !services.DriveExists(letter)) {
        m_flow.Tell(this, ConnectDeviceText());
        return;
    }
    if (!services.IsReady(letter)) {
        m_flow.Tell(this, InsertMediaText());
        return;
    }
    const int16_t kind = services.DriveType(letter);
    if (!services.EntryExists(dest, true)) {
        if (!m_flow.Confirm(this, m_toT->text() + QStringLiteral("\r\n") + CreateFolderText()))
            return;
        if (const Status made = MakePath(services, dest); !made) {
            m_flow.Tell(this, MakeFolderFailureText(made.error()));
            return;
        }
    }

    // More than the whole device is allowed (a run fills what is free) but said, as a typing
    // slip of a digit is the likelier reason.
    if (const std::optional<int64_t> total = DeviceTotalBytes(services, dest);
        total && CapacityBytes(*capacity) > *total)
        m_flow.Tell(this, CapacityAboveDeviceText(*capacity, *total));

    DeviceProfile& p = state.Devices(state.SelectedIndex);
    if (p.DestPath != dest) {
        // Another destination is the device that is there now: a search on other letters
        // takes that volume only, never one remembered for the old destination.
        auto volume = services.VolumeIdentity(letter);
        m_flow.OptionsOf(state.SelectedIndex).volume = volume ? volume.value() : std::u16string();
    }
    p.Name = name;
    p.DriveKind = kind;
    p.DestPath = dest;
    p.DestSubPath = WithoutDrivePart(dest);
    p.Extensions = extensions;
    p.CapacityMB = *capacity;
    p.ReSearch = m_eSeekC->isChecked() ? 1 : 0;
    m_flow.OptionsOf(state.SelectedIndex).extensionsAnyCase = m_extCaseC->isChecked();
    // A file that cannot be written is reported; the profile stays stored in memory.
    m_flow.Save(this);
    state.EditMode = EditNormal;
    m_openFlag = 0;
    close();
    m_flow.Show(WindowKind::Settings);
}

void OptionF::dropAddition() {
    SetParState& state = m_flow.State();
    if (state.EditMode == EditAdding) {
        const int added = state.Header.DeviceCount;
        // The added profile goes with its options.
        state.SetDeviceCount(static_cast<int16_t>(added - 1));
    }
    state.EditMode = EditNormal;
    m_openFlag = 0;
}

void OptionF::onCancel() {
    dropAddition();
    close();
    m_flow.Show(WindowKind::Settings);
}

void OptionF::closeEvent(QCloseEvent* event) {
    if (m_flow.State().EditMode == EditFirstRun) {
        m_flow.Tell(this, CloseWithOkText());
        event->ignore();
        return;
    }
    event->accept();
    if (m_openFlag == 1) {
        // The close box or the system: the same as Cancel.
        dropAddition();
        m_flow.Show(WindowKind::Settings);
    }
    m_flow.WindowClosed();
}

} // namespace tl
