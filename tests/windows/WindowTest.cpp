// Fixtures of the window tests.
#include "WindowTest.h"

#include "base/Text.h"
#include "settings/Func.h"
#include "settings/MainC.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>

namespace tl::test {

// Supplies what the window tests run on: a prompt that answers from queues, services that pass
// calls on to the temporary drives unless a test makes them fail, and helpers that find windows by
// object name and send them input. A start method prepares the settings file if one is needed and
// then runs Main on the fixture's state. Clicks are handled before the helper returns, so a test
// can check the outcome at once. Lookups that find nothing throw, which GoogleTest reports as a
// failure of that test.
QString QueuedPrompt::PickFolder(QWidget*, const QString& start) {
    pickStarts.push_back(start);
    if (folders.empty()) {
        ADD_FAILURE() << "unexpected folder dialog";
        return {};
    }
    const QString folder = folders.front();
    folders.pop_front();
    return folder;
}

PromptAnswer QueuedPrompt::Ask(QWidget*, const QString& text, PromptButtons buttons) {
    asked.push_back(text);
    // Runs before the queue is examined, so the hook can still add the answer to this very
    // question.
    if (onAsk)
        onAsk(text);
    // A plain message takes nothing from the queue, so the answers stay in line with the real
    // questions.
    if (buttons == PromptButtons::Ok)
        return PromptAnswer::Ok;
    if (answers.empty()) {
        // Marks the test as failed without stopping it, and the window code goes on with No.
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return PromptAnswer::No;
    }
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

// Counts the start instead of opening a real Explorer window.
Status TestServices::OpenExplorer() {
    ++explorerStarts;
    return {};
}

Result<std::u16string> TestServices::ShortcutTarget(const std::u16string& path) {
    // Targets set by the test come first, and other paths are resolved by the inner services.
    if (const auto it = shortcuts.find(path); it != shortcuts.end())
        return it->second;
    return m_inner.ShortcutTarget(path);
}

Status TestServices::WriteFileAtomic(const std::u16string& path, const std::string& bytes) {
    // Returns before the inner services are reached, so a file already on disk keeps its content.
    if (failWrites)
        return Error{std::make_error_code(std::errc::no_space_on_device),
                     path + u": no space left on the device"};
    return m_inner.WriteFileAtomic(path, bytes);
}

Result<std::string> TestServices::ReadWholeFile(const std::u16string& path) {
    if (failReads)
        return Error{std::make_error_code(std::errc::permission_denied),
                     path + u": permission denied"};
    return m_inner.ReadWholeFile(path);
}

Result<std::unique_ptr<InstanceLock>> TestServices::LockInstance(const std::u16string& path) {
    if (failLocks)
        return Error{std::make_error_code(std::errc::read_only_file_system),
                     path + u": Read-only file system"};
    return m_inner.LockInstance(path);
}

Status TestServices::CopyFile(const std::u16string& source, const std::u16string& destFolder) {
    // An empty hook must be skipped, since calling an empty std::function throws. An error from
    // the hook ends the copy before any file is touched.
    if (beforeCopy)
        if (Status s = beforeCopy(source); !s)
            return s;
    return m_inner.CopyFile(source, destFolder);
}

Result<int64_t> TestServices::CopyFileWith(const std::u16string& source,
                                           const std::u16string& destFolder,
                                           const CopyRules& rules) {
    // The same hook as in CopyFile, but the error is taken out of the Status because this method
    // returns a Result.
    if (beforeCopy)
        if (Status s = beforeCopy(source); !s)
            return s.error();
    return m_inner.CopyFileWith(source, destFolder, rules);
}

DeviceProfile Profile(const std::string& name, const std::string& dest, int16_t kind) {
    DeviceProfile p = DefaultProfile(u"C:\\Tumbleload");
    p.Name = U16(name);
    p.DestPath = U16(dest);
    // Derived from the destination just set, so it has to follow that line. Otherwise it would
    // keep the default's folder.
    p.DestSubPath = WithoutDrivePart(p.DestPath);
    p.DriveKind = kind;
    return p;
}

// The program's folder must exist before a start can save settings in it. The handler sets a flag
// that tests can read.
WindowTest::WindowTest() {
    drives.temp().makeFolder("drive-C/Tumbleload");
    drives.temp().makeFolder("drive-C/Music");
    flow.SetLastWindowClosedHandler([this] { programEnded = true; });
}

// Runs while the members are still alive, so windows waiting for deletion go before the flow and
// state they were opened with.
WindowTest::~WindowTest() {
    Settle();
}

void WindowTest::StartFirstRun() {
    Main(state, services, flow);
}

void WindowTest::StartAfterKilledFirstRun() {
    {
        // The first run has its own state and flow but shares the services, so what it wrote is
        // found by the second run.
        SetParState first;
        RunState firstRun;
        WindowFlow killed{first, services, prompt, clock, firstRun};
        Main(first, services, killed);
        SetText("LibSetF", "FromFT", "C:\\Music");
        Click("LibSetF", "Command1");
        Settle();
        // Checks that the dialog is the one window open; otherwise the test would go on from a
        // different situation.
        if (OpenWindows() != QStringList{"OptionF"})
            throw std::runtime_error("the first run did not reach the device settings dialog");
        SetText("OptionF", "NameT", "Half typed");
        // Its windows go without their close handlers, and its lock with it.
    }
    // Deletes what is left of the first run before the second opens windows with the same object
    // names.
    Settle();
    Main(state, services, flow);
}

void WindowTest::StartWith(const std::vector<DeviceProfile>& profiles) {
    // A separate state is written to disk, so the fixture's own state gets its values by loading
    // them, as in a real start.
    SetParState saved;
    saved.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    saved.Header.LibraryPath = u"C:\\Music";
    for (const DeviceProfile& p : profiles)
        saved.Devices.push_back(p);
    saved.Header.DeviceCount = static_cast<int16_t>(profiles.size());
    if (!SaveSettings(saved, services))
        throw std::runtime_error("settings not written");
    Main(state, services, flow);
}

// Loads into a fresh state, so changes that exist in memory alone do not show up here.
SetParState WindowTest::SavedSettings() {
    SetParState saved;
    saved.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    LoadSettings(saved, services);
    return saved;
}

QWidget* Window(const char* name) {
    // Hidden windows remain in Qt's list, so visibility is checked as well as the name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

QStringList OpenWindows() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->objectName().isEmpty())
            names.push_back(w->objectName());
    // Qt promises no order for its top-level widgets, and sorting makes the names comparable.
    names.sort();
    return names;
}

void Click(const char* window, const char* control) {
    QTest::mouseClick(Control(window, control), Qt::LeftButton);
}

void CloseBox(const char* window) {
    QWidget* w = Window(window);
    if (!w)
        throw std::runtime_error(std::string("no window ") + window);
    w->close();
}

// Setting the text this way emits textChanged but not textEdited, unlike real typing.
void SetText(const char* window, const char* box, const QString& text) {
    Control<QLineEdit>(window, box)->setText(text);
}

QString Text(const char* window, const char* control) {
    QWidget* c = Control(window, control);
    if (auto* label = qobject_cast<QLabel*>(c))
        return label->text();
    if (auto* box = qobject_cast<QLineEdit*>(c))
        return box->text();
    throw std::runtime_error(std::string("no text in ") + control);
}

void SelectRow(int row) {
    auto* list = Control<QListWidget>("MainOptionF", "SettingsL");
    const QRect box = list->visualItemRect(list->item(row));
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list itself. The row must exist.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// The order counts: queued calls may close windows, whose deletion is then carried out by the
// second line. It is requested explicitly because processEvents alone can leave deferred deletions
// pending.
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::filesystem::path WindowTest::Native(char letter, const std::string& relative) const {
    // Appending an empty path would add a trailing separator, so the drive's folder is returned as
    // it is. Other paths are read as UTF-8 whatever the system's code page.
    return relative.empty() ? drives.root(letter)
                            : drives.root(letter) / std::filesystem::u8path(relative);
}

} // namespace tl::test
