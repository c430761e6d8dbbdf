/*
 * Tests the fetcher's window, TForm1, without network access, message boxes or real waiting. The
 * fixture swaps the wget call, the error notice and the pause for recorders, and each test builds
 * a form through makeForm, drives its widgets and handlers, and compares what was recorded, shown
 * or written. The INI file carries state from one form to the next, so tests write it before
 * making a form, or let one form go before they read it. The working folder and the notice and
 * pause functions belong to the whole process and are put back after each test.
 */
#include "colour.h"
#include "error_notice.h"
#include "fetcher_form.h"
#include "fetcher_test_files.h"
#include "flat_button.h"
#include "pause.h"
#include "step_progress_bar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;
using vl::test::readAll;
using vl::test::writeAll;

namespace {

// A throwaway program folder with the fetcher's two input files, a working folder, and the
// notices and pauses recorded instead of shown and waited.
class FetcherForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash is part of the value: the paths below are made by plain
        // concatenation, and the form is expected to show the folder in this same form.
        program = dir.filePath(QStringLiteral("Mixmaster")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("System")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("work"))));
        // The lines cover the cases for the URL list: no slash at the end, four characters, three
        // characters, a blank line, and a slash already there.
        writeAll(program + QStringLiteral("System/StatURLs.txt"),
                 "http://a.example/x\r\nabcd\r\nabc\r\n\r\nhttp://b.example/\r\n");
        // The address stands between blank lines and has spaces around it, so reading it back
        // clean shows that both are skipped.
        writeAll(program + QStringLiteral("System/StatAllPinger.txt"),
                 "\r\n\r\n  http://p.example/allpingers.txt \r\n\r\n");
        previousCurrent = QDir::currentPath();
        // The time log is created by its bare name in the current folder, so this keeps it inside
        // the throwaway folder.
        QDir::setCurrent(dir.filePath(QStringLiteral("work")));
        // Both recorders capture this fixture, so the functions they replace are kept and must be
        // put back before the fixture is destroyed.
        previousNotice = setErrorNoticeFunction([this](const QString& t) { notices.append(t); });
        previousPause = setPauseFunction([this](int ms) { pauses.append(ms); });
    }
    void TearDown() override
    {
        // Leaves the work folder before QTemporaryDir removes it. Some tests have deleted their
        // current folder by now, and the next test needs a valid one.
        QDir::setCurrent(previousCurrent);
        setErrorNoticeFunction(previousNotice);
        setPauseFunction(previousPause);
    }

    // The runner is set after construction, so it serves only runs that start later, from a button
    // or after show(). It reports success but downloads nothing, so tests must not expect the
    // fetched files to exist.
    std::unique_ptr<TForm1> makeForm(const QStringList& args = {})
    {
        auto form = std::make_unique<TForm1>(program, args);
        form->setWgetRunner([this](const QStringList& a) {
            // The run is recorded before the hook is called, so duringRun receives a number
            // counted from 1 and can already see the current arguments. Calling an empty
            // std::function would throw, hence the test before it.
            wgetRuns.append(a);
            if (duringRun)
                duringRun(wgetRuns.size());
            return WgetOutcome{true, {}};
        });
        return form;
    }
    // The name comes from the running test program: if that is called abc, the file is abc.ini in
    // the program folder.
    QString iniPath() const
    {
        return program + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
               QStringLiteral(".ini");
    }
    QString timeLog() const { return dir.filePath(QStringLiteral("work/timelog.txt")); }

    QTemporaryDir dir;
    QString program;
    QString previousCurrent;
    QStringList notices;
    QList<int> pauses;
    QList<QStringList> wgetRuns;
    // Called from inside each wget run, so a test can look at the form, or press its buttons, in
    // the middle of a refresh.
    std::function<void(int run)> duringRun;
    ErrorNoticeFunction previousNotice;
    PauseFunction previousPause;
};

} // namespace

TEST_F(FetcherForm, GoldenIniFileBesideTheProgramNamedAfterTheTitle)
{
    {
        // The block ends the form's life before the file is read, because the state has been
        // written by then without any explicit call to save it.
        auto form = makeForm();
        EXPECT_EQ(form->fileName(), iniPath()); // the test program's name has no capitals
        form->move(10, 20);
        form->resize(400, 300);
        form->ComboBox1->setEditText(QStringLiteral("http://b.example/"));
    }
    // Compared byte for byte, so the order of the keys, the CRLF line ends and the capitals of
    // FALSE are all part of the format that must not change.
    EXPECT_EQ(readAll(iniPath()), "[Form1]\r\n"
                                  "Top=20\r\n"
                                  "Left=10\r\n"
                                  "Width=400\r\n"
                                  "Height=300\r\n"
                                  "ComboBox1.Text=http://b.example/\r\n"
                                  "Edit7.Text=" +
                                      program.toUtf8() +
                                      "\r\n"
                                      "AutoSelectCurrentFolder1.Checked=FALSE\r\n");
    // A second form reads the file back, which shows that the written values are also the ones
    // understood on loading.
    auto again = makeForm();
    EXPECT_EQ(again->pos(), QPoint(10, 20));
    EXPECT_EQ(again->size(), QSize(400, 300));
    EXPECT_EQ(again->ComboBox1->currentText(), QStringLiteral("http://b.example/"));
}

