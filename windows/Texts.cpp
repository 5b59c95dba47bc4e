// Messages built from the core's reports.
#include "windows/Texts.h"

#include "base/ByteSize.h"
#include "settings/SetPar.h"

#include <QCoreApplication>
#include <algorithm>

namespace tl {

namespace {

// A run can fail on hundreds of files; the box lists only this many.
constexpr size_t kFailuresListed = 5;

// Starts each entry with a line break, so the caller puts a heading in front and an empty list
// adds nothing. The switch has no default: a reason added to the enum without a case here would
// show an empty explanation.
QString skippedList(const std::vector<DeviceSkip>& skipped) {
    QString text;
    for (const DeviceSkip& d : skipped) {
        QString why;
        switch (d.reason) {
        case SkipReason::NoMatchingLibraryFile:
            why = QCoreApplication::translate("Texts",
                                              "ライブラリに転送できるファイルがありません。");
            break;
        case SkipReason::NegativeCapacity:
            why = QCoreApplication::translate("Texts",
                                              "転送する容量が 0 より小さく設定されています。");
            break;
        case SkipReason::InsideLibrary:
            why = QCoreApplication::translate(
                      "Texts", "転送先のフォルダがライブラリのフォルダ %1 の中にあります。")
                      .arg(Q(d.detail));
            break;
        case SkipReason::ContainsLibrary:
            why = QCoreApplication::translate(
                      "Texts", "転送先のフォルダの中にライブラリのフォルダ %1 があります。")
                      .arg(Q(d.detail));
            break;
        case SkipReason::PlaceUnknown:
            why = QCoreApplication::translate(
                      "Texts", "転送先のフォルダがライブラリのフォルダの中にあるかどうか"
                               "確かめられませんでした（%1）。")
                      .arg(Q(d.detail));
            break;
        case SkipReason::OtherVolume:
            why = QCoreApplication::translate("Texts",
                                              "同じ名前のフォルダが別のボリュームにあります。");
            break;
        }
        // One arg() call with three texts fills the markers in a single pass, so a "%2" inside a
        // device's name or folder is not taken for a marker.
        text += QCoreApplication::translate("Texts", "\n%1（%2）\n    %3")
                    .arg(Q(d.name), Q(d.folder), why);
    }
    return text;
}

// A size as the preview shows it: in KB, MB, GB or TB of 1,024 each with one decimal (the
// capacity's MB, and the command line's units), or in bytes below 1 KB.
QString sizeText(int64_t bytes) {
    // No scaled text means the size is shown in plain bytes, through the plural form of the
    // translation.
    if (const std::optional<std::string> scaled = ScaledByteText(bytes))
        return QString::fromStdString(*scaled);
    return QCoreApplication::translate("Texts", "%n バイト", nullptr, Count(bytes));
}

} // namespace

QString DriveKindName(int16_t code) {
    // settings/SetPar.cpp marks the texts for the translation in this context.
    const QByteArray name = Q(DriveKindText(code)).toUtf8();
    // The UTF-8 text is itself the lookup key, and translate() gives it back unchanged when there
    // is no translation for it.
    return QCoreApplication::translate("DriveKind", name.constData());
}

// Names a character by its glyph and code point, or by the code point alone where there is no
// glyph to show. `character` is expected to hold one character, as one or two UTF-16 units; an
// empty text gives "U+0000" without a glyph.
QString UnstorableText(const QString& field, const std::u16string& character) {
    // Counted by hand: the toolkit turns a lone surrogate into U+FFFD.
    const bool pair = character.size() == 2;
    // Two units are taken to be a high and a low surrogate without a check: D83D and DE00 combine
    // to 1F600.
    const uint point = pair ? QChar::surrogateToUcs4(character[0], character[1])
                            : (character.empty() ? 0u : uint(character[0]));
    // Four is a minimum width: E9 becomes "U+00E9", while 1F600 keeps its five digits.
    const QString code = QStringLiteral("U+%1").arg(point, 4, 16, QLatin1Char('0')).toUpper();
    // A lone surrogate has no glyph: only its code point is shown.
    const bool shown =
        character.size() == 2 || (character.size() == 1 && !QChar::isSurrogate(character[0]));
    const QString named = shown ? QStringLiteral("%1 (%2)").arg(Q(character), code) : code;
    return QCoreApplication::translate("Texts",
                                       "「%1」の文字 %2 は、設定ファイルに保存できません。")
        .arg(field, named);
}

// The CR LF is turned into a plain LF by MessageBoxPrompt::Ask before the text is shown.
QString NoLetteredDriveText(const QString& folder) {
    return folder + QStringLiteral("\r\n") +
           QCoreApplication::translate(
               "Texts", "このフォルダは、ドライブ文字の付いたドライブの上にありません。");
}

QString PlatformNoticesText(const std::vector<std::u16string>& notices) {
    QString text = QCoreApplication::translate("Texts", "ドライブについてのお知らせがあります。");
    for (const std::u16string& notice : notices)
        text += QStringLiteral("\n%1").arg(Q(notice));
    return text;
}

QString SaveFailureText(const Error& error) {
    return QCoreApplication::translate("Texts", "設定ファイルを保存できませんでした。\n%1\n"
                                                "設定はこのプログラムを終了するまで保持されます。")
        .arg(Q(error.message));
}

// Builds the report from a cause, the count of profiles read, and then a line for each further
// condition that holds. The optional parts bring their own leading line break, so they can be left
// out without leaving a blank line.
QString DamagedSettingsText(const LoadReport& report) {
    QString text;
    if (report.readError)
        text = QCoreApplication::translate("Texts", "設定ファイルを読み込めませんでした。\n%1\n")
                   .arg(Q(report.readError->message));
    else
        text = QCoreApplication::translate("Texts", "設定ファイルが壊れていました。\n%1\n")
                   .arg(Q(report.file));
    // translate() puts the announced count in place of %n first, then arg() fills %1 with the kept
    // count: 5 announced and 3 kept reads as 3 of 5.
    text +=
        QCoreApplication::translate("Texts", "デバイスの設定 %n 件のうち %1 件を読み込みました。",
                                    nullptr, report.recordsAnnounced)
            .arg(report.recordsKept);
    if (report.libraryPathLost)
        text += QCoreApplication::translate(
            "Texts", "\nライブラリの場所を読み込めなかったため、もう一度選んでください。");
    if (report.defaultProfileAdded)
        text += QCoreApplication::translate("Texts", "\n新しいデバイスの設定を 1 件追加しました。"
                                                     "転送先を確かめて OK を押してください。");
    // A failure to write the copy takes precedence over the copy's path; with neither, nothing is
    // said about a copy.
    if (report.copyError)
        text += QCoreApplication::translate(
                    "Texts", "\n壊れた設定ファイルの控えを保存できませんでした。\n%1")
                    .arg(Q(report.copyError->message));
    else if (!report.damagedCopy.empty())
        text += QCoreApplication::translate("Texts", "\n壊れた設定ファイルの控え: %1")
                    .arg(Q(report.damagedCopy));
    if (report.fileUnsafeToReplace())
        text += QCoreApplication::translate(
            "Texts", "\nこの設定ファイルは、保存するときに確認するまで上書きしません。");
    return text;
}

QString ReplaceUnreadFileText(const std::u16string& file) {
    return QCoreApplication::translate("Texts", "%1\n起動時に読み込めなかった設定ファイルです。"
                                                "今の設定で上書きしてよろしいですか？")
        .arg(Q(file));
}

QString AlreadyRunningText() {
    return QCoreApplication::translate("Texts", "Tumbleload はすでに起動しています。");
}

QString NoRunText(const std::u16string& reason) {
    return QCoreApplication::translate(
               "Texts", "設定ファイルのロックを取得できないため、補充を開始できません。\n%1\n"
                        "同じデバイスを別のプログラムが同時に補充するおそれがあります。"
                        "設定の表示と変更はできます。")
        .arg(Q(reason));
}

QString SaveRetryText() {
    return QCoreApplication::translate("Texts", "もう一度保存しますか？");
}

// Merges equal failures in the order they first occur, then lists the first few groups and sums up
// the others. With nine failures, the first path failing three times and six others once each,
// there are seven groups: five are listed, the first marked as three times, and the last line
// counts the remaining 2.
QString RunFailuresText(const std::vector<RunFailure>& failures) {
    // One path can fail alike for every profile that names it; such repeats are listed once.
    struct Group {
        // Points into the caller's vector, which stays unchanged during the call, so no texts are
        // copied.
        const RunFailure* failure;
        size_t count;
    };
    std::vector<Group> groups;
    for (const RunFailure& f : failures) {
        // Both path and reason must match; one path failing for two reasons makes two groups.
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.failure->path == f.path && g.failure->reason == f.reason;
        });
        if (same == groups.end())
            groups.push_back({&f, 1});
        else
            ++same->count;
    }
    // The heading counts the failures before merging, repeats included.
    QString text = QCoreApplication::translate("Texts", "%n 件のファイルを処理できませんでした。",
                                               nullptr, Count(failures.size()));
    const size_t listed = std::min(groups.size(), kFailuresListed);
    for (size_t i = 0; i < listed; ++i) {
        text += QStringLiteral("\n%1\n    %2")
                    .arg(Q(groups[i].failure->path), Q(groups[i].failure->reason));
        const int times = Count(static_cast<int64_t>(groups[i].count));
        if (times > 1)
            text += QCoreApplication::translate("Texts", "（%n 回）", nullptr, times);
    }
    if (groups.size() > listed) {
        // Adds up failures, not groups, so that the listed ones and the rest together give the
        // heading's total.
        size_t rest = 0;
        for (size_t i = listed; i < groups.size(); ++i)
            rest += groups[i].count;
        text += QCoreApplication::translate("Texts", "\nほか %1 件").arg(rest);
    }
    return text;
}

