/*
 * Drives the main window's work area through its own buttons, menus and mouse clicks, then
 * compares what the controls, the clipboard and the message box hold afterwards. The fixture
 * writes param.txt, opens the form, hands it two record windows and replaces the desktop opener
 * with lambdas that only take notes, so nothing is launched. Each test calls start() first,
 * because the form and both record windows exist only after it. Steps that must act inside a modal
 * window are queued before the click that opens it, since that click does not return until the
 * window has closed.
 */
#include "form_fixture.h"
#include "qt_printers.h"
#include "ui/action_buttons.h"
#include "ui/received_messages_window.h"
#include "ui/sent_messages_window.h"
#include "ui/window_lifecycle.h"
#include "ui/work_area_wiring.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>

namespace vl::test {
namespace {

class WorkArea : public FormFixture
{
protected:
    void TearDown() override
    {
        // The record windows go before the base tear-down: both were built on the form's Memo1 and
        // on the address of the box, so they must not outlive those.
        sent.reset();
        received.reset();
        FormFixture::TearDown();
    }

    // The main window as the program makes it, with both record windows, and the desktop's
    // opener replaced by one that records what it was asked.
    void start(const QByteArray& paramText = {})
    {
        // The options are on disk before open() makes the form. With no argument the file is
        // written empty, which is the case of no option set.
        write(QStringLiteral("param.txt"), paramText);
        open();
        sent = std::make_unique<TForm2>(form->Memo1, &box);
        received = std::make_unique<TForm3>(form->Memo1, &box);
        form->workArea().setRecordWindows(sent.get(), received.get());
        // The first function opens documents and the second runs programs. Both write into the one
        // list, so the order between the two kinds is kept, and both return true to report
        // success.
        form->workArea().setShellOpener({[this](const QString& path) {
                                             opened.append(QStringLiteral("document ") + path);
                                             return true;
                                         },
                                         [this](const QString& program, const QString& folder) {
                                             opened.append(QStringLiteral("program ") + program +
                                                           QStringLiteral(" in ") + folder);
                                             return true;
                                         }});
    }

