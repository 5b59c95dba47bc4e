// The library folder dialog: its load, the existence test on OK and on the close box.
#include "WindowTest.h"

namespace tl::test {
namespace {

// The dialog opened from the settings window.
class LibraryDialog : public WindowTest {
protected:
    // The paths that the cases type must already exist when they press OK, so the two folders and
    // the plain file are made first. The dialog is then reached as a user reaches it: Label5 opens
    // the settings window, and Command5 there opens LibSetF.
    void SetUp() override {
        drives.temp().makeFolder("drive-C/Songs");
        drives.temp().makeFolder("drive-C/한");
        drives.temp().writeFile("drive-C/list.txt", "x");
        StartWith({Profile("Player", "E:\\Music")});
        Click("MainF", "Label5");
        Click("MainOptionF", "Command5");
    }
};

TEST_F(LibraryDialog, LoadsTheLibraryInAnOrdinaryWindow) {
    QWidget* w = Window("LibSetF");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "ライブラリの設定");
    EXPECT_EQ(w->size(), QSize(421, 158));
    EXPECT_EQ(w->windowType(), Qt::Window);
    // Different limits mean that the dialog can be resized, unlike the main window, whose minimum
    // and maximum sizes are equal.
    EXPECT_NE(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(Text("LibSetF", "FromFT"), "C:\\Music");
    EXPECT_EQ(Text("LibSetF", "Label1"), "ライブラリの場所（転送元）");
}

struct LibraryCase {
    const char* name;
    const char* path;
    bool byCloseBox;
    const char* message; // null when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LibraryCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LibraryCase& c, std::ostream* out) {
    *out << c.name;
}

class LibraryLeave : public LibraryDialog, public ::testing::WithParamInterface<LibraryCase> {};

// Both ways out go through the same checks. A refused path must leave the dialog and the state as
// they were; an accepted one must reach the state and the settings window, but not yet the file.
TEST_P(LibraryLeave, AcceptsOnlyAnExistingStorablePath) {
    const LibraryCase& c = GetParam();
    SetText("LibSetF", "FromFT", QString::fromUtf8(c.path));
    if (c.byCloseBox)
        CloseBox("LibSetF");
    else
        Click("LibSetF", "Command1");
    Settle();
    if (c.message) {
        // Comparing with a list of one also proves that the message is shown only once.
        EXPECT_EQ(prompt.asked, QStringList{QString::fromUtf8(c.message)});
        // MainOptionF is not among the open windows while the dialog is up; it is listed again
        // once a path is accepted.
        EXPECT_EQ(OpenWindows(), QStringList({"LibSetF", "MainF"}));
        EXPECT_EQ(Text("LibSetF", "FromFT"), QString::fromUtf8(c.path));
        EXPECT_EQ(state.Header.LibraryPath, u"C:\\Music");
        return;
    }
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(OpenWindows(), QStringList({"MainF", "MainOptionF"}));
    EXPECT_EQ(Text("MainOptionF", "FromFL"), QString::fromUtf8(c.path));
    EXPECT_EQ(QString::fromStdU16String(state.Header.LibraryPath), QString::fromUtf8(c.path));
    // Not saved until the next save.
    EXPECT_EQ(SavedSettings().Header.LibraryPath, u"C:\\Music");
}

const char* const kInvalid = "無効なフォルダです。";

// The last argument makes each name part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, LibraryLeave,
    ::testing::Values(LibraryCase{"ExistingFolder", "C:\\Songs", false, nullptr},
                      LibraryCase{"ExistingFolderByCloseBox", "C:\\Songs", true, nullptr},
                      LibraryCase{"PlainFilePasses", "C:\\list.txt", false, nullptr},
                      LibraryCase{"MissingFolder", "C:\\Nowhere", false, kInvalid},
                      LibraryCase{"MissingFolderByCloseBox", "C:\\Nowhere", true, kInvalid},
                      LibraryCase{"MissingDrive", "Q:\\Music", false, kInvalid},
                      LibraryCase{"Empty", "", false, kInvalid},
                      LibraryCase{"EmptyByCloseBox", "", true, kInvalid},
                      // The options file keeps what code page 932 cannot hold.
                      LibraryCase{"OutsideCodePage932", "C:\\한", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryDialog, ShellButtonStartsTheExplorerAndStaysOpen) {
    Click("LibSetF", "Command5");
    EXPECT_EQ(services.explorerStarts, 1);
    EXPECT_NE(Window("LibSetF"), nullptr);
}

// OK changes only the state; the file must hold the new path once both remaining windows have been
// closed.
TEST_F(LibraryDialog, ChangedLibraryReachesTheFileWithTheNextSave) {
    SetText("LibSetF", "FromFT", "C:\\Songs");
    Click("LibSetF", "Command1");
    CloseBox("MainOptionF");
    CloseBox("MainF");
    EXPECT_EQ(SavedSettings().Header.LibraryPath, u"C:\\Songs");
}

} // namespace
} // namespace tl::test