QString LibraryUnreadableText(const RunFailure& failure) {
    return QCoreApplication::translate("Texts",
                                       "ライブラリのフォルダを読み込めませんでした。\n%1\n    %2\n"
                                       "デバイスのファイルは削除も転送もしていません。")
        .arg(Q(failure.path), Q(failure.reason));
}

QString SkippedDevicesText(const std::vector<DeviceSkip>& skipped) {
    QString text = QCoreApplication::translate("Texts", "次のデバイスは変更しませんでした。");
    text += skippedList(skipped);
    return text;
}

namespace {

// The albums that a device in album mode gets, as lines of the preview.
QString albumLines(const std::vector<SelectionAlbum>& albums) {
    // The count is made an int first, both for the plural form and for the comparison with the
    // limit. With 42 albums the heading says 42, 30 lines follow, and the last line counts the
    // other 12.
    const int count = Count(static_cast<int64_t>(albums.size()));
    const int shown = std::min(count, 30);
    QString text = QCoreApplication::translate("Texts", "\n    アルバム:\t%n 枚", nullptr, count);
    for (int a = 0; a != shown; ++a) {
        const SelectionAlbum& album = albums[static_cast<size_t>(a)];
        // The track count replaces %n inside translate(), before the album's name goes in, so a
        // name containing "%n" is shown as it is.
        text +=
            QCoreApplication::translate("Texts", "\n      %1\t%n 曲（%2）", nullptr, album.tracks)
                .arg(Q(album.name), sizeText(album.bytes));
    }
    if (shown != count)
        text += QCoreApplication::translate("Texts", "\n      ほか %n 枚", nullptr, count - shown);
    return text;
}

} // namespace

