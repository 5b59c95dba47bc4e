// The extra options dialog.
#include "windows/ExtraOptionF.h"

#include "settings/Options.h"
#include "windows/Controls.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace tl {

namespace {

// Builds a fixed-size dialog over one profile's options and writes them back on OK. The
// constructor fills the controls from a copy of the options, addConversion adds the conversion's
// part, and followConversion greys out what does not apply. Until OK the edits live in the
// controls alone; onOk checks the two text fields, then copies the values into the WindowFlow's
// options and saves the file. The helpers here look their texts up when called, so they come out
// in the language installed by then.
QString BadPlaylistNameText() {
    return QCoreApplication::translate("ExtraOptionF",
                                       "プレイリストの名前に使えない文字が含まれています。");
}

// Used for the field's label and for the refusal in onOk, so that the message names the field as
// the dialog shows it.
QString SourceExtensionsField() {
    return QCoreApplication::translate("ExtraOptionF", "変換する拡張子");
}

// The conversion's choices, in the order of their modes and targets.
QStringList ConvertModeTexts() {
    // A position here is cast to ConvertMode on OK and back when the dialog opens, so moving an
    // entry without the enum would make saved choices show as another mode.
    return {QCoreApplication::translate("ExtraOptionF", "変換しない"),
            QCoreApplication::translate("ExtraOptionF", "ロスレスの曲のみ"),
            QCoreApplication::translate("ExtraOptionF", "デバイスが再生できない形式の曲すべて")};
}

QStringList ConvertTargetTexts() {
    return {QStringLiteral("MP3"), QStringLiteral("AAC (.m4a)"), QStringLiteral("Opus")};
}

// Must not have more entries than kMaxRates: onOk reads that array at the chosen index, and an
// extra text here would lead past its end.
QStringList MaxRateTexts() {
    return {QCoreApplication::translate("ExtraOptionF", "元のまま"),
            QCoreApplication::translate("ExtraOptionF", "44.1 kHz まで"),
            QCoreApplication::translate("ExtraOptionF", "48 kHz まで")};
}

// The sample rates of MaxRateTexts, in its order.
constexpr int32_t kMaxRates[] = {0, 44100, 48000};

// The spin boxes show their "as it is" text one below their least number.
QString DefaultKbpsText() {
    return QCoreApplication::translate("ExtraOptionF", "標準");
}

QString KbpsTip() {
    return QCoreApplication::translate("ExtraOptionF",
                                       "標準は MP3 と AAC で 192 kbps、Opus で 128 kbps です。");
}

QString CoverAsItIsText() {
    return QCoreApplication::translate("ExtraOptionF", "元のサイズ");
}

} // namespace

