#pragma once

#include "process/process_runner.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace vl::test {

// Every child the client starts while it lives, recorded on its way to the real runner; onRun,
// when set, sees each request just before its child runs.
class RecordingRunner
{
public:
    RecordingRunner()
    {
        previous_ = setProcessRunner([this](const ProcessRequest& request) {
            commandLines.append(QStringList{request.program} + request.arguments);
            if (onRun)
                onRun(request);
            return previous_(request);
        });
    }
    ~RecordingRunner() { setProcessRunner(previous_); }
    RecordingRunner(const RecordingRunner&) = delete;
    RecordingRunner& operator=(const RecordingRunner&) = delete;

    QList<QStringList> commandLines;
    std::function<void(const ProcessRequest&)> onRun;

private:
    ProcessRunFunction previous_;
};

} // namespace vl::test
