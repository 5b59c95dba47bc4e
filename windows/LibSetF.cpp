// The library folder dialog.
#include "windows/LibSetF.h"

#include "base/Cp932.h"
#include "services/Services.h"
#include "settings/Options.h"
#include "windows/Controls.h"
#include "windows/FolderDrop.h"
#include "windows/PathBox.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tl {

namespace {

QString InvalidFolderText() {
    return QCoreApplication::translate("LibSetF", "無効なフォルダです。");
}

} // namespace

LibSetF::LibSetF(WindowFlow& flow) : m_flow(flow) {
    setObjectName(QStringLiteral("LibSetF"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("LibSetF", "ライブラリの設定"));
    setWindowIcon(ProgramIcon());
    // An ordinary resizable window; the controls keep their places when it is resized.
    resize(TwipsSize(6315, 2370));
    UseDialogFont(this);

    AddLabel(this, "Label1", QCoreApplication::translate("LibSetF", "ライブラリの場所（転送元）"),
             QRect(240, 240, 3495, 255));
    auto* dropLabel =
        AddLabel(this, "Label5",
                 QCoreApplication::translate(
                     "LibSetF", "（下のボックスに直接入力、もしくは「ここ」にフォルダをドロップ）"),
                 QRect(360, 600, 5175, 255));
    m_fromFT = AddControl<QLineEdit>(this, "FromFT", QRect(840, 960, 4815, 270));
    m_fromFT->setText(QStringLiteral("Text1"));
    auto* shell = AddControl<QPushButton>(this, "Command5", QRect(4440, 1200, 1215, 375));
    shell->setText(QCoreApplication::translate("LibSetF", "シェルの起動"));
    auto* ok = AddControl<QPushButton>(this, "Command1", QRect(4920, 1800, 1215, 375));
    ok->setText(QStringLiteral("OK"));
    FitCaptions(this);

    // A folder dropped on the box itself counts like one dropped on the label above it.
    auto* drop = new FolderDrop(m_flow.Platform(), m_fromFT);
    drop->Watch(dropLabel);
    drop->Watch(m_fromFT);
    KeepLetterForm(m_flow.Platform(), m_fromFT);
    // The folder dialog beside the shell button, without moving a control.
    AddPathMenu(m_flow, this, m_fromFT, false);

    connect(ok, &QPushButton::clicked, this, &LibSetF::onOk);
    connect(shell, &QPushButton::clicked, this, [this] {
        if (const Status s = m_flow.Platform().OpenExplorer(); !s)
            m_flow.Tell(this, ExplorerFailureText(s.error()));
    });

    m_openFlag = 1;
    m_fromFT->setText(Q(m_flow.State().Header.LibraryPath));
}

bool LibSetF::acceptable() {
    // A native path that was typed and not yet left counts in its letter form.
    m_fromFT->setText(LetterForm(m_flow.Platform(), m_fromFT->text()));
    const std::u16string path = U(m_fromFT->text());
    // An empty path names no folder, whatever the platform says of it.
    if (path.empty() || !m_flow.Platform().EntryExists(path, true)) {
        m_flow.Tell(this, InvalidFolderText());
        return false;
    }
    // The settings file holds the path as code page 932 can, the options file its exact text.
    if (const std::u16string refused = UnkeepablePathCharacter(path); !refused.empty()) {
        m_flow.Tell(this, UnstorableText(QCoreApplication::translate("LibSetF", "ライブラリの場所"),
                                         refused));
        return false;
    }
    return true;
}

void LibSetF::showNext() {
    m_flow.Show(m_flow.State().EditMode == EditFirstRun ? WindowKind::Device
                                                        : WindowKind::Settings);
}

void LibSetF::onOk() {
    if (!acceptable())
        return;
    m_openFlag = 0;
    m_flow.State().Header.LibraryPath = U(m_fromFT->text());
    close();
    showNext();
}

void LibSetF::closeEvent(QCloseEvent* event) {
    if (m_openFlag == 1) {
        // The close box or the system: the same as OK, and refused like it.
        if (!acceptable()) {
            event->ignore();
            return;
        }
        m_flow.State().Header.LibraryPath = U(m_fromFT->text());
        showNext();
    }
    event->accept();
    m_flow.WindowClosed();
}

} // namespace tl
