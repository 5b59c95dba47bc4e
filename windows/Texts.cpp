// Messages built from the core's reports.
#include "windows/Texts.h"

#include <algorithm>

namespace tl {

namespace {

// A run can fail on hundreds of files; the box lists only this many.
constexpr size_t kFailuresListed = 5;

} // namespace

QString UnstorableText(const QString& field) {
    return QStringLiteral("「%1」に、設定ファイルに保存できない文字が含まれています。").arg(field);
}

QString SaveFailureText(const Error& error) {
    return QStringLiteral("設定ファイルを保存できませんでした。\n%1\n"
                          "設定はこのプログラムを終了するまで保持されます。")
        .arg(Q(error.message));
}

QString DamagedSettingsText(const LoadReport& report) {
    QString text;
    if (report.readError)
        text = QStringLiteral("設定ファイルを読み込めませんでした。\n%1\n")
                   .arg(Q(report.readError->message));
    else
        text = QStringLiteral("設定ファイルが壊れていました。\n");
    text += QStringLiteral("デバイスの設定 %1 件のうち %2 件を読み込みました。")
                .arg(report.recordsAnnounced)
                .arg(report.recordsKept);
    if (report.defaultProfileAdded)
        text += QStringLiteral("\n新しいデバイスの設定を 1 件追加しました。");
    if (report.copyError)
        text += QStringLiteral("\n壊れた設定ファイルの控えを保存できませんでした。\n%1")
                    .arg(Q(report.copyError->message));
    else if (!report.damagedCopy.empty())
        text += QStringLiteral("\n壊れた設定ファイルの控え: %1").arg(Q(report.damagedCopy));
    return text;
}

QString RunFailuresText(const std::vector<RunFailure>& failures) {
    QString text = QStringLiteral("%1 件のファイルを処理できませんでした。").arg(failures.size());
    const size_t listed = std::min(failures.size(), kFailuresListed);
    for (size_t i = 0; i < listed; ++i)
        text += QStringLiteral("\n%1\n    %2").arg(Q(failures[i].path), Q(failures[i].reason));
    if (failures.size() > listed)
        text += QStringLiteral("\nほか %1 件").arg(failures.size() - listed);
    return text;
}

QString ExplorerFailureText(const Error& error) {
    return QStringLiteral("エクスプローラーを起動できませんでした。\n%1").arg(Q(error.message));
}

QString MakeFolderFailureText(const Error& error) {
    return QStringLiteral("フォルダを作成できませんでした。\n%1").arg(Q(error.message));
}

} // namespace tl
