// Fixtures of the window tests: drives and the settings file in a temporary folder, a prompt
// answered from a queue, and windows and controls found by object name.
#pragma once

#include "Drives.h"
#include "ForwardingServices.h"
#include "engine/RunState.h"
#include "services/Clock.h"
#include "settings/SetPar.h"
#include "windows/Prompt.h"
#include "windows/WindowFlow.h"

#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tl::test {

// Answers message boxes with the answers queued in advance and records every text asked.
class QueuedPrompt : public Prompt {
public:
    std::deque<PromptAnswer> answers;
    QStringList asked;
    // Runs when a message is asked, before it is answered.
    std::function<void(const QString&)> onAsk;

    // The folders the folder dialog gives, one per opening (an empty text is a cancel), and the
    // native folders it was opened in.
    std::deque<QString> folders;
    QStringList pickStarts;

    PromptAnswer Ask(QWidget* parent, const QString& text, PromptButtons buttons) override;
    QString PickFolder(QWidget* parent, const QString& start) override;
};

// The platform with the program in C:\Tumbleload, counted explorer starts, chosen shortcut
// targets, failing writes and a hook before each copy.
class TestServices : public ForwardingServices {
public:
    using ForwardingServices::ForwardingServices;

    int explorerStarts = 0;
    bool failWrites = false;
    // ReadWholeFile fails as on a file that the user may not read or another program locked.
    bool failReads = false;
    // LockInstance fails as where no lock file can be had anywhere (a read-only folder).
    bool failLocks = false;
    std::map<std::u16string, std::u16string> shortcuts;
    // Called before each copy; a returned Error fails the copy.
    std::function<Status(const std::u16string& source)> beforeCopy;

    std::u16string AppFolder() override { return u"C:\\Tumbleload"; }
    Status OpenExplorer() override;
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override;
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override;
    Result<std::string> ReadWholeFile(const std::u16string& path) override;
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override;
    Status CopyFile(const std::u16string& source, const std::u16string& destFolder) override;
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override;
};

// A profile on a destination, with the default's other values.
DeviceProfile Profile(const std::string& name, const std::string& dest, int16_t kind = 1);

// The displayed top-level window of that object name, or null.
QWidget* Window(const char* name);
// Object names of the displayed windows, sorted.
QStringList OpenWindows();
// A control of a displayed window; throws when there is none, failing the test.
template <class T = QWidget> T* Control(const char* window, const char* name) {
    QWidget* w = Window(window);
    T* control = w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!control)
        throw std::runtime_error(std::string("no control ") + window + "." + name);
    return control;
}
void Click(const char* window, const char* control);
void CloseBox(const char* window);
void SetText(const char* window, const char* box, const QString& text);
QString Text(const char* window, const char* control);
// Clicks row `row` of the settings window's list.
void SelectRow(int row);
// Runs queued calls and the deletion of closed windows.
void Settle();

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Start-up without a settings file.
    void StartFirstRun();
    // A first run ended (as by a kill) while its device settings dialog was open, with a name
    // typed and the library changed; then start-up again.
    void StartAfterKilledFirstRun();
    // Start-up with a settings file holding these profiles and the library C:\Music.
    void StartWith(const std::vector<DeviceProfile>& profiles);
    // The settings as the file holds them now.
    SetParState SavedSettings();

    // A native path below a drive's folder.
    std::filesystem::path Native(char letter, const std::string& relative = {}) const;

    // J: is a CD-ROM drive without a disc, a letter that the Wine prefix has too.
    Drives drives{{{'C', 2}, {'E', 1}, {'J', 4, false}}};
    TestServices services{drives.services()};
    SetParState state;
    QueuedPrompt prompt;
    SystemClock clock;
    RunState run;
    WindowFlow flow{state, services, prompt, clock, run};
    bool programEnded = false;
};

} // namespace tl::test
