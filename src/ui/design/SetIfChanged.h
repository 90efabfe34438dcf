#pragma once

// Sets `field` to `value`; true when that changed it (and a change is to be told).
template <typename T> bool setIfChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
