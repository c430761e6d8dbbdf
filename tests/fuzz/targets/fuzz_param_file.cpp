// param.txt as the start-up reads it: every pass over its lines.
#include "startup/param_file.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = vl::splitParamText(bytes);
    static_cast<void>(vl::readRemoveKeyNames(lines));
    vl::ParamSettings settings;
    // The callback answers true to whatever it is asked, so no line is turned down by it.
    const vl::MainPassResult result =
        vl::readMainSettings(lines, settings, [](const QString&) { return true; });
    // Whatever the lines say, the delay must end up at 1000 or more, also when the input never
    // sets it.
    if (settings.StunnelDelayMs < 1000)
        __builtin_trap();
    static_cast<void>(result);
    static_cast<void>(vl::readGpgHomeDirOpt(lines, true));
    static_cast<void>(vl::readGpgPathKeys(lines));
    return 0;
}
