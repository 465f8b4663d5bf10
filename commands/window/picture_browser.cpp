/*
 * Defines the two maker hooks, empty until something assigns them.
 */
#include "commands/window/picture_browser.h"

TPictureBrowserMaker PictureBrowserMaker;
TFolderTreeMaker FolderTreeMaker;
