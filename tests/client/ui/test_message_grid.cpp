/*
 * Checks the message grid at two levels: first the row marks as plain functions on row sets, then
 * the grid inside the real main window, where rows are clicked and their colours read back from a
 * grabbed picture. The download fixture extends the grid fixture with a local news server and
 * presses the real button, so a run goes through the window's own wiring. Expectations about the
 * middle of a run sit in a hook called from the long pause. Rows count from 1 here, while the
 * table widget counts from 0, hence the "row - 1" in the helpers.
 */
#include "colour.h"
#include "form_fixture.h"
#include "news/grid_marks.h"
#include "nntp_test_server.h"
#include "ui/download_wiring.h"
#include "ui/main_window.h"
#include "ui/message_grid.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(GridMarks, RowsAboveTwoHundredFiftyFiveAreNeverMarked)
{
    // Row 255 is the highest a set can mark. Adding 256 is accepted but leaves no mark, so that
    // row still looks plain.
    RowSet unread, current;
    markRowAdded(unread, 255);
    markRowAdded(unread, 256);
    EXPECT_EQ(rowLook(255, unread, current), RowLook::Unread);
    EXPECT_EQ(rowLook(256, unread, current), RowLook::Plain);
    markRowShown(unread, current, 255);
    EXPECT_EQ(rowLook(255, unread, current), RowLook::Current);
    // Row 300 cannot carry a mark itself, yet showing it still takes the current mark from row
    // 255. That row was read before, so it turns plain and not unread again.
    markRowShown(unread, current, 300);
    EXPECT_EQ(rowLook(255, unread, current), RowLook::Plain);
    // The arguments are the row, the grid's row count and whether an operation runs. With a count
    // of 5, rows 1 to 3 hold messages and row 4 is the empty last one, so 3 passes and 4 does not.
    EXPECT_FALSE(selectionShowsMessage(1, 2, false)); // an empty grid
    EXPECT_FALSE(selectionShowsMessage(4, 5, false)); // the empty last row
    EXPECT_FALSE(selectionShowsMessage(1, 5, true));  // an operation runs
    EXPECT_TRUE(selectionShowsMessage(3, 5, false));
}

// -- the grid on the real main window

