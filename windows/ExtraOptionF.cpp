// The extra options dialog.
#include "windows/ExtraOptionF.h"

#include "windows/Controls.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tl {

namespace {

QString BadPlaylistNameText() {
    return QCoreApplication::translate("ExtraOptionF",
                                       "プレイリストの名前に使えない文字が含まれています。");
}

} // namespace

ExtraOptionF::ExtraOptionF(WindowFlow& flow, int profile, QWidget* parent)
    : QDialog(parent), m_flow(flow), m_profile(profile) {
    setObjectName(QStringLiteral("ExtraOptionF"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("ExtraOptionF", "追加の設定"));
    setWindowIcon(ProgramIcon());
    // The device dialog's width; taller, for the options that read the songs' tags.
    MakeFixedDialog(this, TwipsSize(6270, 6225));
    UseDialogFont(this);

    const SetParState& state = m_flow.State();
    const bool known = profile >= 1 && profile <= state.Devices.size();
    const ProfileOptions options = known ? m_flow.OptionsOf(profile) : ProfileOptions{};
    const QString name = known ? Q(state.Devices(profile).Name) : QString();

    AddLabel(this, "Label1", QCoreApplication::translate("ExtraOptionF", "設定の名前"),
             QRect(120, 240, 1335, 255));
    auto* nameL = AddLabel(this, "NameL", name, QRect(1560, 240, 4095, 255));
    nameL->setTextFormat(Qt::PlainText);

    m_freshC = AddControl<QCheckBox>(this, "FreshC", QRect(840, 720, 4815, 255));
    m_freshC->setText(
        QCoreApplication::translate("ExtraOptionF", "最近の転送で使った曲を後回しにする"));
    m_freshC->setChecked(options.freshRefills > 0);
    AddLabel(this, "Label2", QCoreApplication::translate("ExtraOptionF", "最近"),
             QRect(1080, 1080, 495, 255));
    m_freshN = AddControl<QSpinBox>(this, "FreshN", QRect(1560, 1050, 735, 300));
    m_freshN->setRange(1, kMaxFreshRefills);
    m_freshN->setValue(options.freshRefills > 0 ? options.freshRefills : 5);
    AddLabel(this, "Label3", QCoreApplication::translate("ExtraOptionF", "回分の転送"),
             QRect(2400, 1080, 1215, 255));

    m_listC = AddControl<QCheckBox>(this, "ListC", QRect(840, 1560, 4815, 255));
    m_listC->setText(QCoreApplication::translate("ExtraOptionF", "転送先にプレイリストを作る"));
    m_listC->setChecked(options.playlist);
    AddLabel(this, "Label4", QCoreApplication::translate("ExtraOptionF", "プレイリストの名前"),
             QRect(1080, 1920, 1935, 255));
    m_listT = AddControl<QLineEdit>(this, "ListT", QRect(1080, 2160, 4575, 270));
    m_listT->setText(Q(options.playlistName));

    m_autoC = AddControl<QCheckBox>(this, "AutoC", QRect(840, 2520, 4815, 255));
    m_autoC->setText(QCoreApplication::translate("ExtraOptionF", "接続されたら自動で補充する"));
    m_autoC->setChecked(options.autoRefill);

    m_albumC = AddControl<QCheckBox>(this, "AlbumC", QRect(840, 2880, 4815, 255));
    m_albumC->setText(QCoreApplication::translate("ExtraOptionF", "アルバム単位で選ぶ"));
    m_albumC->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "アルバムアーティストとアルバムのタグが同じ曲をまとめて選び、"
                        "ディスクとトラックの順に転送します。タグのない曲は、ライブラリの"
                        "フォルダごとにひとつのアルバムとします。"));
    m_albumC->setChecked(options.fill == FillMode::Albums);

    m_keepC = AddControl<QCheckBox>(this, "KeepC", QRect(840, 3240, 4815, 255));
    m_keepC->setText(QCoreApplication::translate("ExtraOptionF", "デバイスにフォルダを保つ"));
    m_keepC->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "曲を転送先のサブフォルダに入れます。アルバム単位では"
                        "「アーティスト - アルバム」、それ以外はライブラリと同じフォルダです。"));
    m_keepC->setChecked(options.keepFolders);

    m_ratedC = AddControl<QCheckBox>(this, "RatedC", QRect(840, 3600, 4815, 255));
    m_ratedC->setText(QCoreApplication::translate("ExtraOptionF", "評価の高い曲を優先する"));
    m_ratedC->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "星の多い曲ほど選ばれやすくなります。評価のない曲は中間（星 2.5）と"
                        "みなします。"));
    m_ratedC->setChecked(options.favourRated);

    m_minC = AddControl<QCheckBox>(this, "MinC", QRect(840, 3960, 4815, 255));
    m_minC->setText(QCoreApplication::translate("ExtraOptionF", "評価が次以上の曲のみ"));
    m_minC->setChecked(options.minRating > 0);
    m_minN = AddControl<QSpinBox>(this, "MinN", QRect(1080, 4290, 735, 300));
    m_minN->setRange(1, kMaxStars);
    m_minN->setValue(options.minRating > 0 ? options.minRating : 3);
    AddLabel(this, "Label5", QCoreApplication::translate("ExtraOptionF", "つ星"),
             QRect(1920, 4320, 1215, 255));
    const QString ratingTip =
        QCoreApplication::translate("ExtraOptionF", "評価のない曲は中間（星 2.5）とみなします。");
    m_minC->setToolTip(ratingTip);
    m_minN->setToolTip(ratingTip);

    auto* tagsL = AddControl<QLabel>(this, "TagsL", QRect(840, 4680, 5295, 480));
    tagsL->setWordWrap(true);
    tagsL->setText(QCoreApplication::translate(
        "ExtraOptionF", "アルバムと評価は曲のタグから読み取ります。\n"
                        "初回の転送ではライブラリ全体のタグを読み込みます。"));

    m_askC = AddControl<QCheckBox>(this, "AskC", QRect(840, 5280, 4815, 255));
    m_askC->setText(QCoreApplication::translate(
        "ExtraOptionF", "転送の前に実行内容を確認する（すべてのデバイス）"));
    m_askC->setChecked(m_flow.Options().askBeforeRun);

    auto* cancel = AddControl<QPushButton>(this, "Command2", QRect(3240, 5640, 1335, 375));
    cancel->setText(QCoreApplication::translate("ExtraOptionF", "キャンセル"));
    auto* ok = AddControl<QPushButton>(this, "Command1", QRect(4800, 5640, 1215, 375));
    ok->setText(QStringLiteral("OK"));
    FitCaptions(this);

    const auto follow = [this] {
        m_freshN->setEnabled(m_freshC->isChecked());
        m_listT->setEnabled(m_listC->isChecked());
        m_minN->setEnabled(m_minC->isChecked());
    };
    follow();
    connect(m_freshC, &QCheckBox::toggled, this, follow);
    connect(m_listC, &QCheckBox::toggled, this, follow);
    connect(m_minC, &QCheckBox::toggled, this, follow);
    connect(ok, &QPushButton::clicked, this, &ExtraOptionF::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ExtraOptionF::onOk() {
    const std::u16string listName = U(m_listT->text().trimmed());
    if (m_listC->isChecked() && !IsPlaylistName(listName)) {
        m_flow.Tell(this, BadPlaylistNameText());
        return;
    }
    ProgramOptions& options = m_flow.Options();
    if (m_profile >= 1 && m_profile <= m_flow.State().Header.DeviceCount) {
        ProfileOptions& p = m_flow.OptionsOf(m_profile);
        p.freshRefills = m_freshC->isChecked() ? static_cast<int16_t>(m_freshN->value()) : 0;
        p.playlist = m_listC->isChecked();
        p.autoRefill = m_autoC->isChecked();
        p.fill = m_albumC->isChecked() ? FillMode::Albums : FillMode::Songs;
        p.keepFolders = m_keepC->isChecked();
        p.favourRated = m_ratedC->isChecked();
        p.minRating = m_minC->isChecked() ? static_cast<int8_t>(m_minN->value()) : 0;
        if (IsPlaylistName(listName))
            p.playlistName = listName;
    }
    options.askBeforeRun = m_askC->isChecked();
    // Only the options file is written: the settings file keeps its bytes.
    m_flow.SaveOptionsFile(this);
    accept();
}

} // namespace tl