TEST_F(FetcherForm, ZeroBoundsAreNotAppliedAndOnlyExactTrueOrFalseCounts)
{
    writeAll(iniPath(), "[Form1]\r\nTop=0\r\nLeft=0\r\nWidth=0\r\nHeight=500\r\n"
                        "Edit7.Text=/stats/\r\n"
                        "AutoSelectCurrentFolder1.Checked=true\r\n");
    {
        auto form = makeForm();
        // Each bound is judged by itself: the width of 0 is passed over and stays 365, while the
        // height of 500 from the same section is applied.
        EXPECT_EQ(form->size(), QSize(365, 500));
        // Lower-case "true" does not count, so the box stays unchecked and the stored folder below
        // is kept.
        EXPECT_FALSE(form->AutoSelectCurrentFolder1->isChecked());
        EXPECT_EQ(form->Edit7->text(), QStringLiteral("/stats/"));
    }
    // Written only after the first form is gone, since that form's own saving would otherwise
    // overwrite this content.
    writeAll(iniPath(), "[Form1]\r\nEdit7.Text=/stats/\r\n"
                        "AutoSelectCurrentFolder1.Checked=TRUE\r\n");
    auto form = makeForm();
    EXPECT_TRUE(form->AutoSelectCurrentFolder1->isChecked());
    EXPECT_EQ(form->Edit7->text(), program); // auto select wins over the stored folder
}

TEST_F(FetcherForm, AnEmptiedFolderIsNotWrittenSoTheEarlierOneComesBack)
{
    writeAll(iniPath(), "[Form1]\r\nEdit7.Text=/stats/\r\n");
    {
        auto form = makeForm();
        // The first click ticks the option and fills in the program folder; the second unticks it
        // and leaves the field empty, not back at "/stats/".
        form->AutoSelectCurrentFolder1Click();
        EXPECT_TRUE(form->AutoSelectCurrentFolder1->isChecked());
        EXPECT_EQ(form->Edit7->text(), program);
        form->AutoSelectCurrentFolder1Click();
        EXPECT_FALSE(form->AutoSelectCurrentFolder1->isChecked());
        EXPECT_TRUE(form->Edit7->text().isEmpty());
    }
    auto form = makeForm();
    // The empty field was not saved, so the line from the first writeAll is still in the file and
    // is loaded again.
    EXPECT_EQ(form->Edit7->text(), QStringLiteral("/stats/"));
    form->Edit7->clear();
    // With the field empty, a double click puts the program folder into it.
    QTest::mouseDClick(form->Edit7, Qt::LeftButton);
    EXPECT_EQ(form->Edit7->text(), program);
}

TEST_F(FetcherForm, StartUpFillsTheUrlListWithoutChangingTheRestoredText)
{
    writeAll(iniPath(), "[Form1]\r\nComboBox1.Text=http://restored.example/\r\n");
    auto form = makeForm();
    QStringList items;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        items.append(form->ComboBox1->itemText(i));
    EXPECT_EQ(items, (QStringList{"http://a.example/x/", "abcd/", "abc", "", "http://b.example/"}));
    // Qt selects the first item added to an empty combo box, which would replace the text, so the
    // restored address has to survive the filling of the list.
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("http://restored.example/"));
    EXPECT_EQ(form->pingerAddress(), QStringLiteral("http://p.example/allpingers.txt"));
    EXPECT_EQ(form->Edit7->text(), program);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(FetcherForm, AMissingUrlFileIsNoticedAndSkipsThePingerFile)
{
    ASSERT_TRUE(QFile::remove(program + QStringLiteral("System/StatURLs.txt")));
    auto form = makeForm();
    // The whole list is compared, so this also shows that there was exactly one notice, given
    // while the form was being built.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Cannot open file ") + program +
                                   QStringLiteral("System/StatURLs.txt.")});
    // The pinger file is still in place; its address is empty because reading stopped at the
    // missing first file.
    EXPECT_TRUE(form->pingerAddress().isEmpty());
    EXPECT_EQ(form->ComboBox1->count(), 0);
}