ExtraOptionF::ExtraOptionF(WindowFlow& flow, int profile, QWidget* parent)
    : QDialog(parent), m_flow(flow), m_profile(profile) {
    setObjectName(QStringLiteral("ExtraOptionF"));
    // The dialog deletes itself once closed, so it has to be created with new, and its pointer is
    // not to be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("ExtraOptionF", "追加の設定"));
    setWindowIcon(ProgramIcon());
    // The device dialog's width; taller, for the options that read the songs' tags and the
    // conversion's.
    MakeFixedDialog(this, TwipsSize(6270, 9165));
    UseDialogFont(this);

    const SetParState& state = m_flow.State();
    // Profiles count from 1: with three devices, 1 to 3 are known, while 0 or 4 gets an empty name
    // and default options instead of an access outside the list.
    const bool known = profile >= 1 && profile <= state.Devices.size();
    const ProfileOptions options = known ? m_flow.OptionsOf(profile) : ProfileOptions{};
    const QString name = known ? Q(state.Devices(profile).Name) : QString();

    AddLabel(this, "Label1", QCoreApplication::translate("ExtraOptionF", "設定の名前"),
             QRect(120, 240, 1335, 255));
    auto* nameL = AddLabel(this, "NameL", name, QRect(1560, 240, 4095, 255));
    // QLabel otherwise guesses the format, and a name holding tags would be shown as rich text
    // without them.
    nameL->setTextFormat(Qt::PlainText);

    m_freshC = AddControl<QCheckBox>(this, "FreshC", QRect(840, 720, 4815, 255));
    m_freshC->setText(
        QCoreApplication::translate("ExtraOptionF", "最近の転送で使った曲を後回しにする"));
    m_freshC->setChecked(options.freshRefills > 0);
    AddLabel(this, "Label2", QCoreApplication::translate("ExtraOptionF", "最近"),
             QRect(1080, 1080, 495, 255));
    m_freshN = AddControl<QSpinBox>(this, "FreshN", QRect(1560, 1050, 735, 300));
    m_freshN->setRange(1, kMaxFreshRefills);
    // A stored 0 means off: the box is unticked and 5 is only a starting value. Unless the box
    // gets ticked, onOk saves 0 again and not the 5.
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
    // Off is stored as 0 here too, which the spin box cannot show, as its range starts at 1; it
    // shows 3 until a minimum is chosen.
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

    // Has to come before followConversion, which uses the controls created here, and before
    // FitCaptions, so that their captions exist by then. The place also sets the keyboard order,
    // as Tab follows the order of creation.
    addConversion(options);

    m_askC = AddControl<QCheckBox>(this, "AskC", QRect(840, 8220, 4815, 255));
    m_askC->setText(QCoreApplication::translate(
        "ExtraOptionF", "転送の前に実行内容を確認する（すべてのデバイス）"));
    m_askC->setChecked(m_flow.Options().askBeforeRun);

    auto* cancel = AddControl<QPushButton>(this, "Command2", QRect(3240, 8580, 1335, 375));
    cancel->setText(QCoreApplication::translate("ExtraOptionF", "キャンセル"));
    auto* ok = AddControl<QPushButton>(this, "Command1", QRect(4800, 8580, 1215, 375));
    ok->setText(QStringLiteral("OK"));
    FitCaptions(this);

    // Ties each field to the check box that gives it a meaning. Disabling a field keeps its value,
    // so unticking and ticking again brings back what was entered.
    const auto follow = [this] {
        m_freshN->setEnabled(m_freshC->isChecked());
        m_listT->setEnabled(m_listC->isChecked());
        m_minN->setEnabled(m_minC->isChecked());
    };
    // The boxes were set before these connections were made, so no signal has adjusted the fields
    // yet; without the two calls, the field of an unticked box would open enabled.
    follow();
    followConversion();
    connect(m_freshC, &QCheckBox::toggled, this, follow);
    connect(m_listC, &QCheckBox::toggled, this, follow);
    connect(m_minC, &QCheckBox::toggled, this, follow);
    connect(ok, &QPushButton::clicked, this, &ExtraOptionF::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs once, from the constructor. The group box is created first because later siblings are
// stacked above earlier ones; created last, it would cover the controls and take their clicks.
void ExtraOptionF::addConversion(const ProfileOptions& options) {
    // A frame behind the controls, which stay the dialog's own children in the designed places.
    auto* group = AddControl<QGroupBox>(this, "ConvertG", QRect(720, 5220, 5430, 2850));
    group->setTitle(QCoreApplication::translate("ExtraOptionF", "変換"));

    AddLabel(this, "Label6", QCoreApplication::translate("ExtraOptionF", "変換する曲"),
             QRect(840, 5520, 1335, 255));
    m_convertL = AddControl<QComboBox>(this, "ConvertL", QRect(2280, 5490, 3750, 300));
    m_convertL->addItems(ConvertModeTexts());
    m_convertL->setCurrentIndex(static_cast<int>(options.convert));
    m_convertL->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "ロスレスは FLAC、WAV、AIFF、ALAC、WavPack です。デバイスが再生できる"
                        "形式は「転送を許可する拡張子」で決まります。"));

    AddLabel(this, "Label7", QCoreApplication::translate("ExtraOptionF", "変換先の形式"),
             QRect(840, 5880, 1335, 255));
    m_targetL = AddControl<QComboBox>(this, "TargetL", QRect(2280, 5850, 1695, 300));
    m_targetL->addItems(ConvertTargetTexts());
    m_targetL->setCurrentIndex(static_cast<int>(options.convertTo));

    AddLabel(this, "Label8", QCoreApplication::translate("ExtraOptionF", "ビットレート"),
             QRect(840, 6240, 1335, 255));
    m_kbpsN = AddControl<QSpinBox>(this, "KbpsN", QRect(2280, 6210, 1095, 300));
    // The range goes before the value: a new QSpinBox allows 0 to 99 and would cut a stored 192 to
    // 99.
    m_kbpsN->setRange(kMinConvertKbps - 1, kMaxConvertKbps);
    m_kbpsN->setSpecialValueText(DefaultKbpsText());
    // A stored 0 becomes kMinConvertKbps - 1, which shows as the special text, and onOk turns it
    // back into 0, so that this extra number never reaches the options. The cover size below works
    // the same way.
    m_kbpsN->setValue(options.convertKbps > 0 ? options.convertKbps : kMinConvertKbps - 1);
    m_kbpsN->setToolTip(KbpsTip());
    AddLabel(this, "Label9", QStringLiteral("kbps"), QRect(3450, 6240, 450, 255));
    m_vbrC = AddControl<QCheckBox>(this, "VbrC", QRect(3990, 6240, 1320, 255));
    m_vbrC->setText(QCoreApplication::translate("ExtraOptionF", "VBR 品質"));
    // Quality 0 is a real choice, so off needs a negative number: -1 leaves the box unticked with
    // 2 as a starting value, while 0 ticks it and shows 0.
    m_vbrC->setChecked(options.convertVbr >= 0);
    m_vbrN = AddControl<QSpinBox>(this, "VbrN", QRect(5400, 6210, 630, 300));
    m_vbrN->setRange(0, kMaxConvertVbr);
    m_vbrN->setValue(options.convertVbr >= 0 ? options.convertVbr : 2);
    const QString vbrTip = QCoreApplication::translate(
        "ExtraOptionF", "MP3 のみ。0 が最高の音質、9 が最小のサイズです。");
    m_vbrC->setToolTip(vbrTip);
    m_vbrN->setToolTip(vbrTip);

    AddLabel(this, "Label10", QCoreApplication::translate("ExtraOptionF", "周波数"),
             QRect(840, 6600, 1335, 255));
    m_rateL = AddControl<QComboBox>(this, "RateL", QRect(2280, 6570, 1695, 300));
    m_rateL->addItems(MaxRateTexts());
    // Finds the stored rate's position: 48000 gives index 2. A rate outside the list, such as
    // 32000, matches nothing and leaves the first entry, which onOk saves as 0.
    for (int i = 0; i < static_cast<int>(std::size(kMaxRates)); ++i)
        if (kMaxRates[i] == options.convertMaxRate)
            m_rateL->setCurrentIndex(i);
    m_stereoC = AddControl<QCheckBox>(this, "StereoC", QRect(4110, 6600, 1920, 255));
    m_stereoC->setText(QCoreApplication::translate("ExtraOptionF", "ステレオにする"));
    m_stereoC->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "3 チャンネル以上の曲を 2 チャンネルにします。"));
    m_stereoC->setChecked(options.convertStereo);

    m_coverC = AddControl<QCheckBox>(this, "CoverC", QRect(840, 6960, 2415, 255));
    m_coverC->setText(QCoreApplication::translate("ExtraOptionF", "カバー画像を入れる"));
    m_coverC->setChecked(options.convertCover);
    AddLabel(this, "Label11", QCoreApplication::translate("ExtraOptionF", "最大"),
             QRect(3300, 6960, 480, 255));
    m_coverN = AddControl<QSpinBox>(this, "CoverN", QRect(3840, 6930, 1500, 300));
    m_coverN->setRange(kMinCoverPixels - 1, kMaxCoverPixels);
    m_coverN->setSpecialValueText(CoverAsItIsText());
    m_coverN->setValue(options.convertCoverPixels > 0 ? options.convertCoverPixels
                                                      : kMinCoverPixels - 1);
    m_coverN->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "小さなプレーヤー向けに、カバー画像をこの大きさ（縦横のピクセル数）まで"
                        "縮小します。"));
    AddLabel(this, "Label12", QStringLiteral("px"), QRect(5400, 6960, 360, 255));

    m_loudC = AddControl<QCheckBox>(this, "LoudC", QRect(840, 7320, 5190, 255));
    m_loudC->setText(QCoreApplication::translate("ExtraOptionF", "音量をそろえる"));
    m_loudC->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "曲の ReplayGain（タグにないときは測った値）を変換時に適用します。"
                        "ReplayGain に対応していないプレーヤー向けです。"));
    m_loudC->setChecked(options.evenLoudness);

    AddLabel(this, "Label13", SourceExtensionsField(), QRect(840, 7680, 1335, 255));
    m_sourceT = AddControl<QLineEdit>(this, "SourceT", QRect(2280, 7650, 3750, 270));
    m_sourceT->setText(Q(options.sourceExtensions));
    m_sourceT->setPlaceholderText(
        QCoreApplication::translate("ExtraOptionF", "転送を許可する拡張子と同じ"));
    m_sourceT->setToolTip(QCoreApplication::translate(
        "ExtraOptionF", "変換の対象にするライブラリのファイル（例: .flac;.wav）。空欄なら"
                        "「転送を許可する拡張子」と同じです。"));

    // Connected only after the last control is created: followConversion goes through nearly all
    // of these pointers, which have no initial value, so a signal from setCurrentIndex or
    // setChecked further up would have reached one not yet set.
    const auto follow = [this] { followConversion(); };
    connect(m_convertL, &QComboBox::currentIndexChanged, this, follow);
    connect(m_targetL, &QComboBox::currentIndexChanged, this, follow);
    connect(m_vbrC, &QCheckBox::toggled, this, follow);
    connect(m_coverC, &QCheckBox::toggled, this, follow);
}