    // Only Panel20 is searched, so a button of that name elsewhere in the window does not count. A
    // missing button is recorded as a failure but still comes back as null, so a test that has to
    // go on with the pointer asserts it first.
    QPushButton* button(const char* name) const
    {
        auto* found = form->Panel20->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QMenu* menu(const char* name) const
    {
        auto* found = form->findChild<QMenu*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The caption of each item, "-" in front of a hidden one.
    static QStringList items(const QMenu* menu)
    {
        QStringList texts;
        // Hidden actions stay in the list with their mark: a hidden "View log" reads "-View log".
        // Positions used with actions().at() therefore count the hidden items too.
        for (const QAction* item : menu->actions())
            texts.append((item->isVisible() ? QString() : QStringLiteral("-")) + item->text());
        return texts;
    }
    // A right click in the control: the menu that popped up, if any.
    static QMenu* rightClick(QWidget* target)
    {
        // The event carries the same point twice, in the control's coordinates and on the screen.
        // sendEvent delivers it before returning, so a menu popped up by the handler is already
        // the active popup on the line after; a handler that ran the menu in a loop of its own
        // would block here.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Closed at once, or the next right click could find this menu still up and take it for
        // its own. The pointer returned serves for comparison only.
        if (shown)
            shown->close();
        return shown;
    }
    void clickLine(int line) const
    {
        // Lines count from 0, so clickLine(2) hits the third line. cursorRect gives viewport
        // coordinates, which is why the click goes to the viewport and not to Memo1 itself.
        QTextCursor at(form->Memo1->document()->findBlockByNumber(line));
        QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton, {},
                          form->Memo1->cursorRect(at).center());
    }

    // Runs the step once the window is on screen (inside its modal loop).
    static void whenShown(QWidget* window, std::function<void()> step)
    {
        // The click that opens a modal window blocks its caller, so the step has to come from a
        // timer running in the window's own loop. As a child of the window, the timer also goes
        // away if the window is never shown.
        auto* poll = new QTimer(window);
        QObject::connect(poll, &QTimer::timeout, window, [poll, window, step] {
            if (!window->isVisible())
                return;
            // Stopped before the step runs, because the step may spin the event loop itself and
            // another tick would then run it a second time. deleteLater is needed since the timer
            // is still inside its own signal.
            poll->stop();
            poll->deleteLater();
            step();
        });
        poll->start(5);
    }

    // Owned by the fixture; the form gets plain pointers through setRecordWindows.
    std::unique_ptr<TForm2> sent;
    std::unique_ptr<TForm3> received;
    // What the replaced opener was asked for, in call order, each entry beginning with "document"
    // or "program".
    QStringList opened;
};

// One expected toolbar button, with left and width in pixels inside the strip.
struct ToolbarCase
{
    const char* name;
    int left;
    int width;
    // UTF-8, because the quote button's arrows lie outside ASCII.
    const char* caption;
    const char* hint;
};

TEST_F(WorkArea, TheToolbarButtonsStandInTheStripWithTheirCaptionsAndHints)
{
    start("externalexe=./otp\r\n");
    // The buttons follow each other with one free pixel between them: Clear1 starts at 4 and is 39
    // wide, so Clear2 stands at 4 + 39 + 1 = 44, and Copy1 at 44 + 47 + 1 = 92. Changing one width
    // moves all the buttons to its right.
    const ToolbarCase table[] = {
        {"Clear1", 4, 39, "Clear", "Clear work area"},
        {"Clear2", 44, 47, "Clear^", "Clear grid"},
        {"Copy1", 92, 39, "Copy", "Copy work area"},
        {"Quotes3", 132, 28, "\U0001F872\U0001F873", "Add quote prefix"},
        {"RecvMsg1", 161, 50, "RcvMsg", "Display received messages"},
        {"SentMsg1", 212, 49, "SntMsg", "Display sent messages"},
        {"Log1", 262, 30, "Log", "Display log"},
        {"Sign1", 293, 34, "Sign", "Clear sign message"},
        {"Verify1", 328, 42, "Verify", "Verify signed message"},
        {"Symmetric1", 371, 35, "Sym", "Symmetric encrypt"},
        {"OTP1", 407, 36, "OTP", ""},
    };
    // The strip takes rows 200 to 218. QRect::bottom() is the last row inside the rectangle, so
    // the control below begins at bottom() + 1 = 219.
    EXPECT_EQ(form->Panel20->geometry(), QRect(0, 200, TForm1::kWidth, 19));
    EXPECT_EQ(form->Panel20->y(), form->StringGrid1->geometry().bottom() + 1);
    EXPECT_EQ(form->Memo1->y(), form->Panel20->geometry().bottom() + 1);
    // Catches a button in the strip that the table does not list, which the loop below would never
    // look at.
    EXPECT_EQ(form->Panel20->findChildren<QPushButton*>().size(), std::size(table));

    for (const ToolbarCase& c : table) {
        QPushButton* b = button(c.name);
        ASSERT_NE(b, nullptr);
        // With top 1 and height 17 in a strip of 19, one row stays free above and one below.
        EXPECT_EQ(b->geometry(), QRect(c.left, 1, c.width, 17)) << c.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_TRUE(b->toolTip().isEmpty()) << c.name << ": the buttons start without hints";
        const QFontMetrics metrics(b->font());
        // The caption's advance may take up the full width of the button, but a wider font that
        // would cut the text off fails here.
        EXPECT_LE(metrics.horizontalAdvance(b->text()), c.width) << c.name;
    }
    // The symbol-font arrows are real characters of an installed font, not empty boxes.
    const QFontMetrics quoteFont(button("Quotes3")->font());
    EXPECT_TRUE(quoteFont.inFontUcs4(0x1F872) && quoteFont.inFontUcs4(0x1F873))
        << "no installed font draws the quote button's arrows";
    // Each arrow reads as an arrow: drawn, it covers well over half the button's height, and
    // neither is much smaller than the other.
    QList<QSize> inks;
    for (const char32_t arrow : {U'\U0001F872', U'\U0001F873'}) {
        // The arrow is drawn black on white with the button's own font, and a pixel darker than
        // mid-grey counts as ink, so the faint edges of smoothed text do not enlarge the result.
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(button("Quotes3")->font());
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&arrow, 1));
        painter.end();
        // Starts as a null rectangle, so uniting it with the dark pixels one by one leaves their
        // bounding box. A glyph that draws nothing keeps size 0 x 0 and fails the lower limit
        // below.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        inks << ink.size();
    }
    for (const QSize& ink : inks) {
        // Both sides need 9 pixels, just over half of the button's 17, and 17 is also the tallest
        // glyph that fits.
        EXPECT_GE(std::min(ink.width(), ink.height()), 9) << ink.width() << "x" << ink.height();
        EXPECT_LE(ink.height(), 17);
    }
    EXPECT_LE(std::abs(inks[0].height() - inks[1].height()), 2);

