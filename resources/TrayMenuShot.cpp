// Saves a picture of the tray icon's menu for the README: the menu as the tray shows it, for
// two profiles of which one is refilled when connected. Run under a display with the drive
// table in TUMBLELOAD_DRIVES (scripts/screenshots does both); the argument is the PNG to write.
#include "engine/RunState.h"
#include "services/Clock.h"
#include "services/Services.h"
#include "settings/AutoRefill.h"
#include "windows/Language.h"
#include "windows/Prompt.h"
#include "windows/Resources.h"
#include "windows/TrayWatch.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto translator = tl::UseLanguage(app, tl::StartLanguage());
    if (argc != 2)
        return 2;
    tl::InitResources();
    auto services = tl::CreatePlatformServices();
    if (!services)
        return 1;
    tl::SetParState state;
    state.IniPath = u"C:\\tumbleload.ini";
    tl::DeviceProfile player = tl::DefaultProfile(u"C:\\");
    player.Name = u"Player";
    player.DestPath = u"E:\\Music";
    tl::DeviceProfile card = player;
    card.Name = u"Card";
    card.DestPath = u"F:\\Card";
    state.Devices.push_back(player);
    state.Devices.push_back(card);
    state.Header.DeviceCount = 2;
    if (!tl::SaveAutoRefill(*services.value(), state, {u"Player"}))
        return 1;
    tl::MessageBoxPrompt prompt;
    tl::SystemClock clock;
    tl::RunState run;
    tl::WindowFlow flow(state, *services.value(), prompt, clock, run);
    tl::TrayWatch tray(flow);
    QMenu& menu = tray.Menu();
    menu.popup(QPoint(40, 40));
    app.processEvents();
    const bool saved = menu.grab().save(QString::fromLocal8Bit(argv[1]));
    menu.close();
    return saved ? 0 : 1;
}
