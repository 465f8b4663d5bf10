// One running editor per user. The first instance holds a lock and listens on a local
// socket; a later start finds the lock taken, hands the files of its command line to the
// first instance over the socket and ends without making a window, a setting or a work
// folder. When no instance answers, the later start says so instead of ending silently.
//
// The hand-over is one message: a 4-byte little-endian length, then that many bytes of
// UTF-8 text (every name under which something stands, each a length and the name). The
// receiver refuses a message longer than 1 MiB, text that is not valid UTF-8 and a peer of
// another user, and answers one byte once the text has been handled, so the sender ends
// only after delivery.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Largest hand-over text accepted.
constexpr uint32_t kMaxHandOverBytes = 1u << 20;

// True in a second instance (set by the program from CheckSingleInstance).
extern bool OtherInstanceRunning;
// File associations are written per user, so every user may set them.
extern bool IsAdministrator;

// The folder of the lock and the socket: $XDG_RUNTIME_DIR, else the temporary folder.
std::string SingleInstanceFolder();
// The lock file and the socket, named from the program's fixed id and the user id.
std::string SingleInstanceLockName();
std::string SingleInstanceSocketName();

// The arguments under which something stands (a file, a folder, a FIFO, a device, a link,
// even one that leads nowhere), each as a length and the name: the running editor tells the
// person why what it cannot open is not opened.
std::string HandOverText(const std::vector<std::string>& args);

// Takes the lock when no other instance holds it (a lock left by a crashed instance is
// taken over) and returns false; the lock is held until the process ends. Otherwise
// returns true with handOverText built from args.
bool CheckSingleInstance(const std::vector<std::string>& args, std::string& handOverText);

// Sends the text to the first instance (waiting a little while it is still starting to
// listen) and returns true once it was delivered; false when no instance answers.
bool HandOverToFirstInstance(const std::string& text);

// First instance, once the application object exists: removes a socket left by a crashed
// instance and listens. Every accepted text reaches receiver on the main thread. False when
// the socket cannot be opened (the program then runs without hand-overs).
bool StartHandOverServer(std::function<void(const std::string& text)> receiver);
// Stops listening (the program's end; also for tests).
void StopHandOverServer();
// Releases the lock (tests; the program keeps it to the end).
void ReleaseSingleInstanceLock();

// True: associations are per user here.
bool IsUserAdministrator();
