/*
 * Drives a TFlatButton with hand-made Qt events and checks three things: the look it reports, the
 * pixels it paints and the signals it emits. The fixture shows a 20 by 10 button and hooks its
 * signals, so that each one appends a text such as "down:hover" to a list. Events go through
 * QApplication::sendEvent, which returns only after delivery, so a test can check look and list on
 * the very next line. Most tests enter before they press, because the look after a step depends on
 * the steps before it. The caption test at the end builds its own button.
 */
#include "colour.h"
#include "fetcher_test_files.h"
#include "flat_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

using vl::colourFromBgr;
using vl::TFlatButton;
using Look = TFlatButton::Look;

namespace {

// The six colours all differ, so a pixel that equals one of them tells which part of the painting
// put it there.
const QColor face = colourFromBgr(0x0073BFDF);
const QColor border = colourFromBgr(0x800000);
const QColor over = colourFromBgr(0x00FFFF);
const QColor down = colourFromBgr(0x00C0C0C0);
const QColor light = colourFromBgr(0x00EDF4F8);
const QColor dark = colourFromBgr(0x004F4F4F);
// The last column is W - 1 = 19 and the last row H - 1 = 9. The glyph test works out its positions
// from these sizes as well.
constexpr int W = 20, H = 10;

// A small button without caption, so that every pixel is one of the designed colours; its
// signals are recorded together with the look shown at the moment they fire.
class FlatButtonFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button.setGeometry(0, 0, W, H);
        button.setShowCaption(false);
        button.setColor(face);
        button.setColorBorder(border);
        button.setColorOver(over);
        button.setColorDown(down);
        button.show();
        // Connected after the setters, so the list holds only what a test's own events cause. A
        // lambda without a context object runs directly inside the emit, which is why record()
        // sees the look of that very moment.
        QObject::connect(&button, &TFlatButton::click, [this] { record("click"); });
        QObject::connect(&button, &TFlatButton::mouseDown, [this] { record("down"); });
        QObject::connect(&button, &TFlatButton::mouseUp, [this] { record("up"); });
    }
    void record(const char* what)
    {
        events.push_back(std::string(what) + ":" + lookName(button.look()));
    }
    static std::string lookName(Look l)
    {
        return l == Look::Normal ? "normal" : l == Look::Hover ? "hover" : "pressed";
    }
    void enter()
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&button, &e);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        // In Qt the held buttons leave out the one just released, so a release reports none. A
        // press, double click or move reports b as held, which makes the move in the
        // press-then-leave test arrive as a drag with the left button down.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent e(type, at, button.mapToGlobal(at), b, held, Qt::NoModifier);
        QApplication::sendEvent(&button, &e);
    }
    void press(Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, {5, 5}, b); }
    void release(QPoint at = {5, 5}, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, at, b);
    }
    // Grabbing runs the widget's paint code into a pixmap, so the image shows the look at the time
    // of the call and must be taken again after each change.
    QImage image() { return button.grab().toImage(); }

    TFlatButton button;
    std::vector<std::string> events;
};

struct PixelCase
{
    int x, y;
    QColor colour;
};

void expectPixels(const QImage& img, const std::vector<PixelCase>& cases, const char* look)
{
    // QColor built from a pixel value ignores alpha and counts as opaque. EXPECT lets the loop go
    // on, so one run lists every wrong pixel.
    for (const PixelCase& c : cases)
        EXPECT_EQ(QColor(img.pixel(c.x, c.y)), c.colour)
            << look << " at (" << c.x << ", " << c.y << ")";
}

} // namespace

TEST_F(FlatButtonFixture, FrameAndBevelPixelsOfTheThreeLooks)
{
    // (1, 1) and (W - 2, H - 2) = (18, 8) are the first pixels inside two opposite corners.
    // Finding the face colour there pins the frame to a thickness of one pixel.
    expectPixels(image(),
                 {{0, 0, border},
                  {W - 1, 0, border},
                  {0, H - 1, border},
                  {W - 1, H - 1, border},
                  {7, 0, border},
                  {0, 4, border},
                  {1, 1, face},
                  {W - 2, H - 2, face}},
                 "normal");
    enter();
    // A wrong look would make all pixel checks below fail as well, so the test stops here instead.
    ASSERT_EQ(button.look(), Look::Hover);
    // Raised: light left and top, dark right and bottom; the corners go to the line drawn last.
    expectPixels(image(),
                 {{0, 0, light},
                  {W - 2, 0, light},
                  {0, 1, light},
                  {0, H - 2, light},
                  {W - 1, 0, dark},
                  {W - 1, 5, dark},
                  {0, H - 1, dark},
                  {7, H - 1, dark},
                  {W - 1, H - 1, dark},
                  {1, 1, over},
                  {W - 2, H - 2, over}},
                 "hover");
    press();
    ASSERT_EQ(button.look(), Look::Pressed);
    // Sunken: the light lines come first, the dark left and top over them.
    expectPixels(image(),
                 {{0, 0, dark},
                  {W - 2, 0, dark},
                  {0, 1, dark},
                  {0, H - 2, dark},
                  {W - 1, 0, light},
                  {W - 1, 5, light},
                  {0, H - 1, light},
                  {7, H - 1, light},
                  {W - 1, H - 1, light},
                  {1, 1, down},
                  {W - 2, H - 2, down}},
                 "pressed");
}

