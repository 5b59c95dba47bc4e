// The library folder dialog: sets LibraryPath to a folder that exists.
#pragma once

#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace tl {

class WindowFlow;

class LibSetF : public QWidget {
    Q_OBJECT
public:
    explicit LibSetF(WindowFlow& flow);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onOk();
    // The existence test and the storability of the text; reports a failure and gives false.
    bool acceptable();
    void showNext();

    WindowFlow& m_flow;
    int16_t m_openFlag = 0;
    QLineEdit* m_fromFT;
};

} // namespace tl
