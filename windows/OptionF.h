// The device settings dialog: edits the profile at SelectedIndex.
#pragma once

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tl {

class WindowFlow;

class OptionF : public QWidget {
    Q_OBJECT
public:
    explicit OptionF(WindowFlow& flow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void onOk();
    void onCancel();
    // Cancel's own work: an appended profile is dropped and the normal mode comes back.
    void dropAddition();

    WindowFlow& m_flow;
    int16_t m_openFlag = 0;
    QLineEdit* m_nameT;
    QLineEdit* m_toT;
    QLineEdit* m_eFilterT;
    QLineEdit* m_maxVT;
    QCheckBox* m_eSeekC;
    QCheckBox* m_extCaseC;
    QPushButton* m_cancel;
};

} // namespace tl
