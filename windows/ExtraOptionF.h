// The options beside the settings file for one profile, and the program's own: opened from the
// settings window's right-click menu, so that the designed windows keep their controls.
#pragma once

#include "settings/ProfileOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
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
    void addConversion(const ProfileOptions& options);
    // Each conversion control usable only where what it sets applies.
    void followConversion();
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
    QComboBox* m_convertL;
    QComboBox* m_targetL;
    QSpinBox* m_kbpsN;
    QCheckBox* m_vbrC;
    QSpinBox* m_vbrN;
    QComboBox* m_rateL;
    QCheckBox* m_stereoC;
    QCheckBox* m_coverC;
    QSpinBox* m_coverN;
    QCheckBox* m_loudC;
    QLineEdit* m_sourceT;
    QCheckBox* m_askC;
};

} // namespace tl
