// The options beside the settings file for one profile, and the program's own: opened from the
// settings window's right-click menu, so that the designed windows keep their controls.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tl {

class WindowFlow;

class ExtraOptionF : public QDialog {
    Q_OBJECT
public:
    // The options of profile `profile` (1-based).
    ExtraOptionF(WindowFlow& flow, int profile, QWidget* parent);

private:
    void onOk();

    WindowFlow& m_flow;
    int m_profile;
    QCheckBox* m_freshC;
    QSpinBox* m_freshN;
    QCheckBox* m_listC;
    QLineEdit* m_listT;
    QCheckBox* m_autoC;
    QCheckBox* m_albumC;
    QCheckBox* m_keepC;
    QCheckBox* m_ratedC;
    QCheckBox* m_minC;
    QSpinBox* m_minN;
    QCheckBox* m_askC;
};

} // namespace tl
