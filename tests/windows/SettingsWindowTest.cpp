// The settings window: its load, the details of a profile, and deleting profiles.
#include "WindowTest.h"
#include "windows/ElidedLabel.h"

#include <QListWidget>

namespace tl::test {
namespace {

// Drives the settings window as a user would and compares what its list and labels show with fixed
// texts. Open writes a settings file, starts the program on it and clicks through from the main
// window; the tests then select rows and press buttons by object name. Answers to questions are
// queued in the prompt before the click that raises them. The deletion tests look at three places
// in turn: the list on screen, the profiles in memory and the settings file.
QStringList Rows() {
    QStringList rows;
    auto* list = Control<QListWidget>("MainOptionF", "SettingsL");
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(list->item(i)->text());
    return rows;
}

// Reads the six labels in the order name, kind, destination, extensions, capacity and re-search,
// which is the order of the expected lists below. Text throws on a missing label, so a returned
// list has six entries.
QStringList Details() {
    QStringList texts;
    for (const char* name :
         {"DeviceL0", "DeviceL1", "DeviceL2", "DeviceL3", "DeviceL4", "DeviceL5"})
        texts.push_back(Text("MainOptionF", name));
    return texts;
}

class SettingsWindow : public WindowTest {
protected:
    // The start has to come first: Click looks for a displayed MainF and throws when there is
    // none.
    void Open(const std::vector<DeviceProfile>& profiles) {
        StartWith(profiles);
        Click("MainF", "Label5");
    }
};

TEST_F(SettingsWindow, LoadsTheLibraryTheListAndTheFirstProfile) {
    DeviceProfile second = Profile("", "C:\\Tumbleload", 2);
    second.Extensions = u".mp3;.wma";
    Open({Profile("Player", "E:\\Music"), second});
    QWidget* w = Window("MainOptionF");
    EXPECT_EQ(w->windowTitle(), "Tumbleloadの設定");
    EXPECT_EQ(w->size(), QSize(414, 414));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(184, 250));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_EQ(Text("MainOptionF", "FromFL"), "C:\\Music");
    EXPECT_EQ(Text("MainOptionF", "Label5"), "ライブラリの場所（転送元）");
    EXPECT_EQ(Rows(), QStringList({"Player", ""}));
    // The details below belong to the first profile although no row is selected, so they come from
    // the load and not from a selection.
    EXPECT_TRUE(Control<QListWidget>("MainOptionF", "SettingsL")->selectedItems().isEmpty());
    EXPECT_EQ(Details(),
              QStringList({"Player", "リムーバブル ディスク", "E:\\Music", ".mp3", "128", "有効"}));

