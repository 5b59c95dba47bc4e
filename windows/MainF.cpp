// The main window.
#include "windows/MainF.h"

#include "engine/RefillPlan.h"
#include "engine/StartRun.h"
#include "services/Clock.h"
#include "windows/ClickLabel.h"
#include "windows/Controls.h"
#include "windows/Resources.h"
#include "windows/Texts.h"
#include "windows/WindowFlow.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <cmath>
#include <optional>

namespace tl {

namespace {

// The frame that the 128 : 208 outer proportion was drawn for: a caption of 16 pixels and no
// side borders. Used while the platform has not framed the window yet (no window manager, or
// one that reports the frame only after mapping).
const QMargins kDesignFrame(0, 16, 0, 0);

// The skin's dark text colour; the display keeps it while a run disables the window, since the
// run's progress is what the user watches then.
const QColor kStatusText(0x20, 0x20, 0x20);
// Two lines of this size fit the panel between its top edge at 125 and its bottom at 149.
constexpr int kStatusFontPixels = 10;

// Status labels in the client area's pixels, which the skin is drawn in. The text hangs from
// the box's top, as the lower boxes reach past the panel's bottom edge.
QLabel* AddPixelLabel(QWidget* parent, const char* name, QRect box, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(box);
    label->setAlignment(alignment | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(kStatusFontPixels);
    label->setFont(font);
    QPalette palette = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, kStatusText);
    label->setPalette(palette);
    return label;
}

// Set for the length of a run and cleared however it ends, or the window could never be closed
// again.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

// The clock held at one reading, so that a preview and the run that follows it draw the same
// selection.
class HeldClock : public Clock {
public:
    explicit HeldClock(uint64_t ticks) : m_ticks(ticks) {}
    uint64_t Ticks() override { return m_ticks; }

private:
    uint64_t m_ticks;
};

} // namespace

QSize MainClientSize(int outerWidth, int clientWidth, QMargins frame, double twipsPerPixel) {
    const float r = static_cast<float>(outerWidth * twipsPerPixel / clientWidth);
    const int outerW = static_cast<int>(std::lround(r * 128 / twipsPerPixel));
    const int outerH = static_cast<int>(std::lround(r * 208 / twipsPerPixel));
    return QSize(outerW - frame.left() - frame.right(), outerH - frame.top() - frame.bottom());
}

MainF::MainF(WindowFlow& flow) : m_flow(flow), m_skin(SkinPicture()) {
    setObjectName(QStringLiteral("MainF"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("TLoad"));
    setWindowIcon(ProgramIcon());
    MakeFixedDialog(this, TwipsSize(2130, 3075));
    // The skin is a control below the others, so that it moves with them should the window
    // ever need a scroll area to fit the screen.
    auto* skin = new QLabel(this);
    skin->setObjectName(QStringLiteral("Skin"));
    skin->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    skin->setPixmap(m_skin);
    skin->setGeometry(QRect(QPoint(0, 0), m_skin.deviceIndependentSize().toSize()));

    m_start = new ClickLabel(this);
    m_start->setObjectName(QStringLiteral("Label6"));
    m_start->setGeometry(20, 20, 88, 80);
    m_settings = new ClickLabel(this);
    m_settings->setObjectName(QStringLiteral("Label5"));
    m_settings->setGeometry(13, 159, 103, 23);
    m_messL = AddPixelLabel(this, "MessL", QRect(25, 125, 80, 17), Qt::AlignLeft);
    m_workL = AddPixelLabel(this, "WorkL", QRect(25, 137, 40, 17), Qt::AlignLeft);
    m_percT = AddPixelLabel(this, "PercT", QRect(72, 137, 25, 17), Qt::AlignRight);
    m_percL = AddPixelLabel(this, "PercL", QRect(96, 137, 17, 17), Qt::AlignHCenter);

    // The skin stays as it is: the extra commands live in a right-click menu. The menu is no
    // child of the window, which a run disables with all its children, so that its stop can
    // still be clicked then.
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("MainMenu"));
    m_preview = m_menu->addAction(QCoreApplication::translate("MainF", "実行内容の確認"));
    m_preview->setObjectName(QStringLiteral("PreviewAction"));
    m_stop = m_menu->addAction(QCoreApplication::translate("MainF", "中止"));
    m_stop->setObjectName(QStringLiteral("StopAction"));
    m_stop->setEnabled(false);
    connect(m_preview, &QAction::triggered, this, &MainF::ShowPreview);
    connect(m_stop, &QAction::triggered, this, &MainF::RequestStop);
    m_menu->setWindowIcon(ProgramIcon());
    installEventFilter(this);

    connect(m_start, &ClickLabel::clicked, this, &MainF::startRun);
    connect(m_settings, &ClickLabel::clicked, this, [this] { m_flow.Show(WindowKind::Settings); });
    load();
}

// Out of line, where QMenu is whole.
MainF::~MainF() = default;

void MainF::load() {
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                   outer.right() - client.right(), outer.bottom() - client.bottom());
    int outerWidth = outer.width();
    if (frame.isNull()) {
        frame = kDesignFrame;
        outerWidth = client.width() + frame.left() + frame.right();
    }
    const double tpp = TwipsPerPixel();
    setFixedSize(MainClientSize(outerWidth, client.width(), frame, tpp));
    const SettingsHeader& header = m_flow.State().Header;
    move(static_cast<int>(std::lround(header.WinLeft / tpp)),
         static_cast<int>(std::lround(header.WinTop / tpp)));