    // OTP1 has an empty hint in the table, so its tooltip stays empty even with the hints on.
    form->ShowHints1->trigger();
    for (const ToolbarCase& c : table)
        EXPECT_EQ(button(c.name)->toolTip(), QString::fromUtf8(c.hint)) << c.name;
}

TEST_F(WorkArea, ShowHintsFollowsItsTickFromEitherItemButTheHintsStartOff)
{
    // Written ahead of start(), so that the ticks are there to be restored when the form is made.
    // The tick and the hints are separate at first: the tick comes back as True while the tooltips
    // are still empty.
    write(QStringLiteral("vesperline.ini"),
          "[Form1]\r\nShowHints1_Checked=True\r\nShowHints2_Checked=True\r\n");
    start();
    QPushButton* sign = button("Sign1");
    EXPECT_TRUE(sign->toolTip().isEmpty());

    // Remembered as ticked: the first click switches them off (they were off) and unticks both.
    form->ShowHints2->trigger();
    EXPECT_FALSE(form->ShowHints1->isChecked());
    EXPECT_FALSE(form->ShowHints2->isChecked());
    EXPECT_TRUE(sign->toolTip().isEmpty());

    form->ShowHints1->trigger();
    EXPECT_TRUE(form->ShowHints1->isChecked());
    EXPECT_TRUE(form->ShowHints2->isChecked());
    EXPECT_EQ(sign->toolTip(), QStringLiteral("Clear sign message"));

    // The other item than the one that switched the hints on: both act on one shared tick, so
    // either can undo what the other did.
    form->ShowHints2->trigger();
    EXPECT_FALSE(form->ShowHints1->isChecked());
    EXPECT_TRUE(sign->toolTip().isEmpty());
}

TEST_F(WorkArea, TheMenusHoldTheirItemsInOrderAndPopUpOnlyWhileTheButtonsAreUsable)
{
    start();
    // The items marked "-" have a toolbar button that does the same. "Clear work area" stands both
    // first and last, hidden each time.
    EXPECT_EQ(
        items(form->PopupMenu3),
        (QStringList{"-Clear work area", "-Copy to clipboard", "-ClearSign message",
                     "-Verify Signature", "PGP Encrypt To", "Return origional msg",
                     "-Symmetric encrypt", "Session Passphrase", "Always ClearSign",
                     "Encrypt Warning", "Throw Key ID", "-Add quote prefix", "-Clear work area"}));
    // Index 4 is "PGP Encrypt To", the first visible item after four hidden ones.
    EXPECT_EQ(form->PopupMenu3->actions().at(4)->menu(), form->EncryptTo);
    EXPECT_EQ(form->EncryptTo->actions().value(0), form->Sign3);
    EXPECT_EQ(
        items(menu("PopupMenu7")),
        (QStringList{"-Clear grid", "Decrypt on click", "Remove headers", "-View received messages",
                     "-View sent messages", "-View log", "-Clear grid"}));
    EXPECT_FALSE(form->DecryptyOnClick1->isEnabled()) << "no session passphrase is held";
    EXPECT_EQ(items(menu("PopupMenu5")), QStringList{"Show Hints"});
    EXPECT_EQ(items(menu("PopupMenu8")), (QStringList{"Undo Clear", "Show Hints"}));

    // Which menu each control pops up; the work area shows no edit menu of Qt's own.
    const auto expectMenus = [this](bool usable) {
        // Comparing with nullptr proves that no menu at all came up, neither the program's nor the
        // standard one of the text control.
        EXPECT_EQ(rightClick(form->Memo1->viewport()), usable ? form->PopupMenu3 : nullptr);
        EXPECT_EQ(rightClick(form->StringGrid1->viewport()), usable ? menu("PopupMenu7") : nullptr);
    };
    expectMenus(true);
    // Clear1 has a menu of its own because Undo Clear belongs there; Log1 and the bare strip share
    // the one that holds just Show Hints.
    EXPECT_EQ(rightClick(button("Clear1")), menu("PopupMenu8"));
    EXPECT_EQ(rightClick(button("Log1")), menu("PopupMenu5"));
    EXPECT_EQ(rightClick(form->Panel20), menu("PopupMenu5"));

    ActionButtons& buttons = form->lifecycle().buttons();
    // The right-click menus follow the state of the buttons: after this call both controls pop up
    // nothing, and the call with false brings the menus back.
    buttons.TempDisableBtns(true, true);
    expectMenus(false);
    buttons.TempDisableBtns(false, false);
    expectMenus(true);
}

TEST_F(WorkArea, ClearTwiceThenUndoBringsBackTheFirstClearAgainAndAgain)
{
    start();
    form->Memo1->setPlainText(QStringLiteral("first text\nsecond line"));
    button("Clear1")->click();
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    // This click finds the work area already empty and must leave UndoText alone; storing the
    // empty text would lose the first one.
    button("Clear1")->click();
    EXPECT_EQ(form->clientState().UndoText, QStringLiteral("first text\nsecond line"));

    QAction* undo = menu("PopupMenu8")->actions().at(0);
    undo->trigger();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("first text\nsecond line"));
    // Undo replaces whatever stands there instead of adding to it, and does not use up the saved
    // text, so a second undo gives the same result.
    form->Memo1->setPlainText(QStringLiteral("typed since"));
    undo->trigger();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("first text\nsecond line"));
}

