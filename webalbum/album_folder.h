// The album writes only into itself. An album folder may come from elsewhere (unpacked from an
// archive, copied from another machine) and hold links where the generator writes: below the
// album folder no link is followed, so that no page, script or picture ever lands outside it.
// The album folder itself may be a link: where albums go is the person's choice.
#pragma once

#include <string>

// Throws EInOutError("The file \"<path>\" would be written outside the album folder
// \"<albumFolder>\".") when path does not lie in albumFolder (a name with a trailing '/') by
// its text once "." and ".." are resolved, or when a folder between the album folder and the
// file is a link or no folder.
void RequireInAlbum(const std::string& path, const std::string& albumFolder);

// RequireInAlbum, then clears the name for a plain file of the album's own: whatever stands
// there and is no regular file or folder (a link, a FIFO, a socket) is removed, so that the
// write that follows makes a regular file in its place and changes nothing it led to. Throws
// EInOutError when it cannot be removed.
void ClaimAlbumFile(const std::string& path, const std::string& albumFolder);

// Makes folder, the album folder or one of its sub-folders (trailing '/'), a real folder: a
// link standing at a sub-folder's name is removed and a folder made in its place. True when a
// link was replaced (what the album showed from there is gone). Throws EInOutError("Cannot
// create the folder \"<folder>\". <reason>") when no folder can be made.
bool MakeAlbumFolder(const std::string& folder, const std::string& albumFolder);
