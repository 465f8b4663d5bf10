// Root of the classes whose events carry a sender.
#pragma once

#include <functional>

class TObject {
public:
    virtual ~TObject() = default;
};

// An event that only tells who sent it.
using TNotifyEvent = std::function<void(TObject* sender)>;
