/*
 * Builds the fetcher's window by hand, restores its saved values, loads two input files and runs
 * one refresh at a time. The constructor makes the controls, publishes them, restores them and
 * calls FormCreate; showing or activating the window then queues FormActivate, which acts once and
 * starts the refresh itself when autoUpdate_ is set. Button1Click runs the refresh to its end,
 * with callbacks that feed the log and the progress bar. Meanwhile running_ turns away a second
 * run and makes closeEvent put off a close, and exitCode_ keeps the failures of an unattended run.
 */
#include "fetcher_form.h"

#include "colour.h"
#include "error_notice.h"
#include "flat_button.h"
#include "pause.h"
#include "stat_sources.h"
#include "step_progress_bar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace vl {
namespace {

// The hex digits run blue, green, red: 0x800000 is half-strength blue.
const QColor navy = colourFromBgr(0x800000);

QFont designFont(const char* family, int points)
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSize(points);
    return f;
}

// Sets three roles because widgets differ in the one they draw with: edits use Text, labels
// WindowText and buttons ButtonText.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    w->setPalette(pal);
}

void writeToStandardOutput(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Output to a pipe is buffered; the flush hands each line to the reader while the refresh is
    // still running.
    std::fflush(stdout);
}

} // namespace

TForm1::TForm1(const QString& programFolder, const QStringList& arguments, QWidget* parent)
    : TPersistentForm(parent), programFolder_(programFolder), arguments_(arguments),
      autoUpdate_(isAutoUpdateSwitch(arguments))
{
    // The order matters: the published getters and setters use the control pointers, so the
    // controls are built first, and values can be restored only into what has been published.
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    publishComponents();
    restoreFormState();
    // Connected only now, so that restoring the URL box's text is no change by the user.
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::ComboBox1Change);
    FormCreate();
}

TForm1::~TForm1()
{
    // Saving happens in this body because the child controls still exist here; the QWidget base
    // class deletes them after it.
    SaveFormState();
}

