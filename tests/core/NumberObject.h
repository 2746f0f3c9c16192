#pragma once

#include "core/Object.h"

#include <memory>

// An engine object carrying one number: what the thread tests pass as data and results.
class NumberObject : public Vornek::Object
{
public:
    explicit NumberObject(int value) : value(value) {}
    int value;
};

// The number of an object, or -1 when it is empty or not a NumberObject.
inline int NumberOf(const std::shared_ptr<Vornek::Object>& object)
{
    auto number = std::dynamic_pointer_cast<NumberObject>(object);
    return number ? number->value : -1;
}
