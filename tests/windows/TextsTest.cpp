// The messages built from the core's reports.
#include "windows/Texts.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Checks the user messages without a window or a file: each test fills a report or a list of
// failures by hand, passes it to a text function and looks for fragments in the result. Report
// makes the basic damaged report, and WithoutCopy and Unreadable each change one aspect of it, so
// that the cases can be combined from them. Matching fragments instead of whole texts leaves the
// wording in between free.
Error Failure(const char16_t* message) {
    return Error{std::make_error_code(std::errc::io_error), message};
}

// Every text in contains must occur in the message and no text in lacks may. Both hold UTF-8 and
// are converted when compared.
struct DamagedCase {
    const char* name;
    LoadReport report;
    std::vector<const char*> contains;
    std::vector<const char*> lacks;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedSettings : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSettings, TellsWhatWasRecovered) {
    const QString text = DamagedSettingsText(GetParam().report);
    for (const char* part : GetParam().contains)
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString();
    for (const char* part : GetParam().lacks)
        EXPECT_FALSE(text.contains(QString::fromUtf8(part))) << text.toStdString();
}

LoadReport Report(int kept, int announced, bool added) {
    LoadReport r;
    r.damaged = true;
    r.recordsKept = kept;
    r.recordsAnnounced = announced;
    r.defaultProfileAdded = added;
    r.damagedCopy = u"C:\\Tumbleload\\tumbleload.ini.damaged";
    return r;
}

// Takes the report by value and returns the changed copy. The path is cleared along with setting
// the error, since a failed copy leaves no file to name.
LoadReport WithoutCopy(LoadReport r) {
    r.damagedCopy.clear();
    r.copyError = Failure(u"C:\\Tumbleload\\tumbleload.ini.damaged: access denied");
    return r;
}

// The damaged flag and the path of the copy stay set. The message must nevertheless speak of a
// failed read and not of a damaged file, so the read error takes precedence.
LoadReport Unreadable(LoadReport r) {
    r.readError = Failure(u"C:\\Tumbleload\\tumbleload.ini: input/output error");
    return r;
}

// The message names the announced number before the kept one: Report(2, 3, false) becomes 3 件のうち 2
// 件. CopyFailed excludes 控え with its colon, because the word alone also occurs in the sentence
// about the failed copy.
INSTANTIATE_TEST_SUITE_P(
    Windows, DamagedSettings,
    ::testing::Values(
        DamagedCase{"SomeRecordsKept",
                    Report(2, 3, false),
                    {"設定ファイルが壊れていました。", "デバイスの設定 3 件のうち 2 件",
                     "控え: C:\\Tumbleload\\tumbleload.ini.damaged"},
                    {"追加", "できませんでした", "上書きしません"}},
        DamagedCase{"NothingLeftGetsTheDefault",
                    Report(0, 4, true),
                    {"デバイスの設定 4 件のうち 0 件", "新しいデバイスの設定を 1 件追加しました。"},
                    {}},
        DamagedCase{"CopyFailed",
                    WithoutCopy(Report(1, 2, false)),
                    {"控えを保存できませんでした。", "access denied", "確認するまで上書きしません"},
                    {"控え: "}},
        DamagedCase{"Unreadable",
                    Unreadable(Report(0, 0, true)),
                    {"設定ファイルを読み込めませんでした。", "input/output error",
                     "確認するまで上書きしません"},
                    {"壊れていました"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunFailures, CountsAllAndListsTheFirstFive) {
    std::vector<RunFailure> failures;
    // Seven different paths, 1.mp3 to 7.mp3. Adding i to the character 0 gives one digit, which
    // works up to 9.
    for (int i = 1; i <= 7; ++i)
        failures.push_back({u"E:\\Music\\" + std::u16string(1, char16_t(u'0' + i)) + u".mp3",
                            u"read-only medium"});
    const QString text = RunFailuresText(failures);
    EXPECT_TRUE(text.startsWith(QStringLiteral("7 件のファイルを処理できませんでした。")));
    // Each entry is the path on one line and the reason, indented by four spaces, on the next.
    EXPECT_TRUE(text.contains(QStringLiteral("E:\\Music\\5.mp3\n    read-only medium")));
    EXPECT_FALSE(text.contains(QStringLiteral("6.mp3")));
    // Seven failures less the five listed leave two.
    EXPECT_TRUE(text.endsWith(QStringLiteral("ほか 2 件")));

    // With nothing left out, the closing line is absent altogether.
    EXPECT_FALSE(RunFailuresText({failures[0]}).contains(QStringLiteral("ほか")));
}

TEST(RunFailures, GroupsTheSamePathAndReason) {
    const RunFailure full{u"E:\\Music\\a.mp3", u"E:\\Music\\a.mp3: no space"};
    const RunFailure other{u"E:\\Music\\b.mp3", u"E:\\Music\\b.mp3: denied"};
    // Shares its reason with the first failure but not its path, so it must get an entry of its
    // own: a group needs both to match.
    const RunFailure sameReasonOtherPath{u"F:\\a.mp3", u"E:\\Music\\a.mp3: no space"};
    const QString text = RunFailuresText({full, other, full, full, sameReasonOtherPath});
    // The headline counts the five failures, not the three groups they form.
    EXPECT_TRUE(text.startsWith(QStringLiteral("5 件のファイルを処理できませんでした。")));
    // The line break in the search text matters, because the reason repeats the path, followed
    // there by a colon.
    EXPECT_EQ(text.count(QStringLiteral("E:\\Music\\a.mp3\n")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a.mp3: no space（3 回）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("b.mp3: denied\n"))) << text.toStdString();
    // A failure that occurred once carries no count in brackets.
    EXPECT_FALSE(text.contains(QStringLiteral("denied（"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("F:\\a.mp3\n"))) << text.toStdString();

    // Beyond five groups, the rest is counted in failures, not in groups.
    std::vector<RunFailure> many;
    // Seven paths with two failures each make 14. The five groups listed cover 10 of them, which
    // leaves the 4 expected at the end.
    for (int i = 0; i < 7; ++i)
        for (int twice = 0; twice < 2; ++twice)
            many.push_back({u"E:\\" + std::u16string(1, char16_t(u'0' + i)), u"denied"});
    const QString grouped = RunFailuresText(many);
    EXPECT_TRUE(grouped.startsWith(QStringLiteral("14 件")));
    EXPECT_TRUE(grouped.endsWith(QStringLiteral("ほか 4 件"))) << grouped.toStdString();
}

// The headline comes first, and the error's own message, with the path in it, follows unchanged.
TEST(SaveFailure, NamesTheProblem) {
    const QString text = SaveFailureText(Failure(u"C:\\Tumbleload\\tumbleload.ini: disk full"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("設定ファイルを保存できませんでした。")));
    EXPECT_TRUE(text.contains(QStringLiteral("tumbleload.ini: disk full")));
}

} // namespace
} // namespace tl
