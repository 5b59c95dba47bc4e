// The settings window: the library folder, the list of device profiles and their details.
#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QListWidget;
class QPushButton;

namespace tl {

class WindowFlow;

class MainOptionF : public QWidget {
    Q_OBJECT
public:
    explicit MainOptionF(WindowFlow& flow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void fillList();
    // The details of profile p; after a deletion the kind line shows the code, not its text.
    void showDetails(int p, bool kindAsCode = false);
    int selectedRow() const;
    // Editing the list while the device dialog is open would move the profile under it.
    bool deviceDialogOpen();

    void onListSelection();
    void onChange();
    void onDelete();
    void onAdd();
    void onLibrary();
    void onExtra();

    WindowFlow& m_flow;
    QLabel* m_fromFL;
    QListWidget* m_settingsL;
    std::array<QLabel*, 6> m_deviceL{};
};

} // namespace tl
