// Root of the classes whose events carry a sender.
#pragma once

class TObject {
public:
    virtual ~TObject() = default;
};
