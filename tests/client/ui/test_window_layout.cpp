/*
 * Checks the main window's layout as it comes out on screen: distances and overlaps from widget
 * geometry, masking and fonts from the widgets' properties, and the open params panel from its
 * pixels. Each test opens the window through the fixture first, since positions are read from the
 * finished form. Positions are relative to a widget's parent, so the tests convert them wherever
 * the widgets compared have different parents.
 */
#include "form_fixture.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <vector>

namespace vl {
namespace {

using test::FormFixture;

class WindowLayout : public FormFixture
{
};

// The rectangle a control really uses: a label its text, everything else its geometry.
QRect usedRect(const QWidget* w)
{
    // A label is often larger than its text: one of 120x17 whose text needs 40x15 counts as 40x15.
    // The size is kept to at least 1x1, as QRect finds no intersection with a null rectangle.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return QRect(w->pos(), label->sizeHint().boundedTo(w->size()).expandedTo({1, 1}));
    return w->geometry();
}

TEST_F(WindowLayout, TheParamsPanelsControlsNeitherOverlapNorLieUnderTheLockStrip)
{
    open();
    // The strip is placed in the window, not in the panel, so the panel's position is subtracted:
    // a strip at y 300 over a panel at y 40 lies at y 260 of the panel.
    const QRect lockStrip(form->ParamControls->pos() - form->ParamsPanel->pos(),
                          form->ParamControls->size());
    std::vector<QWidget*> controls;
    // Direct children only: deeper widgets lie inside one of these, and their positions count from
    // another parent.
    for (QWidget* w : form->ParamsPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != form->Panel2) // the decrypt-only caption lies over its box by design
            controls.push_back(w);
    // Guards against a search that finds too little, with which the loops below would pass without
    // checking much.
    ASSERT_GE(controls.size(), 24u);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect a = usedRect(controls[i]);
        const std::string name =
            (controls[i]->objectName().isEmpty() ? qobject_cast<QLabel*>(controls[i])
                                                       ? qobject_cast<QLabel*>(controls[i])->text()
                                                       : QStringLiteral("?")
                                                 : controls[i]->objectName())
                .toStdString();
        EXPECT_TRUE(QRect(QPoint(), form->ParamsPanel->size()).contains(a)) << name;
        EXPECT_FALSE(a.intersects(lockStrip)) << name << " lies under the lock strip";
        // Starting at i + 1 compares each pair once, 276 pairs for 24 controls.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(a.intersects(usedRect(controls[j])))
                << name << " overlaps " << controls[j]->objectName().toStdString();
    }
}

TEST_F(WindowLayout, EachCaptionStandsNextToItsField)
{
    open();
    // The text must match exactly. A renamed caption gives null, which stops the test with that
    // caption's name.
    const auto captionOf = [this](const QString& text) -> QLabel* {
        for (QLabel* label : form->ParamsPanel->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    const struct
    {
        const char* caption;
        QWidget* field;
    } pairs[] = {{"High WM", form->HighWtrMark},
                 {"Max msgs dl", form->MaxMsgDL},
                 {"Max msgs len", form->MaxMsgLen},
                 {"Retrieve host name", form->RetrieveServerNm},
                 {"Port", form->RPort},
                 {"News group name", form->NewsGroupNm},
                 {"Secret subject (hSub)", form->StaticSubjectEB},
                 {"Your hSub pgp key name", form->UsersPublicKeys}};
    for (const auto& pair : pairs) {
        const QLabel* label = captionOf(QLatin1String(pair.caption));
        ASSERT_NE(label, nullptr) << pair.caption;
        const QRect text = usedRect(label);
        // QRect's right() is left + width - 1. A caption at x 10 with 60 pixels of text ends at
        // 69, so a field beside it may start from 70 to 81.
        const QRect field = pair.field->geometry();
        // Beside it on the same line, or right above it.
        const bool beside = field.left() - text.right() >= 1 && field.left() - text.right() <= 12 &&
                            text.center().y() > field.top() && text.center().y() < field.bottom();
        const bool above = field.top() - text.bottom() >= 0 && field.top() - text.bottom() <= 6 &&
                           text.left() == field.left();
        EXPECT_TRUE(beside || above)
            << pair.caption << " at " << text.x() << "," << text.y() << " " << text.width() << "x"
            << text.height() << ", field at " << field.x() << "," << field.y();
    }
    // The newsgroup's and the Stunnel file's "Default" buttons stand right beside their fields.
    for (const auto& [button, field] : {std::pair{form->DefaultNG1, form->NewsGroupNm},
                                        std::pair{form->XX, form->StunnelParamFile}}) {
        EXPECT_EQ(button->y(), field->y()) << button->objectName().toStdString();
        EXPECT_LE(button->x() - field->geometry().right(), 8) << button->objectName().toStdString();
    }
}

TEST_F(WindowLayout, TheMaskedFieldsShowAStarForEachCharacter)
{
    open();
    for (QLineEdit* field : {form->RetrieveUserPass, form->StaticSubjectEB, form->MaskEdit2}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password) << field->objectName().toStdString();
        // Password mode only hides the text; the style picks the character shown. The field is
        // passed along so that a style that answers per widget is asked about this one.
        EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field),
                  '*')
            << field->objectName().toStdString();
    }
}

