#pragma once
// The loose readers with which every network adapter reads the JSON its network sends.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "affiliate/records.h"
#include "platform/json.h"

namespace affiliate {

// The text form of a scalar: strings as they are, numbers as JSON writes them ("4.0" for a
// whole float), true/false; none for null, arrays and objects.
std::optional<std::string> vs(const nlohmann::json& v);
// The first key whose value reads (vs) as non-blank text, trimmed; none when v is no object.
std::optional<std::string> fs(const nlohmann::json& v,
                              std::initializer_list<std::string_view> keys);
std::optional<std::string> fs(const nlohmann::json& v, std::string_view key);
// A non-negative whole number: unsigned integers, non-negative floats truncated (saturating),
// trimmed digit texts with an optional "+"; none for anything else or 64-bit overflow.
std::optional<std::uint64_t> vu(const nlohmann::json& v);
// The elements of an array; empty for anything else.
std::vector<nlohmann::json> arr(const nlohmann::json& v);
// A flat category; a null count counts as none.
Category cat(std::string id, std::string name, const std::optional<nlohmann::json>& count);
// The error's display text.
std::string err(const std::exception& e);

// A price or rating written as text, "12,99 EUR" included: the leading decimal number after
// trimming, with "," read as ".". None when it has no digit.
std::optional<double> php_float(std::string_view text);
// The length of the leading decimal number (optional sign, digits, optional "." and digits);
// 0 when it has no digit.
std::size_t decimal_prefix(std::string_view s);
// A number as a double, a text through php_float, none for anything else.
std::optional<double> number_of(const nlohmann::json& v);

// The member at a path of object keys; null when any step is missing.
const nlohmann::json& at(const nlohmann::json& v, std::initializer_list<std::string_view> path);
// Element 0 of an array; null otherwise.
const nlohmann::json& first(const nlohmann::json& v);
// The member, or null when absent (or v is no object).
using platform::member;
// The first of the keys whose value is present and not null; null when none is.
const nlohmann::json& first_present(const nlohmann::json& v,
                                    std::initializer_list<std::string_view> keys);

}  // namespace affiliate