class GridOnForm : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        open();
    }

    MessageGrid& grid() { return form->messageGrid(); }

    // Adds the row and stores the body under the same number, which ties a clicked row to its
    // text.
    void addMessage(std::int64_t number, const QByteArray& body)
    {
        // Kept in a named string because QLatin1String only points at the characters and they must
        // live until AddGridRow() has returned.
        const std::string subject = "subject " + std::to_string(number);
        grid().AddGridRow(number, QLatin1String(subject.c_str()), QLatin1String("date"));
        grid().store().append(number, body);
    }

    // Clicks the row's first cell the way the user does; the one-shot step follows.
    void clickRow(int row)
    {
        QTableWidget* g = form->StringGrid1;
        const QRect cell = g->visualItemRect(g->item(row - 1, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        // Runs the event loop for 20 ms so that the one-shot step fires before the caller looks at
        // the window.
        QTest::qWait(20);
    }

    // The colour at the middle of the row's subject cell, as drawn.
    QColor drawn(int row)
    {
        QTableWidget* g = form->StringGrid1;
        // A fresh grab paints the viewport as it is now, so the colour includes whatever the
        // selection would add on top of the row's own look.
        const QImage image = g->viewport()->grab().toImage();
        const QRect cell = g->visualRect(g->model()->index(row - 1, 1));
        // Reads four pixels inside the right edge, at half the height, where a short subject is
        // unlikely to put a letter under the sampled point.
        return image.pixelColor(cell.right() - 4, cell.center().y());
    }
};

TEST_F(GridOnForm, RowsAreDrawnUnreadCurrentOrPlainWhateverTheSelection)
{
    for (int n = 1; n <= 3; ++n)
        addMessage(100 + n, "body " + QByteArray::number(n) + "\r\n");
    // The count runs two above the number of messages: 3 messages give 5, and a cleared grid gives
    // 2.
    EXPECT_EQ(grid().rowCount(), 5);
    const QColor yellow = colourFromBgr(kUnreadRowBgr);
    const QColor current = colourFromBgr(kCurrentRowBgr);
    const QColor plain = colourFromBgr(kPlainRowBgr);
    EXPECT_EQ(drawn(1), yellow);
    EXPECT_EQ(drawn(3), yellow);
    EXPECT_EQ(drawn(4), plain); // the empty row

    // A click changes the clicked row alone; rows 1 and 3 have not been shown and stay unread.
    clickRow(2);
    EXPECT_EQ(form->Memo1->toPlainText(), "body 2");
    EXPECT_EQ(drawn(1), yellow);
    EXPECT_EQ(drawn(2), current);
    EXPECT_EQ(drawn(3), yellow);

    clickRow(3);
    // Row 2 has been read and is no longer shown, so it falls to plain. Its text moves to UndoText
    // when the next message replaces it.
    EXPECT_EQ(drawn(2), plain);
    EXPECT_EQ(drawn(3), current);
    EXPECT_EQ(form->clientState().UndoText, "body 2");

    // The one-shot step cleared the selection, so the same row shows its message again.
    form->Memo1->setPlainText(QStringLiteral("edited"));
    clickRow(3);
    EXPECT_EQ(form->Memo1->toPlainText(), "body 3");
}

TEST_F(GridOnForm, ARowShowsItsOwnRecordWhateverTheOtherBodiesHold)
{
    // Number 12 is also the start of 123, and this body contains "123" next to colons. Finding a
    // record by searching the stored text for its number could therefore land in the wrong body.
    addMessage(12, "12:::\r\n:::123 not mine\r\n");
    addMessage(123, "-----BEGIN PGP MESSAGE-----\r\nVersion: 1\r\n\r\nAAAA\r\nBB\r\n=abcd\r\n"
                    "-----END PGP MESSAGE-----\r\n");
    clickRow(2);
    // The line ends arrive as single newlines, inner empty lines stay, and the final line end of
    // the stored body is dropped.
    EXPECT_EQ(form->Memo1->toPlainText(), "-----BEGIN PGP MESSAGE-----\nVersion: 1\n\nAAAA\nBB\n"
                                          "=abcd\n-----END PGP MESSAGE-----");
    clickRow(1);
    EXPECT_EQ(form->Memo1->toPlainText(), "12:::\n:::123 not mine");
}

TEST_F(GridOnForm, NothingIsShownWhileTheStatusPanelIsUpOrFromTheEmptyRow)
{
    addMessage(5, "five\r\n");
    form->Memo1->setPlainText(QStringLiteral("kept"));
    // The visible panel is what marks an operation as running, so showing it is enough to make the
    // grid ignore the click.
    form->ProgressPanel->show();
    clickRow(1);
    EXPECT_EQ(form->Memo1->toPlainText(), "kept");
    form->ProgressPanel->hide();
    // With one message in the grid, row 2 is the empty last row.
    clickRow(2);
    EXPECT_EQ(form->Memo1->toPlainText(), "kept");
}

TEST_F(GridOnForm, DecryptOnClickHandsTheShownMessageToTheDecryption)
{
    int decrypted = 0;
    // The callback looks at the work area itself, because the order matters: the message must
    // already be shown when the decryption is called.
    grid().setDecryptMessage([&] {
        ++decrypted;
        EXPECT_EQ(form->Memo1->toPlainText(), "armoured");
    });
    addMessage(5, "armoured\r\n");
    form->DecryptyOnClick1->setEnabled(true);
    form->DecryptyOnClick1->setChecked(true);
    clickRow(1);
    EXPECT_EQ(decrypted, 1);
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(GridOnForm, ClearGridAsksAndEmptiesRowsAndWorkArea)
{
    QTest::mouseClick(form->Clear2, Qt::LeftButton); // an empty grid asks nothing
    EXPECT_TRUE(box.answeredBoxes().isEmpty());
    addMessage(5, "five\r\n");
    form->Memo1->setPlainText(QStringLiteral("text"));
    // The second answer refuses, so the one message stays and the count is 1 + 2 = 3.
    box.setNextAnswer(MsgBxAnswerSecond);
    QTest::mouseClick(form->Clear2, Qt::LeftButton);
    EXPECT_EQ(grid().rowCount(), 3);
    box.setNextAnswer(MsgBxAnswerFirst);
    QTest::mouseClick(form->Clear2, Qt::LeftButton);
    // Two boxes for three clicks: the first click met an empty grid and asked nothing.
    ASSERT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_EQ(box.answeredBoxes()[1].message, kClearGridQuestion);
    EXPECT_EQ(grid().rowCount(), 2);
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(form->clientState().UnreadRowSet.any());
}

// -- the whole download from the button

const char kGroup[] = "alt.anonymous.messages";

class DownloadOnForm : public GridOnForm
{
protected:
    // Fills in the settings for a download. The subject word "secret" must match the one the test
    // uses to build its hSub subjects, or no article would be found.
    void SetUp() override
    {
        GridOnForm::SetUp();
        form->NewsGroupNm->setText(QString::fromLatin1(kGroup));
        form->MaxMsgDL->setValue(100000);
        form->MaxMsgLen->setValue(0);
        form->StaticSubjectEB->setText(QStringLiteral("secret"));
    }

    // Starts the server, points the window's news client at it and presses the button. The group
    // needs its articles before this call. The tests read the result right after it returns, so
    // they count on the whole run taking place inside the mouse click.
    void click()
    {
        server.serve(group);
        // The port is asked for after serve() has started the server. The short read timeout keeps
        // a stalled read from holding up the test for long.
        form->IdNNTP1.SetHost("127.0.0.1");
        form->IdNNTP1.SetPort(server.port());
        form->IdNNTP1.SetReadTimeout(std::chrono::milliseconds(500));
        form->IdNNTP1.NntpConnect();
        QTest::mouseClick(form->GetHeadersButton, Qt::LeftButton);
    }

    void onPause(int ms) override
    {
        // Passes on the 3000 ms pause alone. Both other conditions are needed: a pause may come
        // while there is no window, and calling an empty std::function throws.
        if (ms == 3000 && form && onLongPause)
            onLongPause();
    }

    test::NntpTestServer server;
    test::NewsGroup group{kGroup};
    std::function<void()> onLongPause;
};

TEST_F(DownloadOnForm, ButtonsStayDisabledAndACloseWaitsUntilTheDownloadHasEnded)
{
    // The first byte varies with k, so each article gets a different subject that still belongs to
    // the same word.
    const auto hSub = [](std::uint8_t k) {
        return test::hSubFor({k, 2, 3, 4, 5, 6, 7, 8}, "secret");
    };
    // With the mark at 10 the three articles 11 to 13 are new. Articles 11 and 13 match the
    // subject word and 12 does not, which gives two found, a row count of 2 + 2 = 4, and 13 in the
    // second row.
    form->HighWtrMark->setText(QStringLiteral("10"));
    group.addArticle(11, hSub(1), "one");
    group.addArticle(12, "plain", "two");
    group.addArticle(13, hSub(3), "three");
    form->DecryptOnly->setChecked(false);
    // Shows that the pause was reached; without it the expectations in the hook could be skipped
    // unnoticed.
    bool checked = false;
    onLongPause = [&] {
        checked = true;
        EXPECT_FALSE(form->GetHeadersButton->isEnabled());
        EXPECT_FALSE(form->ParamsButton->isEnabled());
        // close() returns false because the window refuses the close event for now, but the
        // request is remembered and carried out after the run.
        EXPECT_FALSE(form->close()); // waits for the download
        EXPECT_TRUE(form->isVisible());
    };
    click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(form->download().lastResult().found, 2);
    EXPECT_EQ(grid().rowCount(), 4);
    EXPECT_EQ(form->StringGrid1->item(1, 0)->text(), "13");
    EXPECT_EQ(form->HighWtrMark->text(), "13");
    EXPECT_EQ(form->GetHeadersButton->text(), "Download Messages");
    // The held close happens once the download is over.
    QTest::qWait(50);
    EXPECT_FALSE(form->isVisible());
}

// The nothing-new display leaves the grid enabled while its pause keeps the window live: a click
// on the grid then must not close the Params panel the way that enables the buttons.
TEST_F(DownloadOnForm, AClickOnTheGridDuringTheRunGivesNoButtonBack)
{
    // The only article has the same number as the mark, so the run finds nothing newer and takes
    // the nothing-new path.
    group.addArticle(11, "plain", "one");
    form->HighWtrMark->setText(QStringLiteral("11"));
    bool checked = false;
    // Acts on the first long pause and returns at once on later ones, so the click happens a
    // single time.
    onLongPause = [&] {
        if (checked)
            return;
        checked = true;
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        EXPECT_FALSE(form->ParamsButton->isEnabled());
        EXPECT_FALSE(form->GetHeadersButton->isEnabled());
    };
    click();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(form->download().lastResult().nothingNew);
    // The buttons do come back, but by the end of the run and not through the click.
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
}

} // namespace
} // namespace vl
