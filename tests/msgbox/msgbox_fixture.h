#pragma once

#include "pause.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace vl::test {

// A stand-in main window of known, odd geometry with a work area, and zero-length pauses.
class MsgBoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousPause_ = setPauseFunction([this](int ms) {
            pauses.push_back(ms);
            if (onPause)
                onPause(static_cast<int>(pauses.size()));
        });
        mainWindow.setGeometry(101, 57, 891, 517);
        workArea = new QPlainTextEdit(&mainWindow);
        workArea->setObjectName(QStringLiteral("Memo1"));
        workArea->setGeometry(10, 10, 400, 300);
        mainWindow.show();
    }
    void TearDown() override { setPauseFunction(previousPause_); }

    template <typename T = QWidget> static T* child(QWidget* box, const char* name)
    {
        T* found = box->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QWidget mainWindow;
    QPlainTextEdit* workArea = nullptr;
    std::vector<int> pauses;
    std::function<void(int)> onPause; // called with the number of pauses so far

private:
    PauseFunction previousPause_;
};

} // namespace vl::test