TEST_F(FlatButtonFixture, OneClickFiresItsEventsInTheDesignedOrder)
{
    enter();
    press();
    release();
    EXPECT_EQ(button.look(), Look::Hover);
    leave();
    EXPECT_EQ(button.look(), Look::Normal);
    // Down fires before the pressed look, the click after the normal look is back, the hover
    // look comes after the mouse-up.
    EXPECT_EQ(events, (std::vector<std::string>{"down:hover", "click:normal", "up:normal"}));
}

TEST_F(FlatButtonFixture, DisabledButtonShowsNoLookButNormalAndFiresNothing)
{
    // This switch is separate from QWidget's enabled state. Qt would keep mouse events from a
    // disabled widget, but here they still arrive and the button itself has to ignore them.
    button.setButtonEnabled(false);
    EXPECT_TRUE(button.isEnabled()); // the widget's own state stays on
    enter();
    EXPECT_EQ(button.look(), Look::Normal);
    press();
    EXPECT_EQ(button.look(), Look::Normal);
    release();
    EXPECT_EQ(button.look(), Look::Normal);
    leave();
    EXPECT_TRUE(events.empty());
}

TEST_F(FlatButtonFixture, DoubleClickGivesOneClickButTwoPresses)
{
    enter();
    press();
    release();
    // Qt sends the second press of a double click as this event in place of a normal press. The
    // release after it gives no click, and its mouse-up fires while the pressed look is still
    // shown.
    mouse(QEvent::MouseButtonDblClick, {5, 5});
    EXPECT_EQ(button.look(), Look::Pressed);
    release();
    EXPECT_EQ(events, (std::vector<std::string>{"down:hover", "click:normal", "up:normal",
                                                "down:hover", "up:pressed"}));
}

TEST_F(FlatButtonFixture, RightAndMiddleButtonsChangeNothing)
{
    enter();
    for (const Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        press(b);
        release({5, 5}, b);
        EXPECT_EQ(button.look(), Look::Hover);
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(FlatButtonFixture, PressThenLeaveThenReleaseIsNoClick)
{
    enter();
    press();
    // W + 5 = 25 lies outside the 20 pixel width. Moving out with the button held already brings
    // back the normal look, and the release there still fires the mouse-up but no click.
    mouse(QEvent::MouseMove, {W + 5, 5});
    EXPECT_EQ(button.look(), Look::Normal);
    release({W + 5, 5});
    leave(); // the platform delivers the held-back leave after the release
    EXPECT_EQ(button.look(), Look::Normal);
    EXPECT_EQ(events, (std::vector<std::string>{"down:hover", "up:normal"}));
}

TEST_F(FlatButtonFixture, WritingALookPropertyWhileHoveredDrawsTheNormalLook)
{
    // Each write repeats the value the button already has, so the look must drop to normal even
    // when nothing changes.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"Color", [&] { button.setColor(face); }},
        {"ColorBorder", [&] { button.setColorBorder(border); }},
        {"Caption", [&] { button.setCaption(QString()); }},
        {"ShowCaption", [&] { button.setShowCaption(false); }},
    };
    for (const auto& [name, write] : writes) {
        // The write of the previous pass left the look normal with the pointer still inside, so a
        // fresh leave and enter are needed to get the hover look back.
        leave();
        enter();
        ASSERT_EQ(button.look(), Look::Hover);
        write();
        EXPECT_EQ(button.look(), Look::Normal) << name;
        EXPECT_EQ(QColor(image().pixel(1, 1)), face) << name;
    }
}

TEST_F(FlatButtonFixture, GlyphColourAtItsOriginShowsTheFillAndMovesWhenPressed)
{
    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixel(1, 1, qRgb(0, 0, 0));
    button.setGlyph(glyph);
    enter();
    // Centred: left W/2 - 2 = 8, top H/2 - 2 = 3.
    QImage img = image();
    // (8, 3) is glyph pixel (0, 0). Its white counts as transparent, so the fill shows through,
    // while the black dot at glyph pixel (1, 1) lands on (9, 4).
    EXPECT_EQ(QColor(img.pixel(8, 3)), over);
    EXPECT_EQ(QColor(img.pixel(9, 4)), QColor(Qt::black));
    press();
    img = image();
    // Pressing moves the glyph by one pixel right and down. Its origin is now (9, 4), where the
    // fill shows, and the dot is at (10, 5).
    EXPECT_EQ(QColor(img.pixel(9, 4)), down);
    EXPECT_EQ(QColor(img.pixel(10, 5)), QColor(Qt::black));
}

TEST(FlatButton, CaptionComesFromTheNameWhenGivenAParentUntilOneIsSet)
{
    // Declared before the button so that it is destroyed after it. The other way round, the parent
    // would delete a child that lives on the stack.
    QWidget parent;
    TFlatButton button;
    button.setObjectName(QStringLiteral("FlatButton9"));
    EXPECT_TRUE(button.caption().isEmpty());
    button.setParent(&parent);
    EXPECT_EQ(button.caption(), QStringLiteral("FlatButton9"));
    button.setCaption(QStringLiteral("Close"));
    EXPECT_EQ(button.caption(), QStringLiteral("Close"));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}
