// Folders of this user's own in places every user can write to (the temporary folder).
#pragma once

#include <string>

// The root of the work folders: $TMPDIR (or /tmp) + "zarvotempdir/" when only this user can
// write to that folder, else (a shared one, like /tmp) + "zarvotempdir-" + the user id + "/".
// Either way EnsurePrivateFolder checks it before use.
std::string DefaultTempRoot();
// Creates folder (mode 0700) when missing; throws EInOutError with a message naming it when
// it is not a real folder (a link is refused) owned by this user with no access for others.
void EnsurePrivateFolder(const std::string& folder);
