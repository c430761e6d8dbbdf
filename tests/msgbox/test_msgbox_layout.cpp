/*
 * Checks how a message becomes a box by sending it through boxText, measureCaption and layoutBox
 * and comparing the results with pixel sums. boxText has to run first, because the oneLine flag it
 * takes from a two-character prefix decides how the later steps size the box. Where limitLineWidth
 * is used, it goes between boxText and measureCaption, since it sets the wrap width on the text.
 * Expected sizes come from the font metrics at run time, and a real QLabel serves as the reference
 * for measured sizes. The tests create widgets, so a QApplication has to exist when they run.
 */
#include "file_helpers.h"
#include "msgbox_layout.h"
#include "msgbox_style.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace vl {
namespace {

struct TextCase
{
    const char* name;
    QString message;
    // True for a box with an input field, which changes how prefixes are read: "C>" then stays in
    // the caption as ordinary text, while "C*" is still taken off but only centres and no longer
    // asks for one line.
    bool withEntry;
    QString caption;
    // Means that the text is not wrapped at the box's usual width. The caption may still hold line
    // breaks of its own, as in the CR and LF row.
    bool oneLine;
    bool centred;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(BoxTextTest, PrefixAndCut)
{
    const TextCase& c = GetParam();
    const BoxText text = boxText(c.message, c.withEntry);
    EXPECT_EQ(text.caption, c.caption);
    EXPECT_EQ(text.oneLine, c.oneLine);
    EXPECT_EQ(text.centred, c.centred);
}

// Longer than the 255-unit limit, so each row using it shows where the cut falls. With "C>" in
// front the result is still 255 x's, not 253, because the prefix comes off before counting.
const QString longText = QString(300, QLatin1Char('x'));

// GoogleTest allows only letters, digits and underscores in a parameter's name, and these names
// hold spaces and commas, so they go through testNameFrom. Two rows pin the cut at 255 UTF-16
// units. After 254 a's a surrogate pair takes units 255 and 256, so the whole pair is dropped and
// 254 remain. With CR LF there, the CR is unit 255 and stays, then becomes a line feed: the cut
// comes before line breaks are converted.
INSTANTIATE_TEST_SUITE_P(
    Messages, BoxTextTest,
    ::testing::Values(
        TextCase{"plain", QStringLiteral("Hello"), false, QStringLiteral("Hello"), false, false},
        TextCase{"fit", QStringLiteral("C>Hello"), false, QStringLiteral("Hello"), true, false},
        TextCase{"centre", QStringLiteral("C*Quit program?"), false,
                 QStringLiteral("Quit program?"), true, true},
        TextCase{"lower case is no prefix", QStringLiteral("c*Hi"), false, QStringLiteral("c*Hi"),
                 false, false},
        TextCase{"prefix alone", QStringLiteral("C*"), false, QString(), true, true},
        TextCase{"entry keeps fit prefix", QStringLiteral("C>Name"), true, QStringLiteral("C>Name"),
                 false, false},
        TextCase{"entry centres wrapped", QStringLiteral("C*Passphrase"), true,
                 QStringLiteral("Passphrase"), false, true},
        TextCase{"300 cut to 255", longText, false, longText.left(255), false, false},
        TextCase{"cut after prefix", QStringLiteral("C>") + longText, false, longText.left(255),
                 true, false},
        TextCase{"entry cut after prefix", QStringLiteral("C*") + longText, true,
                 longText.left(255), false, true},
        // A character outside the basic plane is never cut in half.
        TextCase{"surrogate pair at the cut",
                 QString(254, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x94\x91") +
                     QStringLiteral("b"),
                 false, QString(254, QLatin1Char('a')), false, false},
        // Every line break the callers use is a break in the box; the cut counts the text as
        // given.
        TextCase{"CR, LF and CR LF break lines", QStringLiteral("C*one\rtwo\nthree\r\nfour\r\rsix"),
                 false, QStringLiteral("one\ntwo\nthree\nfour\n\nsix"), true, true},
        TextCase{"wrapped text breaks at CR",
                 QStringLiteral("Quit with 'High watermark'.\r\rQuit program?"), false,
                 QStringLiteral("Quit with 'High watermark'.\n\nQuit program?"), false, false},
        TextCase{"entry breaks at CR LF", QStringLiteral("Enter\r\nPassphrase:"), true,
                 QStringLiteral("Enter\nPassphrase:"), false, false},
        TextCase{"cut between CR and LF", QString(254, QLatin1Char('a')) + QStringLiteral("\r\nb"),
                 false, QString(254, QLatin1Char('a')) + QStringLiteral("\n"), false, false}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.name); });

// Sizes as the design gives them, from the measured text size.
struct GeometryCase
{
    const char* name;
    QString message;
    bool withEntry;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxGeometryTest : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P(BoxGeometryTest, FollowsTheMeasuredText)
{
    const GeometryCase& c = GetParam();
    const QFontMetrics metrics(msgBoxFont(11));
    // Text, measurement and layout have to be given the same message and entry flag, or the height
    // in the layout would belong to a differently wrapped caption.
    const BoxText text = boxText(c.message, c.withEntry);
    const QSize measured = measureCaption(metrics, text);
    const int h = measured.height();
    // 44 is the top of the label, as the label rectangle checked below shows; the heights of 86
    // and 115 added to the text already include it.
    const BoxLayout box = layoutBox(text, measured, c.withEntry, 44);

    // One line of text is one font height; wrapped text never exceeds the wrap width.
    if (text.oneLine && !text.caption.contains(QLatin1Char('\n'))) {
        EXPECT_EQ(h, metrics.height());
    }
    if (!text.oneLine) {
        EXPECT_LE(measured.width(), MsgBxWrapWidth);
    }

    // Only a one-line box without an entry grows with its text, and its label is never narrower
    // than 281. A short question thus gives 281 + 24 = 305 pixels, a 400-pixel line gives 424, and
    // wrapped or entry boxes stay at 309.
    const int w = text.oneLine && !c.withEntry ? std::max(281, measured.width()) : 281;
    const int windowWidth = text.oneLine && !c.withEntry ? w + 24 : 309;
    const int extra = c.withEntry ? 115 : 86;
    EXPECT_EQ(box.window, QSize(windowWidth, h + extra));
    EXPECT_GE(box.window.width(), 305);
    EXPECT_EQ(box.frame, QSize(box.window.width() + 1, box.window.height() + 1));
    // Navy shows 4 pixels at the top and left, 2 at the right and bottom.
    EXPECT_EQ(box.inner.topLeft(), QPoint(4, 4));
    // QRect::right() is the last column inside the rectangle, not the one after it, hence the
    // extra 1. In a 305-pixel window the inner area covers columns 4 to 302, which leaves 2 on the
    // right.
    EXPECT_EQ(box.window.width() - box.inner.right() - 1, 2);
    EXPECT_EQ(box.window.height() - box.inner.bottom() - 1, 2);
    EXPECT_EQ(box.label, QRect(9, 44, w, h));
    EXPECT_EQ(box.okPanel.y(), h + (c.withEntry ? 82 : 53));
    EXPECT_EQ(box.okCancelPanel.y(), box.okPanel.y());
    // The panels are placed from half the inner width, rounded down. A 305-pixel window has an
    // inner width of 299, half is 149, so the panels start at 114 and 77; at 309 pixels they start
    // at 116 and 79.
    EXPECT_EQ(box.okPanel.x(), box.inner.width() / 2 - 35);
    EXPECT_EQ(box.okCancelPanel.x(), box.inner.width() / 2 - 72);
    if (c.withEntry) {
        // The entry starts 7 pixels below the text and is 22 high, so it ends at h + 73, 9 pixels
        // above the buttons at h + 82.
        EXPECT_EQ(box.entry, QRect(11, 44 + h + 7, 281, 22));
        EXPECT_EQ(box.show, QRect(10, box.okPanel.y() + 2, 20, 19));
        EXPECT_EQ(box.showLabel, QRect(26, box.okPanel.y() + 2, 33, 19));
    } else {
        EXPECT_TRUE(box.entry.isNull());
    }
}

// These names go to GoogleTest unchanged, so a new row needs a unique name made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxGeometryTest,
    ::testing::Values(
        GeometryCase{"short_question_centred", QStringLiteral("C*Quit program?"), false},
        GeometryCase{"wrapped_300_characters", QStringLiteral("word ").repeated(60), false},
        GeometryCase{"fit_wider_than_wrap",
                     QStringLiteral("C>") + QStringLiteral("A line far wider than the box "
                                                           "would be when wrapped at its width"),
                     false},
        GeometryCase{"centred_two_lines", QStringLiteral("C*First line\nSecond line"), false},
        GeometryCase{"centred_two_lines_cr", QStringLiteral("C*First line\rSecond line"), false},
        GeometryCase{"empty_notice", QString(), false},
        GeometryCase{"entry_one_line", QStringLiteral("Enter passphrase"), true},
        GeometryCase{"entry_fit_prefix_wraps",
                     QStringLiteral("C>") + QStringLiteral("wrapped ").repeated(20), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxGeometry, LinesAddHeightAndWidthHasNoUpperLimit)
{
    const QFontMetrics metrics(msgBoxFont(11));
    auto sizeOf = [&](const QString& message) {
        const BoxText text = boxText(message, false);
        return layoutBox(text, measureCaption(metrics, text), false, 44).window;
    };
    const QSize one = sizeOf(QStringLiteral("C*First line"));
    const QSize two = sizeOf(QStringLiteral("C*First line\nSecond line"));
    EXPECT_EQ(sizeOf(QStringLiteral("C*First line\rSecond line")), two);
    EXPECT_EQ(sizeOf(QStringLiteral("C*First line\r\nSecond line")), two);
    EXPECT_EQ(one, QSize(305, metrics.height() + 86));
    // A further line adds the line spacing, which is the font height plus leading, so comparing
    // with the height alone would fail for fonts that have leading.
    EXPECT_EQ(two.height() - one.height(), metrics.lineSpacing());
    EXPECT_EQ(two.width(), 305);

    const QString wide = QStringLiteral("wide ").repeated(40);
    // The same words are laid out twice: with "C>" the window follows the full advance of the
    // text, trailing space included, and without a prefix they wrap and the window stays at 309.
    EXPECT_EQ(sizeOf(QStringLiteral("C>") + wide).width(), metrics.horizontalAdvance(wide) + 24);
    EXPECT_EQ(sizeOf(wide).width(), 309);
}

// The measured size is the size the message label needs to show the whole text: a box sized
// from a smaller one would cut lines off or run the text under the buttons.
TEST(BoxGeometry, MeasureFitsWhatTheLabelDraws)
{
    const QString tabs = QStringLiteral("key\tvalue\t").repeated(12);
    const QString messages[] = {
        QStringLiteral("word ").repeated(60),
        QStringLiteral("C>") + tabs,
        tabs,
        QStringLiteral("C*Line one\n\tLine two"),
        QStringLiteral("Fingerprint:\t0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 4567"),
    };
    for (const QString& message : messages) {
        const BoxText text = boxText(message, false);
        QLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setFont(msgBoxFont(11));
        // The label must wrap exactly when the caption does, and use the same font, or its size
        // hints would describe a different layout from the measured one.
        label.setWordWrap(!text.oneLine);
        label.setText(text.caption);
        const QSize measured = measureCaption(QFontMetrics(label.font()), text);
        if (text.oneLine) {
            EXPECT_EQ(measured, label.sizeHint()) << message.toStdString();
        } else {
            // Only the height is compared here, taken at the wrap width, because a wrapping label
            // chooses a width of its own for its size hint.
            EXPECT_EQ(measured.height(), label.heightForWidth(MsgBxWrapWidth))
                << message.toStdString();
        }
    }
}

// A one-line box of an outside text (a server's reply in the connection question) stays within
// the window it is centred on: lines wider than the limit wrap there, whole, and the label that
// wraps them needs no more than the measured size. Shorter captions keep their one-line size.
TEST(BoxGeometry, OneLineCaptionWiderThanTheWindowWraps)
{
    const QFontMetrics metrics(msgBoxFont(11));
    const int widest = widestOneLineLabel(893);
    const QString reply =
        QStringLiteral("C*Connection failed - try again?\r\rThe last attempt ended "
                       "with: 400 ") +
        QStringLiteral("too many connections ").repeated(9);
    const QString unbroken = QStringLiteral("C*") + QStringLiteral("x").repeated(200);
    const QString unbrokenWithWords = unbroken + QStringLiteral(" and more").repeated(20);
    for (const QString& message : {reply, unbroken, unbrokenWithWords}) {
        BoxText text = boxText(message, false);
        // Has to come before measuring: it stores the limit in text.wrapWidth, and the measurement
        // and layout below depend on that value.
        limitLineWidth(metrics, text, widest);
        const QSize measured = measureCaption(metrics, text);
        const BoxLayout box = layoutBox(text, measured, false, 44);
        if (message == reply) {
            EXPECT_EQ(text.wrapWidth, widest);
            EXPECT_EQ(box.window.width(), widest + 24);
            EXPECT_LE(box.window.width(), 893);
            // The two carriage returns give the reply three lines, the middle one empty. Its last
            // line is too long for the limit and wraps, so the text grows beyond three font
            // heights.
            EXPECT_GT(measured.height(), metrics.height() * 3);
        } else {
            // A word that cannot be broken keeps its whole width.
            EXPECT_EQ(text.wrapWidth, metrics.horizontalAdvance(QStringLiteral("x").repeated(200)));
        }

        QLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setFont(msgBoxFont(11));
        // Wrapping is on although these captions carry the one-line prefix, because limitLineWidth
        // has given them a wrap width.
        label.setWordWrap(true);
        label.setText(text.caption);
        EXPECT_LE(label.heightForWidth(box.label.width()), box.label.height())
            << message.toStdString();
        // The minimum width of a wrapping label covers its longest unbreakable word, so this fails
        // if the 200 x's would stick out of the label.
        EXPECT_LE(label.minimumSizeHint().width(), box.label.width()) << message.toStdString();
    }

    BoxText shortText = boxText(QStringLiteral("C*Quit program?"), false);
    limitLineWidth(metrics, shortText, widest);
    // A wrap width of 0 means no limit was applied, so the short question keeps the 305-pixel
    // minimum window.
    EXPECT_EQ(shortText.wrapWidth, 0);
    EXPECT_EQ(layoutBox(shortText, measureCaption(metrics, shortText), false, 44).window.width(),
              305);
    // A wrapped box's limit never drops below the wrapped boxes' width.
    EXPECT_EQ(widestOneLineLabel(100), MsgBxWrapWidth);
}

TEST(BoxGeometry, CentresWithIntegerHalves)
{
    struct Case
    {
        QRect main;
        QSize box;
        QPoint topLeft;
    };
    // Positions follow main.x + main.width / 2 - box.width / 2, each half rounded down by itself.
    // In the first row 101 + 445 - 154 = 392. The fourth row tells this apart from halving the
    // difference: -301 + 1 - 2 = -302, while (3 - 4) / 2 is 0 in C++ and would give -301. The last
    // row shows that a box larger than its window gets a negative position, with no clamping to
    // the screen: 10 + 50 - 154 = -94.
    const Case cases[] = {
        {{101, 57, 891, 517}, {309, 99}, {392, 266}}, {{101, 57, 891, 517}, {305, 128}, {394, 251}},
        {{0, 0, 309, 99}, {309, 99}, {0, 0}},         {{-301, -7, 3, 5}, {4, 4}, {-302, -7}},
        {{10, 10, 100, 50}, {309, 99}, {-94, -14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredOn(c.main, c.box), c.topLeft) << c.main.x() << "," << c.box.width();
}

} // namespace
} // namespace vl