// Places the controls at fixed coordinates without a layout. Widths and centred positions set here
// are adjusted later by FormResize, so a change to a size here may need one there.
void TForm1::buildControls()
{
    setWindowTitle(QStringLiteral("Pingrove"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colourFromBgr(0x00ADDFE7));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(designFont("MS Sans Serif", 8));
    setMinimumWidth(365);
    resize(365, 289);

    RichEdit2 = new QPlainTextEdit(this);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setGeometry(0, 0, width(), 137);
    RichEdit2->setFont(designFont("Courier New", 9));
    setTextColour(RichEdit2, navy);
    RichEdit2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit2->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Click focus keeps the control out of the Tab order. The URL box and the folder box do the
    // same, and homeAndTab relies on it.
    RichEdit2->setFocusPolicy(Qt::ClickFocus);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setGeometry(0, 137, width(), 20);

    StepProgressBar1 = new TStepProgressBar(Panel2);
    StepProgressBar1->setObjectName(QStringLiteral("StepProgressBar1"));
    StepProgressBar1->setGeometry(62, 2, 223, 16);
    StepProgressBar1->setMin(0);
    StepProgressBar1->setMax(100);
    StepProgressBar1->setPosition(0);
    StepProgressBar1->setNumSegments(2);
    StepProgressBar1->setTextUnit(QStringLiteral(" "));
    StepProgressBar1->setDecimals(0);
    StepProgressBar1->setStep(1);
    StepProgressBar1->setBorderWidth(0);

    const auto label = [this](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        l->setFont(designFont("Verdana", 9));
        setTextColour(l, navy);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label3 = label("Label3", "Stats URL:", 8, 167);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Pressing Enter in the box does not add the typed address to the list, which holds just the
    // entries FormCreate loads.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setFont(designFont("Verdana", 9));
    setTextColour(ComboBox1, navy);
    ComboBox1->setFocusPolicy(Qt::ClickFocus);
    ComboBox1->move(87, 164);
    ComboBox1->resize(251, ComboBox1->sizeHint().height());

    Label8 = label("Label8", "Stats folder:", 8, 197);

    Edit7 = new QLineEdit(this);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->setFont(designFont("Verdana", 9));
    setTextColour(Edit7, navy);
    Edit7->setFocusPolicy(Qt::ClickFocus);
    Edit7->move(87, 194);
    Edit7->resize(251, Edit7->sizeHint().height());
    // The line edit's own context menu is replaced by PopupMenu1, opened from the signal connected
    // below.
    Edit7->setContextMenuPolicy(Qt::CustomContextMenu);
    Edit7->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AutoSelectCurrentFolder1 = PopupMenu1->addAction(QStringLiteral("Auto select current folder"));
    AutoSelectCurrentFolder1->setObjectName(QStringLiteral("AutoSelectCurrentFolder1"));
    AutoSelectCurrentFolder1->setCheckable(true);
    AutoSelectCurrentFolder1->setChecked(false);
    connect(Edit7, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Edit7->mapToGlobal(at)); });
    // The signal triggered comes from a user's choice and not from setChecked, so flipping the
    // mark here does not call this again. From unchecked, the menu sets the mark, this line takes
    // it off, and the handler sets it for good and fills in the folder.
    connect(AutoSelectCurrentFolder1, &QAction::triggered, this, [this] {
        // The menu has already toggled the check mark; the handler decides from the old one.
        AutoSelectCurrentFolder1->setChecked(!AutoSelectCurrentFolder1->isChecked());
        AutoSelectCurrentFolder1Click();
    });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(87, 225, 174, 23);

    // Coordinates are relative to Panel1. The buttons, 86 wide, sit at 0 and 88, which leaves a
    // gap of 2 and fills the panel's 174 pixels.
    const auto flatButton = [this](const char* name, const char* caption, int x, std::uint32_t over,
                                   std::uint32_t overCaption) {
        auto* b = new TFlatButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 0, 86, 23);
        b->setCaption(QLatin1String(caption));
        b->setColor(colourFromBgr(0x0073BFDF));
        b->setColorBorder(navy);
        b->setColorDown(colourFromBgr(0x0073BFDF));
        b->setColorOver(colourFromBgr(over));
        b->setColorOverCaption(colourFromBgr(overCaption));
        b->setShowCaption(true);
        b->setFont(designFont("Verdana", 8));
        b->setFontColor(navy);
        return b;
    };
    FlatButton1 = flatButton("FlatButton1", "Update Stats", 0, 0x00FFFF, 0x800000);
    FlatButton2 = flatButton("FlatButton2", "Close", 88, 0x0000FF, 0x00FFFF);
    connect(FlatButton1, &TFlatButton::click, this, &TForm1::Button1Click);
    connect(FlatButton2, &TFlatButton::click, this, &TForm1::Button2Click);

    // Covers the same rectangle as Panel1 and starts hidden; FormActivate shows it in place of the
    // buttons in an unattended run.
    Panel3 = new QLabel(QStringLiteral("Auto Update"), this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(87, 225, 174, 23);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setFont(designFont("Verdana", 8));
    setTextColour(Panel3, navy);
    Panel3->installEventFilter(this);
    Panel3->hide();

    // Never shown by this class: it holds the text of the pinger file that FormCreate reads.
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setFont(designFont("Courier New", 9));
    setTextColour(RichEdit1, navy);
    RichEdit1->hide();
}

// Describes each value to be kept as a name, a kind, a getter and a setter. The lambdas capture
// this and read the control when called, so saving sees the current value and not the one from the
// time of publishing.
void TForm1::publishComponents()
{
    const auto text = [](auto read, auto write) {
        return PublishedProperty{QStringLiteral("Text"), PropertyKind::Text, read, write};
    };
    publish({QStringLiteral("StepProgressBar1"),
             QStringLiteral("TStepProgressBar"),
             {{QStringLiteral("Position"), PropertyKind::Other,
               [this] { return QVariant(StepProgressBar1->position()); },
               [this](const QVariant& v) { StepProgressBar1->setPosition(v.toDouble()); }}}});
    publish({QStringLiteral("ComboBox1"),
             QStringLiteral("TComboBox"),
             {text([this] { return QVariant(ComboBox1->currentText()); },
                   [this](const QVariant& v) { ComboBox1->setEditText(v.toString()); })}});
    publish({QStringLiteral("Edit7"),
             QStringLiteral("TEdit"),
             {text([this] { return QVariant(Edit7->text()); },
                   [this](const QVariant& v) { Edit7->setText(v.toString()); })}});
    publish({QStringLiteral("AutoSelectCurrentFolder1"),
             QStringLiteral("TMenuItem"),
             {{QStringLiteral("Checked"), PropertyKind::Boolean,
               [this] { return QVariant(AutoSelectCurrentFolder1->isChecked()); },
               [this](const QVariant& v) { AutoSelectCurrentFolder1->setChecked(v.toBool()); }}}});
}

void TForm1::InitPersistedProps()
{
    TPersistentForm::InitPersistedProps();
    setFileName(persistentIniPath(programFolder_,
                                  applicationTitleFor(QCoreApplication::applicationFilePath())));
}

void TForm1::setWgetRunner(std::function<WgetOutcome(const QStringList&)> runner)
{
    wgetRunner_ = std::move(runner);
}

