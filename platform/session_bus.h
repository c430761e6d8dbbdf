#pragma once

namespace vl {

// Keeps the D-Bus libraries from starting a session bus of their own. Without a session bus (no
// DBUS_SESSION_BUS_ADDRESS and no user bus socket in XDG_RUNTIME_DIR) the first D-Bus use in the
// process, Qt's own or the keychain's, runs dbus-launch: it starts a dbus-daemon that outlives
// the program, and a keyring started on that bus waits for a prompt nobody answers. With this
// call such a use fails at once instead. Call it before the application object is made; child
// programs inherit it.
void preventSessionBusAutolaunch();

// Whether the process has a session bus to talk to.
bool sessionBusAvailable();

} // namespace vl