// An unreadable library replaces the whole preview, as no device's figures are shown then.
// Otherwise the text runs through the devices to be changed, the skipped ones and the absent ones,
// the last two with their headings only when there are any.
QString PreviewText(const RunPlan& plan) {
    if (plan.libraryUnreadable)
        return LibraryUnreadableText(*plan.libraryUnreadable);
    QString text = QCoreApplication::translate("Texts", "実行内容の確認");
    if (plan.devices.empty())
        text += QCoreApplication::translate("Texts", "\n転送するデバイスはありません。");
    for (const DevicePlan& d : plan.devices) {
        text += QCoreApplication::translate("Texts", "\n%1（%2）").arg(Q(d.name), Q(d.folder));
        // The tab after the label makes MessageBoxPrompt::Ask show the text as a TableMessage,
        // with the figures in one column. The delete and copy lines appear even at zero; the
        // conversion and stay lines below do not.
        text += QCoreApplication::translate("Texts", "\n    削除:\t%n 個（%1）", nullptr,
                                            Count(d.deleteCount))
                    .arg(sizeText(d.deleteBytes));
        text += QCoreApplication::translate("Texts", "\n    転送:\t%n 個（%1）", nullptr,
                                            Count(d.copyCount))
                    .arg(sizeText(d.copyBytes));
        if (d.convertCount > 0)
            text += QCoreApplication::translate("Texts", "\n    うち変換:\t%n 個（推定 %1）",
                                                nullptr, Count(d.convertCount))
                        .arg(sizeText(d.convertBytes));
        if (d.stayCount > 0)
            text += QCoreApplication::translate("Texts", "\n    そのまま残す:\t%n 個", nullptr,
                                                Count(d.stayCount));
        // The test is whether a value is present, not whether it is above zero: a full device
        // shows a size of 0, and an unknown one shows the word for unknown.
        text += QCoreApplication::translate("Texts", "\n    空き容量:\t%1")
                    .arg(d.freeSpace ? sizeText(*d.freeSpace)
                                     : QCoreApplication::translate("Texts", "不明"));
        // Whole albums: each with its tracks and size, the longest lists cut short.
        if (!d.albums.empty())
            text += albumLines(d.albums);
    }
    if (!plan.skipped.empty())
        text += QCoreApplication::translate("Texts", "\n次のデバイスは変更しません。") +
                skippedList(plan.skipped);
    if (!plan.absent.empty()) {
        text += QCoreApplication::translate("Texts", "\n見つからないデバイス:");
        for (const std::u16string& name : plan.absent)
            text += QStringLiteral("\n    %1").arg(Q(name));
    }
    return text;
}