// On failure lines is left as it was, the user is told and inputFileMissing_ stays set;
// FormActivate later turns that flag into exit status 1 if the run is unattended.
bool TForm1::loadInputFile(const QString& path, QStringList& lines)
{
    std::optional<QStringList> read = readTextLines(path);
    if (!read) {
        inputFileMissing_ = true;
        showErrorNotice(QStringLiteral("Cannot open file %1.").arg(path));
        return false;
    }
    lines = *read;
    return true;
}

// Completes the restored state. The program folder replaces an empty stats folder, and also a
// saved one when "Auto select current folder" is checked. If the address list cannot be read, the
// pinger file is not tried and pingerAddress_ stays empty.
void TForm1::FormCreate()
{
    if (Edit7->text().isEmpty() || AutoSelectCurrentFolder1->isChecked())
        Edit7->setText(programFolder_);

    QStringList urls;
    if (!loadInputFile(statUrlsPath(programFolder_), urls))
        return;
    // Filling the list must not change the restored text of the box.
    const QString text = ComboBox1->currentText();
    // The change signal is already connected, so without the block these calls would reach
    // ComboBox1Change and move the focus. The block lasts until the function returns.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->addItems(statUrlItems(urls));
    // Adding to an empty list can select its first entry, so the selection is taken back. Index -1
    // also empties the edit field, which is why the saved text is set last.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(text);

    QStringList pinger;
    if (!loadInputFile(statAllPingerPath(programFolder_), pinger))
        return;
    RichEdit1->setPlainText(pinger.join(QLatin1Char('\n')));
    pingerAddress_ = pingerAddressFrom(pinger);
}

