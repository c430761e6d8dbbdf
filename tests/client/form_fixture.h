#pragma once

// The real main window in a throwaway program folder, shown, with the first activation taken as
// done (its own tests cover it) and the modal box answered by its test hook.

#include "credential_store.h"
#include "file_helpers.h"
#include "keyboard_state.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "startup/program_folder.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vl::test {

class FormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("System")));
        previousQuery = setModifierQuery([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
        previousPause = setPauseFunction([this](int ms) { onPause(ms); });
    }
    void TearDown() override
    {
        form.reset();
        setPauseFunction(previousPause);
        setModifierQuery(previousQuery);
    }

    // Creates (or re-creates, as at the next start) the main window from the folder.
    void open()
    {
        form.reset();
        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, nullptr});
        form->clientState().ActivatedOnce = true;
        form->show();
        // Let the activation (and its enabling of the buttons) happen before the test acts.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }

    virtual void onPause(int) {}

    QByteArray read(const QString& name) const { return readAll(programFolder() + name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        writeAll(programFolder() + name, bytes);
    }

    QTemporaryDir dir;
    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    std::unique_ptr<TForm1> form;
    ModifierQuery previousQuery;
    PauseFunction previousPause;
};

} // namespace vl::test
