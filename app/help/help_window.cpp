/*
 * One help window exists at a time, held in a guarded pointer that becomes null when the window is
 * destroyed; showHelp builds it on demand, moves it into any active modal dialog and shows the
 * context's page. A watcher filters that dialog's events and, when the dialog hides, makes the
 * window top-level again at the same geometry. Page changes update the window title, and
 * closeHelp, also run when the application quits, deletes the window.
 */
#include "help/help_window.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "help/help_topics.h"
#include "program/services.h"

namespace sonorell::ui {

namespace {

// Becomes null whenever the window is destroyed, including with a dialog it belongs to, so
// showHelp then builds a new one.
QPointer<HelpWindow> gWindow;
// Set by the first showHelp and never cleared.
bool gUsed = false;

QString pageName(int context)
{
    const std::string_view page = help::helpTopicFor(context).page;
    return QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size()));
}

// While the help window belongs to a modal dialog, watches that dialog: when it hides,
// the help window becomes a top-level window of its own again, where it was.
class ModalWatcher final : public QObject {
public:
    using QObject::QObject;

    void watch(QWidget* modal)
    {
        // Only one dialog is watched at a time: a new one takes the filter off the old.
        if (watched_ == modal) return;
        release();
        watched_ = modal;
        modal->installEventFilter(this);
    }

    void release()
    {
        if (watched_) watched_->removeEventFilter(this);
        watched_ = nullptr;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The filter is removed before the window is moved, and false is returned so the dialog
        // still handles its own hide. Visibility and geometry are saved because setParent hides
        // the widget.
        if (object == watched_ && event->type() == QEvent::Hide) {
            release();
            if (gWindow && gWindow->parentWidget()) {
                const bool visible = gWindow->isVisible();
                const QRect frame = gWindow->geometry();
                gWindow->setParent(nullptr, Qt::Window);
                gWindow->setGeometry(frame);
                if (visible) gWindow->show();
            }
        }
        return false;
    }

private:
    QPointer<QWidget> watched_;
};

ModalWatcher& watcher()
{
    // Built once, on first use, and parented to the application; the quit connection is made in
    // the same initialiser, so it exists exactly once.
    static ModalWatcher* instance = [] {
        auto* w = new ModalWatcher(qApp);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { closeHelp(); });
        return w;
    }();
    return *instance;
}

}  // namespace

QUrl helpPageUrl(int context) { return QUrl(QStringLiteral("qrc:/help/") + pageName(context)); }

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)), back_(new QToolButton(this)),
      forward_(new QToolButton(this))
{
    setWindowTitle(QStringLiteral("Sonorell Help"));
    setObjectName(QStringLiteral("helpWindow"));
    auto* contents = new QToolButton(this);
    contents->setText(QStringLiteral("&Contents"));
    contents->setObjectName(QStringLiteral("helpContents"));
    back_->setText(QStringLiteral("&Back"));
    back_->setObjectName(QStringLiteral("helpBack"));
    forward_->setText(QStringLiteral("&Forward"));
    forward_->setObjectName(QStringLiteral("helpForward"));
    for (QToolButton* b : {contents, back_, forward_}) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    back_->setEnabled(false);
    forward_->setEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    browser_->setOpenExternalLinks(true);
    browser_->document()->setDefaultStyleSheet(
        QStringLiteral("dt { font-weight: bold; margin-top: 4px; } td, th { padding: 2px 6px; } "
                       "pre { margin-left: 12px; }"));
    connect(contents, &QToolButton::clicked, this, [this] { showContext(help::Contents); });
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    // Back and Forward start disabled and follow the browser's history from here on.
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { pageChanged(); });
    resize(560, 520);
}

void HelpWindow::showContext(int context) { browser_->setSource(helpPageUrl(context)); }

int HelpWindow::currentContext() const
{
    // Only the file name of the shown page is compared, so a page outside the table gives 0.
    const QString page = browser_->source().fileName();
    for (const help::HelpTopic& topic : help::helpTopics()) {
        if (page == QLatin1String(topic.page.data(), static_cast<qsizetype>(topic.page.size()))) return topic.context;
    }
    return 0;
}

void HelpWindow::pageChanged()
{
    const QString title = browser_->documentTitle();
    const QString name = QStringLiteral("Sonorell Help");
    // The contents page is itself titled "Sonorell Help": said once, not twice.
    const bool once = title.isEmpty() || (services().correctedTexts && title == name);
    setWindowTitle(once ? name : name + QStringLiteral(" - ") + title);
}

void showHelp(int context)
{
    // Called first so that the quit connection exists before any window is built.
    ModalWatcher& modalWatcher = watcher();
    if (!gWindow) gWindow = new HelpWindow;
    gUsed = true;
    // A modal dialog blocks every window but its own: while one is up, the help window
    // becomes one of its windows.
    QWidget* modal = QApplication::activeModalWidget();
    // Skipped when the help window is the modal itself or already belongs to it, so repeated F1 in
    // one dialog does not move it again; the old geometry is kept only when the window was on
    // screen.
    if (modal && modal != gWindow && gWindow->parentWidget() != modal) {
        const bool visible = gWindow->isVisible();
        const QRect frame = gWindow->geometry();
        gWindow->setParent(modal, Qt::Window);
        if (visible) gWindow->setGeometry(frame);
        modalWatcher.watch(modal);
    }
    gWindow->showContext(context);
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
}

void closeHelp()
{
    if (gWindow) {
        watcher().release();
        // The watched dialog loses its filter before the window goes.
        delete gWindow.data();
    }
    gWindow = nullptr;
}

bool helpWasUsed() { return gUsed; }

HelpWindow* helpWindow() { return gWindow.data(); }

}  // namespace sonorell::ui