bool TForm1::event(QEvent* event)
{
    // The window has no maximise button; a window manager that offers one anyway (or a double
    // click on the title bar) gets the normal window back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        QTimer::singleShot(0, this,
                           [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
    // Several activations may come before the queued call runs; FormActivate checks the flag
    // again, so the extra calls do nothing.
    if (event->type() == QEvent::WindowActivate && firstActivation_)
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    return TPersistentForm::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    TPersistentForm::showEvent(event);
    // A window is shown again after being minimised, for instance; centring it each time would
    // undo the user's own placement.
    if (!firstShow_)
        return;
    firstShow_ = false;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Some platforms never activate a window; the first show stands in for it.
    QTimer::singleShot(0, this, &TForm1::FormActivate);
}

// Reached through timers from both showEvent and event. The first call to run clears the flag
// before doing anything else, and a later one returns at once.
void TForm1::FormActivate()
{
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    if (autoUpdate_) {
        Panel1->hide();
        // With the buttons hidden, the label tells the user during the two-second pause that the
        // refresh will start by itself.
        Panel3->show();
        pause(2000);
    }
    ComboBox1->setFocus();
    homeAndTab();
    if (!autoUpdate_)
        return;
    // A missing input file was told; the refresh still runs with what the URL box holds, and
    // the exit status says that not everything was right.
    if (inputFileMissing_)
        exitCode_ = 1;
    // The refresh has ended when this returns, so running_ is false and closeEvent accepts the
    // close that follows.
    Button1Click();
    Button2Click();
}

// Puts the caret at the start of the URL box and then takes the focus out of it.
void TForm1::homeAndTab()
{
    if (QLineEdit* edit = ComboBox1->lineEdit())
        edit->home(false);
    // None of the window's controls is a tab stop, so the Tab finds no control to move to: the
    // focus then goes to the window itself, out of the box, and a key typed next no longer lands
    // in front of what was typed.
    QWidget* before = QApplication::focusWidget();
    focusNextChild();
    // Acts when the focus did not move and sits on a control inside this window. isAncestorOf is
    // false for the window itself, so a focus that is already there is left alone, as is one in
    // another window.
    if (QApplication::focusWidget() == before && before && isAncestorOf(before))
        setFocus(Qt::TabFocusReason);
}

// Runs one refresh from start to end before returning. The guard is needed because
// refresh.processEvents delivers clicks while the run is going on.
void TForm1::Button1Click()
{
    if (running_)
        return;
    running_ = true;
    // This merely stores the flag; the greyed italic caption set below is what shows the button as
    // disabled.
    FlatButton1->setButtonEnabled(false);
    FlatButton1->setFontColor(colourFromBgr(0x00808080));
    QFont italic = FlatButton1->font();
    italic.setItalic(true);
    FlatButton1->setFont(italic);
    // The run starts before control returns to the event loop, so the button is painted now and
    // not when a queued update gets its turn.
    FlatButton1->repaint();
    RichEdit2->clear();
    RichEdit2->repaint();
    StepProgressBar1->setPosition(0);
    StepProgressBar1->setMin(0);
    // The bar counts steps here, not percent: stepStarted passes the step number as the position,
    // so step 3 fills three sevenths.
    StepProgressBar1->setMax(7);
    // Needed from the second run on, because stepsDone hides the bar.
    StepProgressBar1->show();

    StatsRefresh refresh;
    refresh.stepStarted = [this](int step, const QString& text) {
        StepProgressBar1->setPosition(step);
        StepProgressBar1->setTextUnit(text);
        StepProgressBar1->repaint();
    };
    refresh.logLine = [this](const QString& line) {
        RichEdit2->appendPlainText(line);
        // Nobody watches an unattended window: the program that started it reads the log here.
        if (autoUpdate_)
            writeToStandardOutput(line);
    };
    // Lets the window repaint and take input during the run. A second click on the button ends at
    // the running_ guard, and a close is remembered in closeRequested_.
    refresh.processEvents = [] { QCoreApplication::processEvents(); };
    refresh.stepsDone = [this] {
        StepProgressBar1->setPosition(0);
        StepProgressBar1->setTextUnit(QStringLiteral(" "));
        StepProgressBar1->hide();
    };
    // The runner is copied into the refresh; an empty one is passed on as it is.
    refresh.wget = wgetRunner_;
    lastRefresh_ = refresh.run({programFolder_, Edit7->text(), ComboBox1->currentText(),
                                pingerAddress_, QDir::currentPath()});
    // The status is only ever raised to 1 here, so a missing input file noted by FormActivate is
    // not forgotten after a good refresh.
    if (autoUpdate_ && !lastRefresh_.timeLogWritten)
        exitCode_ = 1;
    if (!lastRefresh_.error.isEmpty()) {
        // The run ends here: "Update Stats" stays disabled until the program is started again.
        running_ = false;
        // running_ is already false here, because a modal box handles events of its own and the
        // close below would otherwise be put off again by closeEvent.
        showErrorNotice(lastRefresh_.error);
        if (closeRequested_)
            close();
        return;
    }

    FlatButton1->setButtonEnabled(true);
    FlatButton1->setFontColor(navy);
    QFont normal = FlatButton1->font();
    normal.setItalic(false);
    FlatButton1->setFont(normal);
    running_ = false;
    // A close put off during the run is carried out now. It has to follow the reset of running_,
    // or closeEvent would ignore it once more.
    if (closeRequested_)
        close();
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A close asked for during a run takes effect when the run has ended.
    if (running_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

// The resize call in buildControls comes before the controls exist, but Qt holds back the resize
// event of a hidden widget until it is shown, so FormResize finds its pointers set.
void TForm1::resizeEvent(QResizeEvent* event)
{
    TPersistentForm::resizeEvent(event);
    FormResize();
}

// Stretches the boxes and centres the panels, each 8 pixels left of the middle. At width 365,
// Panel1 goes to 182 - 87 - 8 = 87, its designed place. StepProgressBar1 is centred within Panel2,
// which has the window's width.
void TForm1::FormResize()
{
    const int w = width();
    RichEdit2->resize(w, RichEdit2->height());
    Panel2->resize(w, Panel2->height());
    Edit7->resize(w - 111, Edit7->height());
    ComboBox1->resize(w - 111, ComboBox1->height());
    Panel1->move(w / 2 - Panel1->width() / 2 - 8, Panel1->y());
    Panel3->move(w / 2 - Panel3->width() / 2 - 8, Panel3->y());
    StepProgressBar1->move(w / 2 - StepProgressBar1->width() / 2 - 8, StepProgressBar1->y());
}

void TForm1::Edit7DblClick()
{
    Edit7->setText(programFolder_);
}

// Expects the check mark as it was before the click and sets the new one itself. Unchecking
// empties the folder box; FormCreate fills an empty box again at the next start.
void TForm1::AutoSelectCurrentFolder1Click()
{
    if (AutoSelectCurrentFolder1->isChecked()) {
        AutoSelectCurrentFolder1->setChecked(false);
        Edit7->clear();
    } else {
        AutoSelectCurrentFolder1->setChecked(true);
        Edit7->setText(programFolder_);
    }
}

void TForm1::ComboBox1Change()
{
    homeAndTab();
}

void TForm1::Panel3DblClick()
{
    Panel3->hide();
}

// Sees the events of Edit7 and Panel3, which installed this filter in buildControls. The event is
// still passed on to the base class, whose answer decides whether the control handles the double
// click as well.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit7)
            Edit7DblClick();
        else if (watched == Panel3)
            Panel3DblClick();
    }
    return TPersistentForm::eventFilter(watched, event);
}

} // namespace vl
