#pragma once

// The one place that names the compiler's 128-bit integers: the elapsed times and
// file times of some records are unsigned 128-bit values. Everything else spells
// them UInt128 / Int128, so a port to a compiler without them changes only this file.

#if !defined(__SIZEOF_INT128__)
#error "Velloquin needs a compiler with 128-bit integers (or a replacement type here)."
#endif

#include <string>
#include <type_traits>

namespace velloquin::json {

__extension__ typedef unsigned __int128 UInt128;
__extension__ typedef __int128 Int128;

template <class T>
inline constexpr bool kIsInt128 =
    std::is_same_v<std::remove_cv_t<T>, UInt128> || std::is_same_v<std::remove_cv_t<T>, Int128>;

// Appends the decimal digits of the value ("-" first when negative).
void append_decimal(std::string& out, UInt128 value);
void append_decimal(std::string& out, Int128 value);

}  // namespace velloquin::json
