/*
 * Decides from the environment and the runtime folder's socket whether a session bus exists, and
 * marks its absence with kNoBus, which the availability check later recognises.
 */
#include "session_bus.h"

#include <QByteArray>
#include <sys/stat.h>

namespace vl {
namespace {

// An address no D-Bus library connects to, and from which none autolaunches.
constexpr char kNoBus[] = "disabled:";

bool userBusSocketExists()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

void preventSessionBusAutolaunch()
{
    // An unset and an empty variable count alike; an address already given is kept.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !userBusSocketExists())
        qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus);
}

bool sessionBusAvailable()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return userBusSocketExists();
    return address != kNoBus;
}

} // namespace vl
