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

namespace tl {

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
    auto services = CreatePlatformServices();
    if (!services) {
        prompt.Ask(nullptr,
                   QCoreApplication::translate("Program", "Tumbleload を起動できません。\n%1")
                       .arg(Q(services.error().message)),
                   PromptButtons::Ok);
        return 1;
    }
    SystemClock clock;
    WindowFlow flow(SetPar(), *services.value(), prompt, clock, ProgramRunState());
    flow.SetLastWindowClosedHandler([] { QCoreApplication::exit(0); });
    // Minimising the main window takes it to the tray, which refills a profile with the option
    // when its device is connected.
    TrayWatch tray(flow);
    Main(SetPar(), *services.value(), flow);
    if (!flow.AnyOpen())
        return 0;
    if (auto notices = services.value()->TakeNotices(); !notices.empty())
        flow.Tell(nullptr, PlatformNoticesText(notices));
    return app.exec();
}

} // namespace tl