TEST_F(WorkArea, CopyPutsTheWholeWorkAreaOnTheClipboardAndTheCaretAtTheStart)
{
    start();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is filled first, since otherwise an empty copy could not be told from no copy.
    clipboard->setText(QStringLiteral("earlier"));
    button("Copy1")->click();
    EXPECT_EQ(clipboard->text(), QStringLiteral("earlier")) << "an empty work area copies nothing";

    form->Memo1->setPlainText(QStringLiteral("line one\nline two"));
    // setPlainText leaves the caret at 0, so it is moved to the end; only then does position 0
    // afterwards prove that Copy put it there.
    QTextCursor end = form->Memo1->textCursor();
    end.movePosition(QTextCursor::End);
    form->Memo1->setTextCursor(end);
    button("Copy1")->click();
    EXPECT_EQ(clipboard->text(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(form->Memo1->textCursor().position(), 0);
    EXPECT_FALSE(form->Memo1->textCursor().hasSelection());
}

TEST_F(WorkArea, TheQuotePrefixStartsAtTheLineLastClickedAndNeedsANewClick)
{
    start();
    const QString text = QStringLiteral("one\ntwo\n> three\n\nfive");
    form->Memo1->setPlainText(text);
    button("Quotes3")->click();
    EXPECT_EQ(form->Memo1->toPlainText(), text) << "no click in the work area yet";

    clickLine(2);
    EXPECT_EQ(form->clientState().QuoteStartLine, 2);
    button("Quotes3")->click();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("one\ntwo\n>> three\n> \n> five"));
    // The first press used up the click, so this one changes nothing; otherwise a double press
    // would quote the text twice.
    button("Quotes3")->click();
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("one\ntwo\n>> three\n> \n> five"));
}

TEST_F(WorkArea, WithoutSavingEachViewOnlyTellsWhichOptionToSet)
{
    start();
    const struct
    {
        const char* button;
        const char* notice;
    } cases[] = {
        {"SentMsg1", "Sent messages not being saved. See 'savesent=1' option in param.txt file."},
        {"RecvMsg1", "Received messages not being saved. See 'savereceived=1' option in param.txt "
                     "file."},
    };
    for (const auto& c : cases) {
        // The answer is laid ready before the click because the box is asked and answered inside
        // click().
        box.setNextAnswer(MsgBxAnswerFirst);
        button(c.button)->click();
        // Guards constLast(), which must not be called on an empty list.
        ASSERT_FALSE(box.answeredBoxes().isEmpty());
        const AskedBox asked = box.answeredBoxes().constLast();
        EXPECT_EQ(asked.kind, MsgBxNotice);
        EXPECT_EQ(asked.message, QLatin1String(c.notice));
        EXPECT_EQ(asked.firstCaption, QStringLiteral("OK"));
        EXPECT_TRUE(form->MintButton->isEnabled()) << c.button;
    }
    // One box for each button. The loop looks at the last box only and would miss an extra one.
    EXPECT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_FALSE(sent->isVisible());
    EXPECT_FALSE(received->isVisible());
}

