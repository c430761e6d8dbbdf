#pragma once

#include "process/process_runner.h"

#include <QList>
#include <QStringList>

namespace vl::test {

// Every child the client starts while it lives, recorded on its way to the real runner.
class RecordingRunner
{
public:
    RecordingRunner()
    {
        previous_ = setProcessRunner([this](const ProcessRequest& request) {
            commandLines.append(QStringList{request.program} + request.arguments);
            return previous_(request);
        });
    }
    ~RecordingRunner() { setProcessRunner(previous_); }
    RecordingRunner(const RecordingRunner&) = delete;
    RecordingRunner& operator=(const RecordingRunner&) = delete;

    QList<QStringList> commandLines;

private:
    ProcessRunFunction previous_;
};

} // namespace vl::test
