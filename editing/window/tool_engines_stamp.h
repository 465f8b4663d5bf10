// The two timer tools that paint the working picture while the button is held: the object
// stamp prints the current object (or a repository object) at the pointer, the deformer
// pinches, bulges or swirls the picture around it. Both read the picture as it was at the
// press, so repeated steps at one place do not compound.
#pragma once

// One step of the object stamp (tool 33) or the deformer (tool 34) at the drag point, with
// the values the press copied; the changed part of the picture reaches the view. Nothing
// for any other tool.
void StampOrDeformStep();