    m_messL->setText(QStringLiteral("Tumbleload"));
    m_workL->clear();
    m_percL->clear();
    m_percT->clear();
}

void MainF::closeEvent(QCloseEvent* event) {
    // A run holds its lists and this window's labels until it ends.
    if (m_running) {
        event->ignore();
        return;
    }
    const double tpp = TwipsPerPixel();
    SettingsHeader& header = m_flow.State().Header;
    header.WinLeft = static_cast<float>(pos().x() * tpp);
    header.WinTop = static_cast<float>(pos().y() * tpp);
    // The program may end with this window: a failed save is offered again rather than lost.
    m_flow.SaveWithRetry(this);
    event->accept();
    m_flow.WindowClosed();
}

bool MainF::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_running) {
        RequestStop();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        m_preview->setEnabled(!m_running);
        m_stop->setEnabled(m_running && !m_stopRequested);
        m_menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainF::RequestStop() {
    if (m_running)
        m_stopRequested = true;
}

RunContext MainF::runContext(const SetParState& settings, Clock& clock) {
    return RunContext{settings, m_flow.Platform(), *this, clock, m_flow.Run()};
}

void MainF::ShowPreview() {
    if (m_running)
        return;
    const SetParState snapshot = m_flow.RunSettings();
    RunContext context = runContext(snapshot, m_flow.RunClock());
    m_flow.Tell(this, PreviewText(PreviewRun(context)));
}

void MainF::startRun() {
    if (m_running || !m_flow.MayRun(this))
        return;
    RunReport report;
    {
        const RunningFlag running(m_running);
        m_stopRequested = false;
        // The run works on the profiles as they are now. The other windows stay usable during
        // its yields; a profile added, changed or deleted there takes effect with the next run.
        const SetParState snapshot = m_flow.RunSettings();
        // The run that follows a summary draws what the summary showed.
        std::optional<HeldClock> held;
        if (m_flow.Options().askBeforeRun)
            held.emplace(m_flow.RunClock().Ticks());
        RunContext context = runContext(snapshot, held ? *held : m_flow.RunClock());
        if (held && !m_flow.Proceed(this, PreviewText(PreviewRun(context))))
            return;
        report = StartRun(context);
    }
    // A later search on other letters takes only the volumes refilled now.
    m_flow.RememberVolumesOf(report, this);
    ReportRun(m_flow, this, report);
}

void ReportRun(WindowFlow& flow, QWidget* parent, const RunReport& report) {
    if (report.stopped)
        flow.Tell(parent, StoppedText(report));
    if (report.libraryUnreadable)
        flow.Tell(parent, LibraryUnreadableText(*report.libraryUnreadable));
    if (!report.skipped.empty())
        flow.Tell(parent, SkippedDevicesText(report.skipped));
    if (!report.failures.empty())
        flow.Tell(parent, RunFailuresText(report.failures));
}

void MainF::SetMessL(const std::u16string& text) {
    m_messL->setText(Q(text));
}
void MainF::SetWorkL(const std::u16string& text) {
    m_workL->setText(Q(text));
}
void MainF::SetPercL(const std::u16string& text) {
    m_percL->setText(Q(text));
}
void MainF::SetPercT(const std::u16string& text) {
    m_percT->setText(Q(text));
}

void MainF::Yield() {
    QCoreApplication::processEvents();
}

void MainF::SetMainEnabled(bool enabled) {
    setEnabled(enabled);
}

} // namespace tl