// Sums the files copied and deleted over the report's devices; without devices both counts are 0
// and the sentence still stands.
QString StoppedText(const RunReport& report) {
    int copied = 0, deleted = 0;
    for (const DeviceOutcome& d : report.devices) {
        copied += d.copied;
        deleted += d.deleted;
    }
    // Two counts, each with its own plural: the sentence is built of one part per count.
    return QCoreApplication::translate("Texts", "中止しました。\n%n 個のファイルを転送し、",
                                       nullptr, copied) +
           QCoreApplication::translate("Texts", "%n 個のファイルを削除しました。", nullptr,
                                       deleted) +
           QCoreApplication::translate(
               "Texts", "\n転送中のファイルは残していません。残りのデバイスは変更していません。");
}

QString DamagedOptionsText(const std::u16string& problem, const std::u16string& copy) {
    QString text =
        QCoreApplication::translate("Texts", "追加の設定ファイルを読み込めませんでした。\n%1\n"
                                             "読み込めなかった部分の追加の設定は初期値になります。"
                                             "デバイスの設定はそのままです。")
            .arg(Q(problem));
    // An empty `copy` means there is no path to name, so the closing line is left out together
    // with its line break.
    if (!copy.empty())
        text +=
            u'\n' +
            QCoreApplication::translate("Texts", "壊れた追加の設定ファイルの控え: %1").arg(Q(copy));
    return text;
}

// The two arg() calls depend on their order: each fills the lowest-numbered marker left, so the
// capacity in MB goes to %1 and the device's size to %2.
QString CapacityAboveDeviceText(int32_t capacityMB, int64_t deviceBytes) {
    return QCoreApplication::translate(
               "Texts",
               "転送する容量（%1 MB）が、デバイス全体の容量（%2）より大きく設定されています。"
               "補充では、空いている容量の分だけ転送します。")
        .arg(capacityMB)
        .arg(sizeText(deviceBytes));
}

QString ExplorerFailureText(const Error& error) {
    return QCoreApplication::translate("Texts", "エクスプローラーを起動できませんでした。\n%1")
        .arg(Q(error.message));
}

QString MakeFolderFailureText(const Error& error) {
    return QCoreApplication::translate("Texts", "フォルダを作成できませんでした。\n%1")
        .arg(Q(error.message));
}

} // namespace tl
