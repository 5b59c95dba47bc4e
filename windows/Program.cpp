// The program's start: the platform's services, start-up, then the window system's loop.
#include "windows/Program.h"

#include "engine/StartRun.h"
#include "services/Clock.h"
#include "services/Services.h"
#include "settings/MainC.h"
#include "windows/Language.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/TrayWatch.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tl {

FirstRunFolders DesktopFirstRunFolders(Services& services) {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return ProposedFirstRunFolders(
        services, music.isEmpty() ? std::string() : QDir::toNativeSeparators(music).toStdString());
}

int RunProgram(QApplication& app) {
    InitResources();
    const Language language = StartLanguage();
    const auto translator = UseLanguage(app, language);
    const auto qtTexts = UseQtTexts(app, language);
    app.setWindowIcon(ProgramIcon());
    // The flow ends the program itself once no window is open, so that a window closing just
    // before its handler shows the next one does not end it.
    app.setQuitOnLastWindowClosed(false);

    MessageBoxPrompt prompt;
    const auto cannotStart = [&prompt](const Error& error) {
        prompt.Ask(nullptr,
                   QCoreApplication::translate("Program", "Tumbleload を起動できません。\n%1")
                       .arg(Q(error.message)),
                   PromptButtons::Ok);
        return 1;
    };
    auto services = CreatePlatformServices();
    if (!services)
        return cannotStart(services.error());
    // Both front ends find the settings by the same rule: beside a portable program, else in
    // the user's folder for settings, which an installed program makes at its first start.
    SettingsPlace place = FindSettingsPlace(*services.value());
    if (Status made = PrepareSettingsPlace(*services.value(), place, true); !made)
        return cannotStart(made.error());
    SystemClock clock;
    WindowFlow flow(SetPar(), *services.value(), prompt, clock, ProgramRunState());
    flow.SetLastWindowClosedHandler([] { QCoreApplication::exit(0); });
    // Minimising the main window takes it to the tray, which refills a profile with the option
    // when its device is connected.
    TrayWatch tray(flow);
    // A fresh start proposes the user's music folder and the first removable drive.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const FirstRunFolders firstRun =
        ProposedFirstRunFolders(*services.value(), QDir::toNativeSeparators(music).toStdString());
    Main(SetPar(), *services.value(), flow, place, firstRun);
    if (!flow.AnyOpen())
        return 0;
    if (auto notices = services.value()->TakeNotices(); !notices.empty())
        flow.Tell(nullptr, PlatformNoticesText(notices));
    return app.exec();
}

} // namespace tl