TEST_F(FetcherForm, ResizeKeepsFieldsAndButtonsInPlace)
{
    auto form = makeForm();
    form->show();
    form->resize(500, 300);
    // The field follows the window at a distance of 111: 500 - 111 = 389. The other widgets are
    // checked only after this wait, when the resize has been handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Edit7->width() == 389; }, 2000));
    EXPECT_EQ(form->ComboBox1->width(), 389);
    EXPECT_EQ(form->Panel1->x(), 155);
    EXPECT_EQ(form->Panel3->x(), 155);
    EXPECT_EQ(form->StepProgressBar1->x(), 131);
    EXPECT_EQ(form->RichEdit2->width(), 500);
}

TEST_F(FetcherForm, RefreshRunShowsItsProgressAndComesBackToIdle)
{
    auto form = makeForm();
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    form->show();
    QStringList seen;
    duringRun = [&](int run) {
        // Gathers run number, bar position, bar text and button state in one string: "1 1 1 of 7
        // 0" is run 1, position 1, text "1 of 7", button disabled.
        seen.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(run)
                        .arg(form->StepProgressBar1->position())
                        .arg(form->StepProgressBar1->textUnit())
                        .arg(form->FlatButton1->isButtonEnabled()));
        EXPECT_TRUE(form->StepProgressBar1->isVisible());
        EXPECT_EQ(form->StepProgressBar1->max(), 7.0);
        EXPECT_EQ(form->FlatButton1->fontColor(), colourFromBgr(0x00808080));
        EXPECT_TRUE(form->FlatButton1->font().italic());
    };
    // Drops whatever was recorded before the refresh, so the comparison below covers this run
    // alone.
    pauses.clear();
    form->Button1Click();

    EXPECT_EQ(seen.first(), QStringLiteral("1 1 1 of 7 0"));
    EXPECT_EQ(seen.last(), QStringLiteral("7 7 7 of 7 0"));
    EXPECT_EQ(pauses, (QList<int>{1000, 1000}));
    // Index 1 is the second run. The pinger list is fetched first when its address is known, so
    // the first statistics file moves to the second place.
    EXPECT_EQ(wgetRuns[1].last(), QStringLiteral("http://s.example/pubring.mix"));
    const QStringList log = form->RichEdit2->toPlainText().split(QLatin1Char('\n'));
    // Fatal on purpose: log[6] below would be out of range if there were fewer lines.
    ASSERT_EQ(log.size(), 7);
    EXPECT_TRUE(log[6].endsWith(QStringLiteral(" Updated: type2.list")));
    // From here on the form must be back in its idle state: bar hidden and reset, button enabled
    // and its font restored, so a second refresh could start.
    EXPECT_FALSE(form->StepProgressBar1->isVisible());
    EXPECT_EQ(form->StepProgressBar1->position(), 0.0);
    EXPECT_EQ(form->StepProgressBar1->textUnit(), QStringLiteral(" "));
    EXPECT_TRUE(form->FlatButton1->isButtonEnabled());
    EXPECT_EQ(form->FlatButton1->fontColor(), colourFromBgr(0x800000));
    EXPECT_FALSE(form->FlatButton1->font().italic());
    EXPECT_TRUE(QFile::exists(timeLog()));
    EXPECT_EQ(form->exitCode(), 0);
}

TEST_F(FetcherForm, CloseDuringARunTakesEffectWhenTheRunHasEnded)
{
    auto form = makeForm();
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    form->show();
    duringRun = [&](int run) {
        // The close is asked for in run 3 of 7, and the form must still be visible right after the
        // call and in the runs that follow.
        if (run == 3)
            form->Button2Click();
        EXPECT_TRUE(form->isVisible());
    };
    form->Button1Click();
    // The refresh is not cut short: the remaining four runs take place and the time log is written
    // before the window goes.
    EXPECT_EQ(wgetRuns.size(), 7);
    EXPECT_TRUE(QFile::exists(timeLog()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FetcherForm, UnattendedRunWaitsRefreshesOnceAndCloses)
{
    // Written with capitals here and without them in other tests, so the switch has to be
    // recognised in either case.
    auto form = makeForm({QStringLiteral("-AutoUpdate")});
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    form->show();
    // The refresh starts from show(), not from the constructor, which is why the URL could still
    // be set above. The pauses are only recorded, so five seconds are ample.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    // The form is hidden by now, and isVisible() would be false for any child. isVisibleTo() asks
    // whether the panel would show together with its form.
    EXPECT_FALSE(form->Panel1->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Panel3->isVisibleTo(form.get()));
    // The first pause, 2000, comes before the refresh; the two of 1000 are the same as in a
    // refresh started with the button.
    EXPECT_EQ(pauses, (QList<int>{2000, 1000, 1000}));
    EXPECT_EQ(wgetRuns.size(), 7);
    EXPECT_EQ(form->exitCode(), 0);
    QTest::mouseDClick(form->Panel3, Qt::LeftButton);
    EXPECT_FALSE(form->Panel3->isVisibleTo(form.get()));
}

TEST_F(FetcherForm, SwitchAsSecondArgumentGivesTheInteractiveWindow)
{
    auto form = makeForm({QStringLiteral("x"), QStringLiteral("-autoupdate")});
    form->show();
    // Gives the event loop time to start an unattended run, so that its absence below means
    // something.
    QTest::qWait(50);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Panel1->isVisible());
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_TRUE(wgetRuns.isEmpty());
}

TEST_F(FetcherForm, TypingInTheUrlBoxPutsTheCaretAtTheStart)
{
    auto form = makeForm();
    form->show();
    QLineEdit* edit = form->ComboBox1->lineEdit();
    edit->setText(QStringLiteral("http://long.example/stats"));
    edit->setCursorPosition(10);
    QTest::keyClicks(edit, QStringLiteral("/"));
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("http://lon/g.example/stats"));
}

