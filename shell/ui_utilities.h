// The shared routines that work on widgets and fonts: shortening a text to a width, the
// menu font, centring a label and a pop-up menu built from a list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QFontMetrics;
class QMenu;
class QWidget;

// text shortened with "..." to fit width pixels in the font: kind 0 keeps the file name at
// the end of a path and shortens the folders before it, kind 1 shortens the end. Empty
// without a font, for an empty text or a width below 1.
std::string EllipsizeText(const QFontMetrics* dc, const std::string& text, int32_t width, int32_t kind);
// The family of the font menus are shown in.
std::string GetMenuFontName();
// Centres label in its parent: vertically (its top) or horizontally (its left).
void CenterLabelInParent(QWidget* label, bool vertical);
// Replaces popup by a new menu of owner with one item per string of list, in order, each
// calling onClick with its item.
void BuildListPopupMenu(QWidget* owner, QMenu*& popup, const std::vector<std::string>& list,
                        const std::function<void(QAction* item)>& onClick);