// Works every state out from the current choices, not from the signal that arrived, so it can be
// called at any time once the controls exist.
void ExtraOptionF::followConversion() {
    const bool on = m_convertL->currentIndex() != static_cast<int>(ConvertMode::Off);
    const bool mp3 = m_targetL->currentIndex() == static_cast<int>(ConvertTarget::Mp3);
    for (QWidget* w : std::initializer_list<QWidget*>{m_targetL, m_rateL, m_stereoC, m_coverC,
                                                      m_loudC, m_sourceT})
        w->setEnabled(on);
    // The VBR tick survives a change of format, so MP3 is asked for each time. With MP3 and the
    // box ticked, the quality is open and the bit rate closed; switching to AAC reverses both,
    // though the box is still ticked.
    m_vbrC->setEnabled(on && mp3);
    m_vbrN->setEnabled(on && mp3 && m_vbrC->isChecked());
    // VBR has no bit rate of its own.
    m_kbpsN->setEnabled(on && !(mp3 && m_vbrC->isChecked()));
    m_coverN->setEnabled(on && m_coverC->isChecked());
}

// Both checks come before the first write, so a refusal leaves the options untouched and the
// dialog open with its input.
void ExtraOptionF::onOk() {
    const std::u16string listName = U(m_listT->text().trimmed());
    // With the box unticked, a bad name does not hold up OK; the same test further down then keeps
    // the earlier name instead of storing this one.
    if (m_listC->isChecked() && !IsPlaylistName(listName)) {
        m_flow.Tell(this, BadPlaylistNameText());
        return;
    }
    // Checked even while the conversion is off, because the field is stored either way.
    const std::u16string sources = U(m_sourceT->text());
    if (const std::u16string refused = UnkeepablePathCharacter(sources); !refused.empty()) {
        m_flow.Tell(this, UnstorableText(SourceExtensionsField(), refused));
        return;
    }
    ProgramOptions& options = m_flow.Options();
    // Tested against the state at the moment of OK. Outside the range the profile's values are
    // dropped, but the program-wide setting below is still saved.
    if (m_profile >= 1 && m_profile <= m_flow.State().Header.DeviceCount) {
        ProfileOptions& p = m_flow.OptionsOf(m_profile);
        // The cast relies on the spin box's range, so kMaxFreshRefills has to fit int16_t; the
        // stars and the other narrowed numbers below depend on their limits likewise.
        p.freshRefills = m_freshC->isChecked() ? static_cast<int16_t>(m_freshN->value()) : 0;
        p.playlist = m_listC->isChecked();
        p.autoRefill = m_autoC->isChecked();
        p.fill = m_albumC->isChecked() ? FillMode::Albums : FillMode::Songs;
        p.keepFolders = m_keepC->isChecked();
        p.favourRated = m_ratedC->isChecked();
        p.minRating = m_minC->isChecked() ? static_cast<int8_t>(m_minN->value()) : 0;
        if (IsPlaylistName(listName))
            p.playlistName = listName;
        // The conversion's controls are saved as they show, even while it is off, so that
        // turning it on again finds them as they were.
        p.convert = static_cast<ConvertMode>(m_convertL->currentIndex());
        p.convertTo = static_cast<ConvertTarget>(m_targetL->currentIndex());
        p.convertKbps = m_kbpsN->value() >= kMinConvertKbps ? static_cast<int16_t>(m_kbpsN->value())
                                                            : int16_t{0};
        // The tick alone decides, not the format: AAC with the box still ticked keeps its quality
        // number for a return to MP3.
        p.convertVbr = m_vbrC->isChecked() ? static_cast<int8_t>(m_vbrN->value()) : int8_t{-1};
        // currentIndex is -1 when nothing is selected; max turns that into 0, the rate left as it
        // is, instead of a read before the array. Index 1 gives 44100.
        p.convertMaxRate = kMaxRates[std::max(0, m_rateL->currentIndex())];
        p.convertStereo = m_stereoC->isChecked();
        p.convertCover = m_coverC->isChecked();
        p.convertCoverPixels = m_coverN->value() >= kMinCoverPixels
                                   ? static_cast<int16_t>(m_coverN->value())
                                   : int16_t{0};
        p.evenLoudness = m_loudC->isChecked();
        p.sourceExtensions = sources;
    }
    options.askBeforeRun = m_askC->isChecked();
    // Only the options file is written: the settings file keeps its bytes.
    m_flow.SaveOptionsFile(this);
    accept();
}

} // namespace tl
