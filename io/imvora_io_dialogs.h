// The hook through which the parameter dialog of TImvoraIO::DoPreviews is shown. The dialog
// itself lives in a library with windows, which installs it at start-up; the component's
// library stays free of them.
#pragma once

#include <cstdint>
#include <functional>

class TImvoraIO;

// Shows the dialog for the pages (TIEDialogPage bits) on io's target and its Params; true
// when the user closed it with OK.
using TIEPreviewsDialog = std::function<bool(TImvoraIO& io, uint16_t pages)>;

// Installs the dialog; an empty function removes it (DoPreviews then answers false).
void SetPreviewsDialog(TIEPreviewsDialog dialog);