TEST_F(WindowLayout, TheKeyIdStripLiesInTheToolbarAsDesigned)
{
    open();
    // The geometry below counts from the parent's corner, so it means the designed place only
    // while the parent is this toolbar.
    EXPECT_EQ(form->WarnKeyID1->parentWidget(), form->Panel20);
    EXPECT_EQ(form->WarnKeyID1->geometry(), QRect(515, 0, 262, 19));
    EXPECT_TRUE(form->WarnKeyID1->font().bold());
    EXPECT_EQ(form->WarnKeyID1->font().pixelSize(), 12);
    EXPECT_EQ(form->WarnKeyID1->font().family(), QStringLiteral("Verdana"));
    EXPECT_TRUE(form->WarnKeyID1->styleSheet().contains(QStringLiteral("color: #000080")));
    // The watermark labels stand at the bottom left, clear of the action buttons.
    for (QLabel* label : {form->MsgHighLabel, form->LastWMLabel}) {
        // The labels and the button are mapped to the window, so that their edges can be compared
        // whatever their parents are.
        const QRect at(label->mapTo(form.get(), QPoint()), label->size());
        EXPECT_LT(at.left(), 10);
        EXPECT_GT(at.top(), form->height() - 45);
        EXPECT_LT(at.right(), form->GetHeadersOnly->mapTo(form.get(), QPoint()).x());
    }
}

// What the panel shows when the window draws it must be what the panel draws by itself: nothing
// of the strips under it (the toolbar, the key-id warning) shows through or lies over it. Only
// the lock strip lies over its lower edge, where the window places it.
TEST_F(WindowLayout, TheOpenParamsPanelIsDrawnWholeOverTheStrips)
{
    open();
    // The warning strip has to be visible here, or it could not show through the panel and the
    // comparison would prove nothing about it.
    form->WarnKeyID1->show();
    form->ParamsButton->click();
    ASSERT_TRUE(form->ParamsPanel->isVisible());
    QApplication::processEvents();
    // Taken while the lock strip is still shown, as the user sees the window. Both pictures get
    // the same pixel format, so equal colours compare as equal values.
    const QImage window = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    form->ParamControls->hide();
    const QImage alone = form->ParamsPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect panel = form->ParamsPanel->geometry();
    const QRect lockStrip = form->ParamControls->geometry();
    // The loop pairs pixels one to one, so a picture scaled to another size has to stop the test
    // here.
    ASSERT_EQ(alone.size(), panel.size());
    // Differences are counted, so a bad picture gives one failure instead of thousands. With the
    // panel at (0, 40), its pixel (5, 3) is compared with the window's pixel (5, 43).
    int differing = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x)
            if (!lockStrip.contains(panel.topLeft() + QPoint(x, y)) &&
                window.pixel(panel.topLeft() + QPoint(x, y)) != alone.pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace vl