TEST_F(WorkArea, EachRecordWindowOpensModallyWithTheButtonsDisabledUntilItCloses)
{
    start("savesent=1\r\nsavereceived=1\r\n");
    // Written after start() has made the windows, so the text can appear only if it is read when
    // the window opens. The files have CRLF, while the control gives back plain line feeds.
    write(QStringLiteral("System/SentMsgs.txt"), "MESSAGE SENT: 01/02/2026 10:00:00\r\nhi\r\n");
    write(QStringLiteral("System/ReceivedMsgs.txt"), "Download date: 01/02/2026\r\n");
    const struct
    {
        const char* button;
        MessageRecordWindow* window;
        const char* shows;
    } cases[] = {
        {"SentMsg1", sent.get(), "MESSAGE SENT: 01/02/2026 10:00:00\nhi\n"},
        {"RecvMsg1", received.get(), "Download date: 01/02/2026\n"},
    };
    for (const auto& c : cases) {
        // If the window never came up, the step and its checks would not run and the test would
        // pass unnoticed; this flag makes that a failure.
        bool seen = false;
        // Capturing by reference is sound here, since the step runs while click() below is still
        // on the stack of this loop round.
        whenShown(c.window, [&] {
            seen = true;
            EXPECT_TRUE(c.window->isVisible());
            EXPECT_TRUE(c.window->isModal());
            EXPECT_EQ(c.window->Memo1->toPlainText(), QLatin1String(c.shows));
            EXPECT_FALSE(form->MintButton->isEnabled());
            EXPECT_FALSE(button(c.button)->isEnabled());
            // Ends the modal loop; without it click() would never return.
            c.window->closeButton->click();
        });
        button(c.button)->click();
        EXPECT_TRUE(seen) << c.button;
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_TRUE(form->MintButton->isEnabled()) << c.button;
        EXPECT_TRUE(button(c.button)->isEnabled()) << c.button;
    }
}

TEST_F(WorkArea, ACloseRequestClosesAnOpenRecordWindowFirst)
{
    start("savesent=1\r\n");
    // The main window is asked to close from inside the record window's modal loop.
    whenShown(sent.get(), [this] { form->close(); });
    // A way out after three seconds: a window still open is reported and then rejected, so that
    // the click below returns and the test fails instead of hanging.
    QTimer::singleShot(3000, sent.get(), [this] {
        if (sent->isVisible()) {
            ADD_FAILURE() << "the record window stayed open";
            sent->reject();
        }
    });
    button("SentMsg1")->click();
    EXPECT_FALSE(sent->isVisible());
    // The close waited for the window and then went on.
    QTRY_VERIFY(!form->isVisible());
}

TEST_F(WorkArea, TheLogParamFileAndExternalProgramOpenThroughTheDesktop)
{
    write(QStringLiteral("otp"), "");
    start("externalexe=./otp\r\n");
    button("Log1")->click();
    menu("PopupMenu7")->actions().at(5)->trigger(); // the hidden "View log"
    form->FileBtn1->click();
    button("OTP1")->click();
    const QString p = programFolder();
    // The entries stand in click order, so log.txt appears twice, once from the button and once
    // from the menu. "./otp" arrives as a full path in the program folder, and the folder to run
    // it in has no slash at its end.
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("document ") + p + QStringLiteral("System/log.txt"),
                           QStringLiteral("document ") + p + QStringLiteral("System/log.txt"),
                           QStringLiteral("document ") + p + QStringLiteral("param.txt"),
                           QStringLiteral("program ") + p + QStringLiteral("otp in ") +
                               QDir(p).absolutePath()}));
    EXPECT_EQ(form->FileBtn1->parentWidget(), form->ParamsPanel);
}

TEST_F(WorkArea, TheOtherPartsOperationsAreReachedThroughTheirHooks)
{
    start();
    QStringList ran;
    const auto record = [&ran](const char* name) {
        return [&ran, name] { ran.append(QLatin1String(name)); };
    };
    // The hooks go by position, so two swapped ones would show as a changed order in the list
    // below.
    form->workArea().setHooks({record("clear grid"), record("clear-sign"), record("verify"),
                               record("symmetric"), record("return original")});
    for (const char* name : {"Clear2", "Sign1", "Verify1", "Symmetric1"})
        button(name)->click();
    const WorkAreaMenus& m = form->workArea().menus();
    // ClearGrid2 and ClearGrid1 end in the same hook, hence two "clear grid" in a row. Of the ten
    // entries expected, the first four come from the buttons and the last six from these items.
    for (QAction* item : {m.ClearGrid2, m.ClearGrid1, m.ClearsignMessage1, m.VerifySignature1,
                          m.SymmetricEncrypt1, m.ReturnOrigionalMsg1})
        item->trigger();
    EXPECT_EQ(ran,
              (QStringList{"clear grid", "clear-sign", "verify", "symmetric", "clear grid",
                           "clear grid", "clear-sign", "verify", "symmetric", "return original"}));
}

} // namespace
} // namespace vl::test