// Home and Tab after each change: the focus leaves the box, so the next key typed does not land
// in it (before, each one went in front of the last: "http" became "ptth").
TEST_F(FetcherForm, ATypedCharacterMovesTheFocusOutOfTheUrlBox)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    // Keyboard focus needs an active window; without this wait the focus checks could fail for
    // reasons outside the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();
    form->ComboBox1->setEditText(QString());
    form->ComboBox1->setFocus();
    // The focused widget is looked up again for each character, as real typing would do. After the
    // "h" the focus has moved on, so "t", "t" and "p" go elsewhere.
    for (const QChar c : QStringLiteral("http"))
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(),
                         QString(c));
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("h"));
    EXPECT_FALSE(form->ComboBox1->hasFocus());
    EXPECT_EQ(form->ComboBox1->lineEdit()->cursorPosition(), 0);
}

TEST_F(FetcherForm, TheWindowOffersNoMaximiseAndComesBackFromOne)
{
    auto form = makeForm();
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    form->show();
    // Taking the button away does not stop a maximise from code or from the desktop, so the form
    // must also undo one by itself.
    form->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMaximized(); }, 2000));
}

TEST_F(FetcherForm, AnUnattendedStartWithoutItsListFilesStillRefreshesAndCloses)
{
    // With this file missing the pinger file is not read either, so the start-up has neither a URL
    // list nor a pinger address.
    QFile::remove(program + QStringLiteral("System/StatURLs.txt"));
    auto form = makeForm({QStringLiteral("-autoupdate")});
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    // The six statistics files from the URL box; the pinger address is unknown.
    ASSERT_EQ(wgetRuns.size(), 6);
    EXPECT_TRUE(wgetRuns[0].contains(QStringLiteral("http://s.example/pubring.mix")));
    EXPECT_EQ(notices.size(), 1);
    // The six wget runs all reported success, yet the exit code is 1: the missing list is enough
    // to make an unattended run count as failed.
    EXPECT_EQ(form->exitCode(), 1);
}

TEST_F(FetcherForm, FilesThatCannotBeWrittenAreNoticedAndTheButtonStaysDisabled)
{
    const QString gone = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    auto form = makeForm();
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    // The form is built first and the current folder removed afterwards, so creating the time log
    // by its bare name has to fail while the program folder, an absolute path, still works.
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    form->show();
    form->Button1Click();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Cannot create file timelog.txt.")});
    // After this failure the button does not return to its idle look, but the progress bar is
    // hidden all the same.
    EXPECT_FALSE(form->FlatButton1->isButtonEnabled());
    EXPECT_EQ(form->FlatButton1->fontColor(), colourFromBgr(0x00808080));
    EXPECT_FALSE(form->StepProgressBar1->isVisible());
    // The window can still be closed.
    form->Button2Click();
    EXPECT_FALSE(form->isVisible());

    // The INI file's place is taken by a folder: the old state is kept and the user told.
    notices.clear();
    // A folder with the INI file's name makes the write fail, which SaveFormState must report both
    // by returning false and with a notice.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    EXPECT_FALSE(form->SaveFormState());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Unable to write to ") + iniPath()});
    // Removed before the form is destroyed at the end of the test, so that its last save does not
    // meet the folder again.
    ASSERT_TRUE(QDir(iniPath()).removeRecursively());
}

TEST_F(FetcherForm, UnattendedRunThatCannotWriteTheTimeLogEndsWithAFailure)
{
    const QString gone = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    auto form = makeForm({QStringLiteral("-autoupdate")});
    form->ComboBox1->setEditText(QStringLiteral("http://s.example/"));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    form->show();
    // Nobody is there to press the close button in an unattended run, so the window must go by
    // itself even after the failure and pass it on in the exit code.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Cannot create file timelog.txt.")});
    EXPECT_EQ(form->exitCode(), 1);
}
