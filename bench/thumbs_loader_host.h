// The browser's side of the thumbnail loader as the browse benchmarks drive it: 100-pixel
// thumbs of every file, in name order, the list shown from its first thumb.
#pragma once

#include <string>

#include "browser/thumb_lists.h"
#include "browser/thumbs_loader.h"

class TBenchLoaderHost : public TThumbsLoaderHost {
public:
    TThumbLists lists;
    TThumbLists& ThumbLists() override { return lists; }
    void ConfigureTemplate() override { lists.Template.BufferSize = lists.Template.ThumbSize = 100; }
    std::string ThumbFilter() const override { return "*.*"; }
    void SortAndFilter() override {
        lists.SortThumbs(stNameA);
        lists.ApplyFilter("*.*");
    }
    int32_t FirstShown() const override { return 0; }
};
