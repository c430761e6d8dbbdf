#pragma once

namespace vl {

class TIdNNTP;

// Lets a termination request end a wait for the news server: SIGTERM or SIGINT that the event
// loop cannot take in while a command blocks, or an end the program has already decided on.
// The command is then abandoned and the connection closed, and the close handling runs as soon
// as the operation has given the window back.
void abandonNewsReadsOnTermination(TIdNNTP& nntp);

// Whether the program is ending, so that no box should wait for an answer now.
bool programEnding();

} // namespace vl