    SelectRow(1); // an empty name is still a row that can be chosen
    EXPECT_EQ(Details(),
              QStringList({"", "ハード ディスク", "C:\\Tumbleload", ".mp3;.wma", "128", "有効"}));
}

// Three numbers stored in a profile and the texts that two of them turn into. The capacity has no
// text of its own because the label shows the plain number.
struct DetailCase {
    int16_t kind;
    int16_t reSearch;
    int32_t capacity;
    const char* kindText;
    const char* reSearchText;
};

// GoogleTest finds this by argument-dependent lookup and names the case by its kind instead of
// dumping the bytes of the struct.
void PrintTo(const DetailCase& c, std::ostream* out) {
    *out << "kind " << c.kind;
}

class ProfileDetails : public SettingsWindow, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(ProfileDetails, ShowKindCapacityAndReSearch) {
    DeviceProfile p = Profile("P", "E:\\Music", GetParam().kind);
    p.ReSearch = GetParam().reSearch;
    p.CapacityMB = GetParam().capacity;
    Open({p});
    EXPECT_EQ(Text("MainOptionF", "DeviceL1"), QString::fromUtf8(GetParam().kindText));
    EXPECT_EQ(Text("MainOptionF", "DeviceL4"), QString::number(GetParam().capacity));
    EXPECT_EQ(Text("MainOptionF", "DeviceL5"), QString::fromUtf8(GetParam().reSearchText));
}

// Kinds 0 to 5 each have a text, while 6 and -1, just outside that range, leave the label empty. A
// re-search of 0 reads 無効, and both 1 and 2 read 有効. The capacities 0 and -5 are shown as they
// are, without clamping.
INSTANTIATE_TEST_SUITE_P(Windows, ProfileDetails,
                         ::testing::Values(DetailCase{0, 1, 128, "不明", "有効"},
                                           DetailCase{1, 0, 128, "リムーバブル ディスク", "無効"},
                                           DetailCase{2, 2, 1, "ハード ディスク", "有効"},
                                           DetailCase{3, 1, 32767, "ネットワーク ドライブ", "有効"},
                                           DetailCase{4, 1, -5, "CD-ROM", "有効"},
                                           DetailCase{5, 1, 0, "RAM ディスク", "有効"},
                                           DetailCase{6, 1, 128, "", "有効"},
                                           DetailCase{-1, 1, 128, "", "有効"}));

// One press of the delete button: how many of the profiles A, B and C exist, which row is clicked
// before, the queued answers, the exact messages expected and the names that remain.
struct DeleteCase {
    const char* name;
    int profiles;
    int row; // -1: none selected
    std::deque<PromptAnswer> answers;
    QStringList messages;
    QStringList rows;
};

void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteProfile : public SettingsWindow, public ::testing::WithParamInterface<DeleteCase> {};

const char* const kSelect = "項目を選択してください";
const char* const kOnlyOne = "設定が一つしか無いため削除することはできません";
const char* const kConfirm = "選択した設定を削除してもよろしいですか？";

TEST_P(DeleteProfile, ChecksAsksAndMovesTheRestUp) {
    const DeleteCase& c = GetParam();
    const std::vector<DeviceProfile> all = {Profile("A", "E:\\A", 2), Profile("B", "E:\\B", 1),
                                            Profile("C", "E:\\C", 3)};
    // Takes the first c.profiles entries, so 2 gives A and B. The number must not exceed the three
    // profiles in all.
    Open({all.begin(), all.begin() + c.profiles});
    if (c.row >= 0)
        SelectRow(c.row);
    // Queued before the click, since the prompt takes its answer while the click is being handled.
    // A question that finds the queue empty fails the test, so the cases without answers also
    // prove that no question was asked.
    prompt.answers = c.answers;
    Click("MainOptionF", "Command2");

    EXPECT_EQ(prompt.asked, c.messages);
    EXPECT_EQ(Rows(), c.rows);
    // An assertion that ends the test here, because the loop below would otherwise read profiles
    // that may not exist. Devices counts from 1 and the rows from 0, hence i + 1.
    ASSERT_EQ(state.Header.DeviceCount, c.rows.size());
    for (int i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(QString::fromStdU16String(state.Devices(i + 1).Name), c.rows[i]);
    // Nothing reaches the file before the next save.
    EXPECT_EQ(SavedSettings().Header.DeviceCount, c.profiles);
}

// MiddleOfThree shows the move: with B gone, C goes from place 3 to place 2 and the count falls to
// 2. OnlyProfile is refused even though its row is selected. The lambda turns the names into test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Windows, DeleteProfile,
    ::testing::Values(DeleteCase{"NoRowSelected", 3, -1, {}, {kSelect}, {"A", "B", "C"}},
                      DeleteCase{"OnlyProfile", 1, 0, {}, {kOnlyOne}, {"A"}},
                      DeleteCase{"AnsweredNo", 2, 0, {PromptAnswer::No}, {kConfirm}, {"A", "B"}},
                      DeleteCase{"FirstOfThree", 3, 0, {PromptAnswer::Yes}, {kConfirm}, {"B", "C"}},
                      DeleteCase{
                          "MiddleOfThree", 3, 1, {PromptAnswer::Yes}, {kConfirm}, {"A", "C"}},
                      DeleteCase{"LastOfThree", 3, 2, {PromptAnswer::Yes}, {kConfirm}, {"A", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindow, AfterDeletingNothingIsSelectedAndTheKindShowsAsItsCode) {
    Open({Profile("A", "E:\\A", 2), Profile("B", "E:\\B", 1)});
    SelectRow(0);
    prompt.answers = {PromptAnswer::Yes};
    Click("MainOptionF", "Command2");
    EXPECT_TRUE(Control<QListWidget>("MainOptionF", "SettingsL")->selectedItems().isEmpty());
    // The kind label holds the bare number 1 of profile B here. Clicking the row below fills the
    // label again, this time with the text for kind 1.
    EXPECT_EQ(Details(), QStringList({"B", "1", "E:\\B", ".mp3", "128", "有効"}));
    SelectRow(0);
    EXPECT_EQ(Text("MainOptionF", "DeviceL1"), "リムーバブル ディスク");
}

TEST_F(SettingsWindow, ListChangesWaitWhileTheDeviceDialogIsOpen) {
    Open({Profile("A", "E:\\A"), Profile("B", "E:\\B")});
    Click("MainOptionF", "Command3"); // the device dialog opens on a third profile
    // The buttons pressed below must be on a displayed MainOptionF, and this is the click with
    // which Open brings it up.
    Click("MainF", "Label5");
    const char* refused = "デバイスの設定を閉じてから、もう一度操作してください。";
    for (const char* button : {"Command1", "Command2", "Command3"}) {
        // Emptied in each round, so that the refusal has to be the one message of this button.
        prompt.asked.clear();
        // With a Yes waiting, a delete button that asked its usual question would really delete,
        // and the count below would show it.
        prompt.answers = {PromptAnswer::Yes};
        SelectRow(0);
        Click("MainOptionF", button);
        EXPECT_EQ(prompt.asked, QStringList{refused}) << button;
        // Two profiles from the file and the one added by Command3. The selected index stays on
        // that third profile although row 0 was clicked.
        EXPECT_EQ(state.Header.DeviceCount, 3) << button;
        EXPECT_EQ(state.SelectedIndex, 3) << button;
    }
}

TEST_F(SettingsWindow, LongPathsShowAnEllipsisAndKeepTheirText) {
    // This path has 50 characters: 3 for the drive, 30 times the letter a and 17 for the rest. It
    // is meant to be wider than the label.
    const std::string longDest = "E:\\" + std::string(30, 'a') + "\\Music\\Player\\end";
    const std::string shortDest = "E:\\Music";
    Open({Profile("Long", longDest), Profile("Short", shortDest)});
    struct Case {
        const char* label;
        int row;
        std::string text;
        bool elided;
    };
    const Case cases[] = {
        {"DeviceL2", 0, longDest, true},
        {"DeviceL2", 1, shortDest, false},
        {"FromFL", 1, "C:\\Music", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SelectRow(c.row);
        auto* label = Control<ElidedLabel>("MainOptionF", c.label);
        EXPECT_EQ(label->text(), QString::fromStdString(c.text));
        // Shown gives the text as drawn, which may be shortened, while text keeps the whole path.
        const QString shown = label->Shown();
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.elided) << shown.toStdString();
        // Measured with the label's own font, so the check holds for whatever font the test
        // machine has.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        if (c.elided) {
            // The drive and the last folder both survive, so the ellipsis stands in the middle of
            // the path.
            EXPECT_TRUE(shown.startsWith("E:\\")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith("end")) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, label->text());
        }
    }
}

} // namespace
} // namespace tl::test
