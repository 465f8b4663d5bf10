// Feeds arbitrary texts to the curves window's file reader. A text is either taken whole or
// changes nothing; what is taken, saved again, loads back and saves the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/curves_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TCurvesModel model;
    const std::vector<std::string> untouched = model.SaveCurvesToList();
    const TCurveLoadResult result = model.LoadCurvesFromList(TCurvesModel::SplitLines(text));
    const std::vector<std::string> saved = model.SaveCurvesToList();
    if (result != TCurveLoadResult::Loaded) {
        if (saved != untouched) std::abort();
        return 0;
    }
    TCurvesModel again;
    if (again.LoadCurvesFromList(TCurvesModel::SplitLines(TCurvesModel::JoinLines(saved))) != TCurveLoadResult::Loaded)
        std::abort();
    if (again.SaveCurvesToList() != saved) std::abort();
    return 0;
}
