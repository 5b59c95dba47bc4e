// Folders dropped from the file manager onto the dialogs' drop labels and path boxes.
#include "WindowTest.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace tl::test {
namespace {

// Delivers a drag entering and a drop on `target`, as the window system would.
void Drop(QWidget* target, QMimeData* data) {
    // Both events carry the same mime data and the same point, the middle of the widget in its own
    // coordinates. Qt hands a drop to the widget that accepted the drag before it, so the enter
    // event has to go first. Neither event takes ownership of `data`; the caller deletes it.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// `control` receives the drop and `box` is the path box read afterwards. They are the same name
// when the drop goes straight onto the box.
struct Target {
    const char* window;
    const char* control;
    const char* box;
};

// A non-null `text` wins over `files`, which is then not looked at. A null `expected` means that
// the box must keep the text it had before the drop.
struct DropCase {
    const char* name;
    std::vector<std::string> files; // relative to drive E's folder
    const char* text;               // offered instead of files when not null
    const char* expected;           // the box afterwards
};

// GoogleTest finds PrintTo by the argument's namespace, so it has to stay beside the type; without
// it a failure would print raw bytes.
void PrintTo(const Target& t, std::ostream* out) {
    *out << t.window << "." << t.control;
}
void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

// Both dialogs on both of their drop targets, with every kind of drop.
class FolderDrop : public WindowTest,
                   public ::testing::WithParamInterface<std::tuple<Target, DropCase>> {
protected:
    void SetUp() override {
        drives.temp().makeFolder("drive-E/Music");
        drives.temp().makeFolder("drive-E/Rock");
        drives.temp().makeFolder("drive-E/曲");
        drives.temp().writeFile("drive-E/Music.lnk", "shortcut");
        // The file's content is no real link. Its target is this entry, so the path here and the
        // file name above must agree.
        services.shortcuts[u"E:\\Music.lnk"] = u"E:\\Music";
        StartWith({Profile("Player", "C:\\Tumbleload")});
        Click("MainF", "Label5");
        // Both dialogs are reached from the settings window. The device dialog needs a selected
        // row first, the library dialog does not.
        if (std::string(std::get<0>(GetParam()).window) == "OptionF") {
            SelectRow(0);
            Click("MainOptionF", "Command1");
        } else {
            Click("MainOptionF", "Command5");
        }
    }
};

TEST_P(FolderDrop, FillsTheBoxWithTheFirstFile) {
    const auto& [target, c] = GetParam();
    auto* data = new QMimeData;
    if (c.text) {
        data->setText(QString::fromUtf8(c.text));
    } else {
        QList<QUrl> urls;
        // A name that starts with a slash is used as an absolute path; others are joined to the
        // folder that stands for drive E. `u8path` keeps 曲 intact where the narrow encoding is not
        // UTF-8.
        for (const std::string& file : c.files)
            urls.push_back(QUrl::fromLocalFile(
                file.front() == '/'
                    ? QString::fromStdString(file)
                    : QString::fromStdU16String(
                          (drives.dropRoot('E') / std::filesystem::u8path(file)).u16string())));
        data->setUrls(urls);
    }
    auto* box = Control<QLineEdit>(target.window, target.box);
    const QString before = box->text();
    Drop(Control(target.window, target.control), data);
    delete data;

    const QString expected = c.expected ? QString::fromUtf8(c.expected) : before;
    // A line edit inserts dropped text into what it already holds, so only containment can be
    // checked. The same text on a label must leave the box as it was.
    if (c.text && std::string(target.control) == target.box) {
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(c.text))); // the box takes text itself
    } else {
        EXPECT_EQ(box->text(), expected);
    }
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(state.Header.LibraryPath, u"C:\\Music"); // nothing stored before OK
    EXPECT_EQ(state.Devices(1).DestPath, u"C:\\Tumbleload");
}

// Four targets times five drops give twenty tests.
INSTANTIATE_TEST_SUITE_P(
    Windows, FolderDrop,
    ::testing::Combine(
        ::testing::Values(Target{"OptionF", "Label2", "ToT"}, Target{"OptionF", "ToT", "ToT"},
                          Target{"LibSetF", "Label5", "FromFT"},
                          Target{"LibSetF", "FromFT", "FromFT"}),
        ::testing::Values(DropCase{"OneFolder", {"Rock"}, nullptr, "E:\\Rock"},
                          DropCase{"FirstOfThree", {"曲", "Rock", "Music"}, nullptr, "E:\\曲"},
                          DropCase{"Shortcut", {"Music.lnk"}, nullptr, "E:\\Music"},
                          DropCase{"OutsideEveryDrive", {"/"}, nullptr, nullptr},
                          DropCase{"TextOnly", {}, "E:\\Rock", nullptr})),
    [](const auto& info) {
        // The parts make names such as OptionF_Label2_OneFolder. Test names must be unique and
        // hold only letters, digits and underscores.
        const Target& t = std::get<0>(info.param);
        return std::string(t.window) + "_" + t.control + "_" + std::get<1>(info.param).name;
    });

} // namespace
} // namespace tl::test
