#pragma once
// Integers in JSON replies parsed with nlohmann-json. The server chooses the number, so a
// reply may hold a fraction, an exponent or a value beyond the type the call reads; converting
// such a number is undefined or silently wrong. ReplyInteger accepts only a JSON integer that
// fits the type and throws std::out_of_range for any other value (a fraction, 1e20, a number
// out of range, a string), so the caller's usual failure path for an unusable reply handles it.
// Any thread; no state.
#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <string>

namespace protocol {

template <typename Int>
Int ReplyInteger(const nlohmann::json& value, const char* name)
{
    static_assert(std::numeric_limits<Int>::is_integer && std::numeric_limits<Int>::is_signed);
    using Limits = std::numeric_limits<Int>;
    if (value.is_number_unsigned()) {
        const auto number = value.get<nlohmann::json::number_unsigned_t>();
        if (number <= static_cast<nlohmann::json::number_unsigned_t>(Limits::max()))
            return static_cast<Int>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<nlohmann::json::number_integer_t>();
        if (number >= Limits::min() && number <= Limits::max())
            return static_cast<Int>(number);
    }
    throw std::out_of_range(std::string(name) + " is not an integer in range");
}

} // namespace protocol
